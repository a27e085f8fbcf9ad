// Compressed transfer files: a 26-byte header ("lZ", the source name in 20 bytes, the length)
// followed by the coder's bit stream. EncodeNV and DecodeNV move files between the bundle,
// host files and this form, in chunks through the caller's buffer.
#pragma once
#include <cstdint>

#include "storage/lz_coder.h"

struct AppContext;

constexpr int32_t kTransferHeaderSize = 26;
constexpr int32_t kTransferNameSize = 20;
constexpr int32_t kTransferLengthOffset = 22;

// The header of a compressed file: "lZ", the name cut to 20 bytes and padded with zero bytes,
// the length little-endian.
void MakeTransferHeader(unsigned char header[kTransferHeaderSize], const char* name, uint32_t length);

// Writes the header and the bit stream of exactly `length` bytes of io's input into io's sink;
// io's chunk buffer is filled from its start (bytes already in it are not used). Fails with
// LZ_CUT_STREAM when the input holds fewer bytes, LZ_NO_MEMORY when the coder cannot be
// allocated, LZ_WRITE_FAILED when the sink refuses output.
LzResult CompressTransferData(LzStreams* io, const char* name, uint32_t length);

// Restores a received file: io's input (whose buffer may already hold the first chunk) is
// decoded into io's sink when it starts with "lZ", copied unchanged otherwise. *compressed
// tells which; *length receives the declared length of a compressed file. Decoding reports
// through io->progress: (0, length) before the first byte, then after every output buffer.
// A compressed file shorter than its header fails with LZ_CUT_STREAM.
LzResult RestoreTransferData(LzStreams* io, int32_t* compressed, uint32_t* length);

// Compresses `source` (a host file when sourceIsHost is 1, a bundle file otherwise) into the
// bundle file `destination`, reading through `buffer` in chunks of bufferSize bytes. 1 success,
// 0 failure (logged to the HTTP log). Equal names with a bundle source: 1, nothing done.
int32_t EncodeNV(AppContext* ctx, const char* source, const char* destination, char* buffer,
                 int32_t bufferSize, int32_t sourceIsHost);
// Restores the bundle file `source` into `destination` (a bundle file when destinationIsBundle is
// 1, a host file in the current directory otherwise): decoded when it starts with "lZ", copied
// otherwise. 1 success, 0 failure (logged). Equal names with a bundle destination: 1, nothing done.
int32_t DecodeNV(AppContext* ctx, const char* source, const char* destination, char* buffer,
                 int32_t bufferSize, int32_t destinationIsBundle);
