// Numbers in text: reading decimal numbers out of bytes with a length, and appending numbers to
// an mfstr with a fixed minimum width. The output is exact to the byte (command lines depend on it).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// Decimal digits of the first `length` bytes taken in order; a leading "-" makes the result
// negative; every other byte is skipped ("12:30" gives 1230). Wraps in 64 bits. No digits: 0.
int64_t str_to_int(const char *text, int32_t length);
// As str_to_int up to the first "." (32-bit accumulator, wrapping); digits after it form a fraction.
double str_to_float(const char *text, int32_t length);
// Appends value in decimal with at least min_digits characters (a "-" counts): (5,2) "05", (-5,3) "-05".
void mfstr_add_to_end_int_forced(mfstr *s, int64_t value, int32_t min_digits);
// Appends x in fixed point: the integer part with at least min_digits digits, ".", then frac_digits
// (at least 1) fraction digits cut, not rounded: (0.57,0,2) "0.56", (3,2,1) "03.0".
void mfstr_add_to_end_float_forced(mfstr *s, double x, int32_t min_digits, int32_t frac_digits);
