// Shared test fixtures: a fresh door, the caller's bytes captured from a real socket pair,
// a pinned clock and a scripted local keyboard.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace gatehouse::testing {

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A remote ANSI caller on the other end of a socket pair.
  void ConnectCaller();
  // Everything sent to the caller since the last call.
  std::string CallerBytes();
  // Bytes the caller types.
  void CallerTypes(std::string_view bytes);
  // The caller's end of the line closes: the door sees the carrier go.
  void CallerHangsUp();
  // Bytes typed on the local keyboard.
  void LocalTypes(std::string_view bytes);

 private:
  int callerFd_ = -1;   // our end of the caller's line
  int keyboardWrite_ = -1;
};

}  // namespace gatehouse::testing
