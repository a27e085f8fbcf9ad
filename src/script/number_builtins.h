// The number and date family of builtins and the arithmetic behind them.
#pragma once
#include <cstdint>

// round: x + 0.5 truncated toward zero for x > 0, x - 0.5 truncated toward zero otherwise.
double RoundHalfAway(double x);
// shl / shr: shifted by n modulo 32; shr keeps the sign.
int32_t ShiftLeft(int32_t a, int32_t n);
int32_t ShiftRight(int32_t a, int32_t n);
// chkdate: 1 when the integer is a valid date yyyymmdd.
int32_t IsValidDate(int32_t date);

// The family itself, NumberDateBuiltins, is declared in script/builtins.h with the other families
// of this folder.
