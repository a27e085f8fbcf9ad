// The device table: ten numbered slots of device operations; slot 0 is a TCP client connection,
// slot 1 the serial port.
#pragma once
#include <cstdint>

struct AppContext;

constexpr int kTcpDevice = 0;
constexpr int kSerialDevice = 1;

// Clears every slot, fills slots 0 and 1 and connects the pprint statement to the serial port.
void InitDevices(AppContext* ctx);
// Closes the serial port and the TCP connection (shutdown).
void CloseDevices(AppContext* ctx);

// Writes all length bytes to a non-blocking descriptor, waiting for room at most timeoutMs in
// all; returns the number of bytes written (less than length after a failure or the time-out).
int WriteAllWithin(int fd, const uint8_t* bytes, int length, int timeoutMs);
