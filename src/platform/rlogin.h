// RLogin on the caller's line once the handshake is over: the client's window-size reports
// (FF FF 73 73 and four 16-bit sizes) are taken out here, so the door sees only the bytes the
// caller typed. Everything else passes unchanged, 8 bits wide.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// The urgent byte that asks the client for its window size (and, from then on, for a new
// report whenever its window changes).
constexpr char RLOGIN_WINDOW_REQUEST = '\x80';
constexpr size_t RLOGIN_WINDOW_REPORT_SIZE = 12;

class RloginInput {
 public:
  // Takes bytes as they were read from the line and returns the caller's bytes in them. A
  // report cut across reads is carried over; bytes that only looked like the start of one
  // come out once it is plain they are not.
  std::string Feed(std::string_view received);

  // The last window reported (0 until one is), in character cells.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  std::string held_;  // the start of what may be a report
  int rows_ = 0;
  int columns_ = 0;
};

// Whether GATEHOUSE_RLOGIN asks for the filter ("on").
bool RloginWanted(std::string_view setting);

}  // namespace gatehouse::platform
