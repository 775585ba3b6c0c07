#include "core/numbers.h"

#include <cmath>
#include <limits>

#include "core/errors.h"

namespace gatehouse {

double RoundHalfEven(double value) { return std::nearbyint(value); }  // default mode: to even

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
  if (!(r >= std::numeric_limits<T>::min() && r <= std::numeric_limits<T>::max()))
    throw RuntimeError(ERR_OVERFLOW, "Overflow");
  return static_cast<T>(r);
}
}  // namespace

int16_t RoundToInt16(double value) { return RoundChecked<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundChecked<int32_t>(value); }
int16_t ToInt16(std::string_view text) { return RoundToInt16(NumberValue(text)); }
int32_t ToInt32(std::string_view text) { return RoundToInt32(NumberValue(text)); }

}  // namespace gatehouse
