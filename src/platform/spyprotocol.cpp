/*
 * Turns screens, cursors and keys into framed bytes and back. A frame is a type byte, a two-byte
 * length and a payload; a CELLS payload is a series of runs, each with its position, its count and
 * a character and attribute per cell. Encoding writes only cells that a predicate picks, so whole
 * screens and differences share one routine. SpyDecoder collects bytes in whatever pieces they
 * arrive and checks each payload before handing it out, and one bad frame ends decoding for good,
 * as there is no marker to find the next frame by.
 */
#include "platform/spyprotocol.h"

namespace gatehouse::platform {

namespace {
// Row, first column and cell count, one byte each.
constexpr size_t RUN_HEADER = 3;
// A run that starts again after this many unchanged cells costs more than sending them.
constexpr int JOIN_GAP = 1;

// The length goes low byte first: 300 is sent as 0x2C, 0x01. Two bytes hold at most 65535, so
// callers must keep the payload within that.
std::string Frame(SpyType type, std::string_view payload) {
  std::string out;
  out.reserve(SPY_HEADER + payload.size());
  out += static_cast<char>(type);
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>(payload.size() >> 8);
  out += payload;
  return out;
}

uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

void AppendRun(std::string& payload, const TextScreen& screen, int row, int first, int last) {
  payload += static_cast<char>(row);
  payload += static_cast<char>(first);
  payload += static_cast<char>(last - first + 1);
  for (int column = first; column <= last; ++column) {
    Cell c = screen.At(row, column);
    payload += static_cast<char>(c.ch);
    payload += static_cast<char>(c.attr);
  }
}

// CELLS frames from runs chosen by `differs`, split where a frame would grow too big.
template <typename Differs>
std::string EncodeRuns(const TextScreen& to, Differs differs) {
  std::string out, payload;
  for (int row = 1; row <= TextScreen::ROWS; ++row) {
    int column = 1;
    while (column <= TextScreen::COLUMNS) {
      if (!differs(row, column)) {
        ++column;
        continue;
      }
      int last = column;
      // With only columns 5 and 7 changed, 7 - 5 = 2 is within JOIN_GAP + 1 and they make one run
      // of 5 to 7: the unchanged cell costs 2 bytes, a new header 3. With 5 and 8 the scan stops
      // at 8 - 5 = 3 and two runs are made.
      for (int next = column + 1; next <= TextScreen::COLUMNS && next - last <= JOIN_GAP + 1; ++next)
        if (differs(row, next)) last = next;
      // Runs are not split across frames, so each frame can be decoded by itself. A run of 3 cells
      // needs 3 + 2 * 3 = 9 bytes.
      if (payload.size() + RUN_HEADER + 2 * (last - column + 1) > SPY_MAX_PAYLOAD) {
        out += Frame(SpyType::CELLS, payload);
        payload.clear();
      }
      AppendRun(payload, to, row, column, last);
      column = last + 1;
    }
  }
  // No difference at all gives an empty string rather than an empty frame, which Publish takes as
  // nothing to send.
  if (!payload.empty()) out += Frame(SpyType::CELLS, payload);
  return out;
}

std::optional<SpyMessage> DecodeRuns(std::string_view p) {
  SpyMessage m{.type = SpyType::CELLS};
  size_t at = 0;
  while (at < p.size()) {
    if (p.size() - at < RUN_HEADER) return std::nullopt;
    int row = Byte(p, at), column = Byte(p, at + 1), count = Byte(p, at + 2);
    at += RUN_HEADER;
    // The sender's numbers are checked before any cell is read: the run must lie within the
    // screen, as ApplyRuns does no check itself, and its cells must all be in the payload.
    if (row < 1 || row > TextScreen::ROWS || column < 1 || count < 1 ||
        column + count - 1 > TextScreen::COLUMNS || p.size() - at < 2 * static_cast<size_t>(count))
      return std::nullopt;
    CellRun run{.row = row, .column = column};
    for (int i = 0; i < count; ++i, at += 2) run.cells.push_back({Byte(p, at), Byte(p, at + 1)});
    m.runs.push_back(std::move(run));
  }
  if (m.runs.empty()) return std::nullopt;
  return m;
}
}  // namespace

std::string EncodeHello() {
  const char payload[] = {static_cast<char>(SPY_VERSION), TextScreen::ROWS, TextScreen::COLUMNS};
  return Frame(SpyType::HELLO, std::string_view(payload, sizeof payload));
}

SpyCursor CursorOf(const TextScreen& screen) {
  return {.row = screen.CursorRow(), .column = screen.CursorColumn(), .visible = screen.CursorVisible()};
}

std::string EncodeCursor(const SpyCursor& cursor) {
  const char payload[] = {static_cast<char>(cursor.row), static_cast<char>(cursor.column),
                          static_cast<char>(cursor.visible ? 1 : 0)};
  return Frame(SpyType::CURSOR, std::string_view(payload, sizeof payload));
}

std::string EncodeKey(std::string_view key) {
  // One byte of any value, or NUL and one more byte. DecodePayload uses this same test on arriving
  // keys, so both ends agree on what a key is.
  bool one = key.size() == 1 || (key.size() == 2 && key[0] == '\0');
  return one ? Frame(SpyType::KEY, key) : std::string{};
}

std::string EncodeScreenDiff(const TextScreen& from, const TextScreen& to) {
  return EncodeRuns(to, [&](int row, int column) { return from.At(row, column) != to.At(row, column); });
}

std::string EncodeWholeScreen(const TextScreen& screen) {
  // With every cell picked, each row becomes a single run.
  return EncodeRuns(screen, [](int, int) { return true; });
}

void ApplyRuns(TextScreen& screen, const std::vector<CellRun>& runs) {
  for (const CellRun& run : runs)
    for (size_t i = 0; i < run.cells.size(); ++i)
      screen.Put(run.row, run.column + static_cast<int>(i), run.cells[i]);
}

// A type outside the enum matches no case and falls through to the nullopt at the end.
std::optional<SpyMessage> DecodePayload(uint8_t type, std::string_view p) {
  switch (static_cast<SpyType>(type)) {
    case SpyType::HELLO:
      if (p.size() != 3) return std::nullopt;
      return SpyMessage{.type = SpyType::HELLO, .version = Byte(p, 0), .rows = Byte(p, 1), .columns = Byte(p, 2)};
    case SpyType::CELLS:
      return DecodeRuns(p);
    case SpyType::CURSOR: {
      if (p.size() != 3) return std::nullopt;
      SpyCursor c{.row = Byte(p, 0), .column = Byte(p, 1), .visible = Byte(p, 2) != 0};
      // The visible byte must be 0 or 1; other values are refused, not taken as true.
      if (c.row < 1 || c.row > TextScreen::ROWS || c.column < 1 || c.column > TextScreen::COLUMNS || Byte(p, 2) > 1)
        return std::nullopt;
      return SpyMessage{.type = SpyType::CURSOR, .cursor = c};
    }
    case SpyType::KEY:
      if (EncodeKey(p).empty()) return std::nullopt;
      return SpyMessage{.type = SpyType::KEY, .key = std::string(p)};
  }
  return std::nullopt;
}

void SpyDecoder::Feed(std::string_view bytes) {
  if (broken_) return;
  // Drop what was taken out before growing, so the buffer holds only what is still unread.
  if (start_ > 0) {
    pending_.erase(0, start_);
    start_ = 0;
  }
  pending_ += bytes;
}

// Empty means either that more bytes are needed or that the stream is broken; Broken() tells
// which. Callers repeat it until it is empty, since one Feed may complete several frames.
std::optional<SpyMessage> SpyDecoder::Next() {
  if (broken_) return std::nullopt;
  std::string_view rest = std::string_view(pending_).substr(start_);
  if (rest.empty()) return std::nullopt;
  // Garbage shows at its first byte; no need to wait for a length that means nothing.
  uint8_t type = Byte(rest, 0);
  // A type added to SpyType must be added here too, or its frames break the stream.
  bool known = type == 'H' || type == 'C' || type == 'U' || type == 'K';
  if (known && rest.size() < SPY_HEADER) return std::nullopt;
  // 0x2C, 0x01 gives 44 + 256 = 300.
  size_t length = known ? Byte(rest, 1) | (static_cast<size_t>(Byte(rest, 2)) << 8) : 0;
  if (!known || length > SPY_MAX_PAYLOAD) {
    broken_ = true;
  } else {
    // The partial frame stays in pending_ and is looked at again from its first byte after the
    // next Feed.
    if (rest.size() < SPY_HEADER + length) return std::nullopt;
    std::optional<SpyMessage> m = DecodePayload(type, rest.substr(SPY_HEADER, length));
    if (m) {
      // Only the offset moves; Feed erases the used bytes in one go, so a burst of small frames
      // does not shift the buffer each time.
      start_ += SPY_HEADER + length;
      return m;
    }
    broken_ = true;
  }
  pending_.clear();
  start_ = 0;
  return std::nullopt;
}

}  // namespace gatehouse::platform
