#include "services/nodeclaim.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

// Locks are per open file, so the test's own second claim meets the first as another
// process's would.
TEST(ClaimFirstFree, TakesTheFirstNodeNoCallHoldsAndFreesItWithTheCall) {
  testing::TempDir dir;
  auto path = [&](int n) { return dir.Path(NodeLockPath(n)); };
  Claim first = ClaimFirstFree(2, path);
  Claim second = ClaimFirstFree(2, path);
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(second.number, 2);
  EXPECT_EQ(ClaimFirstFree(2, path).number, 0) << "both held";
  platform::ReleaseLock(first.fd);  // the first call's door ends
  Claim again = ClaimFirstFree(2, path);
  EXPECT_EQ(again.number, 1);
  platform::ReleaseLock(again.fd);
  platform::ReleaseLock(second.fd);
}

}  // namespace
}  // namespace gatehouse
