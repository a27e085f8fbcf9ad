// Fatal errors: one dated line in "err.txt", then the process ends with status 0.
#pragma once

[[noreturn]] void FatalError(const char* message);
