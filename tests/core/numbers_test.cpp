#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gatehouse {
namespace {

// Halves to the even neighbour exactly as the default rounding mode does it, sign of a zero
// included, also where adding a half first would go wrong and where a double has no fraction.
TEST(NumbersTest, RoundHalfEvenRoundsAsTheDefaultModeDoes) {
  const double cases[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4, -2.6, 0.49999999999999994, -0.4, 0.0, -0.0,
                          4503599627370495.5, 4503599627370497.0, -4503599627370497.0, 1e300, -1e300,
                          std::numeric_limits<double>::infinity()};
  for (double value : cases) {
    SCOPED_TRACE(value);
    double got = RoundHalfEven(value);
    EXPECT_EQ(got, std::nearbyint(value));
    EXPECT_EQ(std::signbit(got), std::signbit(std::nearbyint(value)));
  }
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace gatehouse
