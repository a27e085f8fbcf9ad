// A self-signed certificate and key for development HTTPS.
#pragma once
#include <string>

// Writes a new 2048-bit RSA key and a self-signed certificate for `host` (also its subject
// alternative name) valid for `days`. The key file is readable by its owner only. 1 success,
// 0 failure (*message).
int WriteSelfSignedPair(const std::string& certFile, const std::string& keyFile, const std::string& host, int days,
                        std::string* message);
