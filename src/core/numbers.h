// The one conversion from text to number, and the one rounding rule, used everywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatehouse {

// Nearest integer, exact halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double RoundHalfEven(double value);

// Leading blanks, an optional sign, digits and an optional decimal point, up to the first
// other character; an empty or non-numeric text is 0.
double NumberValue(std::string_view text);

// NumberValue rounded halves-to-even and stored in the field's width; a value that does
// not fit is a run-time overflow (error 6).
int16_t ToInt16(std::string_view text);
int32_t ToInt32(std::string_view text);
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);

}  // namespace gatehouse
