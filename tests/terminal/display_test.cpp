#include "terminal/display.h"

#include "door/doorstate.h"
#include "fixtures.h"

namespace gatehouse {
namespace {

class ShowTextTest : public testing::DoorTest {};

TEST_F(ShowTextTest, WorkedExampleIsByteExact) {
  ConnectCaller();
  ShowText({.text = " Press (%}ENTER}) to Continue ", .foreground = 12, .background = 0, .row = 23, .column = 1,
            .centre = 1, .colourCodes = 1});
  EXPECT_EQ(CallerBytes(),
            "\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m) to "
            "Continue \x1b[0m");
  EXPECT_EQ(doorState.cursorColumn, 53);
}

}  // namespace
}  // namespace gatehouse
