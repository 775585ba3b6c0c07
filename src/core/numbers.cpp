#include "core/numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/errors.h"

namespace gatehouse {

// Halves go to the even neighbour, as the default rounding mode rounds every sum: once 2^52 is
// added, a magnitude below it keeps no fraction, and taking 2^52 away again leaves the whole
// number. Magnitudes from 2^52 on (and NaN) are whole already. By hand rather than nearbyint,
// so that no node loads the maths library for this one routine.
double RoundHalfEven(double value) {
  constexpr double TWO_TO_52 = 4503599627370496.0;
  if (!(value > -TWO_TO_52 && value < TWO_TO_52)) return value;
  double whole = value < 0 ? (value - TWO_TO_52) + TWO_TO_52 : (value + TWO_TO_52) - TWO_TO_52;
  return std::copysign(whole, value);  // -0.4 rounds to -0, as nearbyint gives it
}

double NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

namespace {
template <typename T>
T RoundChecked(double value) {
  double r = RoundHalfEven(value);
  if (!(r >= std::numeric_limits<T>::min() && r <= std::numeric_limits<T>::max())) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.0f", r);
    throw RuntimeError(ERR_OVERFLOW, std::string("the number ") + shown + " is outside " +
                                         std::to_string(std::numeric_limits<T>::min()) + " to " +
                                         std::to_string(std::numeric_limits<T>::max()));
  }
  return static_cast<T>(r);
}
}  // namespace

int16_t RoundToInt16(double value) { return RoundChecked<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundChecked<int32_t>(value); }
int16_t ToInt16(std::string_view text) { return RoundToInt16(NumberValue(text)); }
int32_t ToInt32(std::string_view text) { return RoundToInt32(NumberValue(text)); }

}  // namespace gatehouse
