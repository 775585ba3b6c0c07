// What travels between a door and the sysop's viewers on the spy socket: framed messages as
// pure functions over bytes, so both ends and the tests share one definition.
//
// A frame is a type byte, a little-endian 16-bit payload length and the payload:
//   HELLO  'H'  version, rows, columns                      door -> viewer, first frame
//   CELLS  'C'  runs of row, column, count, count x (ch, attr)   door -> viewer
//   CURSOR 'U'  row, column, visible (0/1)                  door -> viewer
//   KEY    'K'  one PC key string: a character, or NUL and a scan code   viewer -> door
// A run stays on one row. Anything else is garbage, and a stream that carries garbage can
// not be resynchronised: the decoder stops and the connection is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textscreen.h"

namespace gatehouse::platform {

constexpr uint8_t SPY_VERSION = 1;
constexpr size_t SPY_HEADER = 3;
// A whole screen as 25 runs of 80 cells fits in one frame with room to spare.
constexpr size_t SPY_MAX_PAYLOAD = 8192;

enum class SpyType : uint8_t { HELLO = 'H', CELLS = 'C', CURSOR = 'U', KEY = 'K' };

struct CellRun {
  int row = 1, column = 1;  // from 1, as on the screen
  std::vector<Cell> cells;
  bool operator==(const CellRun&) const = default;
};

struct SpyCursor {
  int row = 1, column = 1;
  bool visible = true;
  bool operator==(const SpyCursor&) const = default;
};

struct SpyMessage {
  SpyType type = SpyType::HELLO;
  int version = 0, rows = 0, columns = 0;  // HELLO
  std::vector<CellRun> runs;               // CELLS
  SpyCursor cursor;                        // CURSOR
  std::string key;                         // KEY
};

std::string EncodeHello();
std::string EncodeCursor(const SpyCursor& cursor);
SpyCursor CursorOf(const TextScreen& screen);
// One PC key string ("a", "\r", "\0H" ...); "" for anything that is not one key.
std::string EncodeKey(std::string_view key);
// The cells of `to` that differ from `from`, as CELLS frames; "" when none differ. Runs a
// single unchanged cell apart are joined, since a new run costs more than the cell.
std::string EncodeScreenDiff(const TextScreen& from, const TextScreen& to);
// Every cell of the screen.
std::string EncodeWholeScreen(const TextScreen& screen);

// Puts the runs' cells on the screen (they were checked to lie on it when decoded).
void ApplyRuns(TextScreen& screen, const std::vector<CellRun>& runs);

// Takes a byte stream in pieces of any size and hands back whole messages. Once the whole
// messages are taken out, what it holds is less than one frame.
class SpyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The next whole message, or nothing when none is complete or the stream is broken.
  std::optional<SpyMessage> Next();
  // The stream carried something that is not a frame; nothing more comes out of it.
  bool Broken() const { return broken_; }

 private:
  std::string pending_;
  size_t start_ = 0;  // where the next frame begins in pending_
  bool broken_ = false;
};

// Decodes one frame's payload; nothing when it is malformed.
std::optional<SpyMessage> DecodePayload(uint8_t type, std::string_view payload);

}  // namespace gatehouse::platform
