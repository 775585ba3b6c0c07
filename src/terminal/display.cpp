/*
 * Turns text with colour markers into escape sequences and writes it to the local screen and the
 * caller. ShowText builds two versions: w with the sequences, and v, what the reader sees, whose
 * length drives centring and the cursor. TranslateSpans edits both in step. The cursor position
 * lives in the shared doorState, so successive ShowText and NewLines calls continue from one
 * another, and code that writes past them leaves it out of date.
 */
#include "terminal/display.h"

#include <algorithm>

#include "core/doorstate.h"
#include "core/textcase.h"
#include "door/call.h"
#include "door/link.h"
#include "platform/console.h"

namespace gatehouse {

namespace {
constexpr int16_t TEXT_ROWS = 23;
constexpr int16_t COLUMNS = 80;
const std::string ESC = "\x1b";
const std::string RESET = "\x1b[0m";

struct Marker {
  char ch;
  int16_t colour;
};
// The colours run from 9 to 15, so the "*" prefix can take off 8 and still land on 1 to 7: "*@"
// turns 11 into 3.
constexpr Marker MARKERS[] = {{'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10}};

int16_t MarkerColour(char c) {
  for (const Marker& m : MARKERS)
    if (m.ch == c) return m.colour;
  return 15;
}

bool IsPrefix(char c) { return c == '*' || c == '%'; }

bool LocalDisplayOn() { return doorState.localDisplay; }

// Colours the spans of the text for the line (w): each pair of one marker becomes the marker's
// colour ("*" before it: the dark shade, "%": blinking) for the text between them, then the
// text's own colour again. The pair's markers also come out of the visible text (v), whose
// length centres the line and moves the cursor.
void TranslateSpans(std::string& w, std::string& v, int16_t foreground, int16_t background, bool blink) {
  size_t s = 0;  // the next pair's first marker is looked for from here on
  for (;;) {
    size_t i = std::string::npos, j = std::string::npos;
    for (size_t p = s; p < w.size(); ++p) {
      if (!IsColourMarker(w[p])) continue;
      // The partner is the next marker of the same character; one without a partner is passed over
      // and stays as ordinary text.
      size_t partner = w.find(w[p], p + 1);
      if (partner != std::string::npos) {
        i = p;
        j = partner;
        break;
      }
    }
    if (i == std::string::npos) return;

    int16_t c = MarkerColour(w[i]);
    bool spanBlink = false;
    size_t prefixLength = 0;
    // Both prefixes together, in either order, must be tested before the single ones, or one of
    // them would stay in the text.
    if (i >= 2 && ((w[i - 2] == '%' && w[i - 1] == '*') || (w[i - 2] == '*' && w[i - 1] == '%'))) {
      c = static_cast<int16_t>(c - 8);
      spanBlink = true;
      prefixLength = 2;
    } else if (i >= 1 && w[i - 1] == '*') {
      c = static_cast<int16_t>(c - 8);
      prefixLength = 1;
    } else if (i >= 1 && w[i - 1] == '%') {
      spanBlink = true;
      prefixLength = 1;
    }
    std::string before = w.substr(0, i - prefixLength);
    std::string inner = w.substr(i + 1, j - i - 1);
    std::string after = w.substr(j + 1);
    char marker = w[i];
    w = before + RESET + ColourSequence(c, background, spanBlink) + inner + RESET +
        ColourSequence(foreground, background, blink) + after;
    // Pairs of one character are taken from left to right, so its first two in v are this pair.
    // After a prefix, StripColourCodes has already removed the opening marker, and the second
    // search may find nothing.
    for (int k = 0; k < 2; ++k) {
      size_t at = v.find(marker);
      if (at != std::string::npos) v.erase(at, 1);
    }
    // The span's text now starts beyond this point, after the inserted sequences, which hold no
    // markers. It is searched again, so a pair of another marker inside it is coloured too.
    s = i + 1;
  }
}
}  // namespace

bool IsColourMarker(char c) {
  for (const Marker& m : MARKERS)
    if (m.ch == c) return true;
  return false;
}

AnsiColour MakeAnsiColour(int16_t foreground, int16_t background) {
  // Indexed by PC colour number, whose order differs from ANSI's: 1 is blue (34) and 4 is red
  // (31). Foreground 12 on background 1 gives ESC "[1;31;44m".
  static const char* const FOREGROUND[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                             "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                             "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static const char* const BACKGROUND[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  if (!doorState.ansiGraphics) return {ESC + "[1;37;", "40m"};
  AnsiColour colour;
  colour.prefix = ESC + (foreground >= 0 && foreground <= 15 ? FOREGROUND[foreground] : "[1;37;");
  colour.suffix = background >= 0 && background <= 7 ? BACKGROUND[background] : "40m";
  return colour;
}

std::string ColourSequence(int16_t foreground, int16_t background, bool blink) {
  AnsiColour colour = MakeAnsiColour(foreground, background);
  std::string sequence = colour.prefix + colour.suffix;
  if (!blink) return sequence;
  // Index 2 is the intensity digit after ESC and "[". A dark colour can give it up for the blink
  // code 5; a bright one needs its 1, so a second sequence with 5 follows: "[1;31;40m" and then
  // "[5;31;40m".
  if (foreground <= 7) {
    sequence[2] = '5';
    return sequence;
  }
  std::string second = sequence;
  second[2] = '5';
  return sequence + second;
}

void StripColourCodes(std::string& text) {
  size_t length = text.size();
  for (size_t p = 0; p < length; ++p) {
    // The marker goes together with its prefix: "*@hi@" becomes "hi@", and TranslateSpans removes
    // the closing "@". The bounds use the current size, as length is the one before any erasing.
    if (p + 2 < text.size() && ((text[p] == '%' && text[p + 1] == '*') || (text[p] == '*' && text[p + 1] == '%')) &&
        IsColourMarker(text[p + 2]))
      text.erase(p, 3);
    if (p + 1 < text.size() && IsPrefix(text[p]) && IsColourMarker(text[p + 1])) text.erase(p, 2);
  }
}

std::string VisibleText(std::string_view text, bool colourCodes) {
  std::string w(text), v(text);
  if (!colourCodes) return v;
  if (v.find_first_of("*%") != std::string::npos) StripColourCodes(v);
  // The coloured copy is thrown away; the call is made for what it removes from v, so the colours
  // passed do not matter.
  TranslateSpans(w, v, 15, 0, false);
  return v;
}

void ShowText(const ShowTextArgs& args) {
  DoorState& d = doorState;
  // Row or column 0 means "stay where the cursor is". With empty text and a position, the call
  // just moves the cursor.
  if (args.row != 0) d.cursorRow = args.row;
  if (args.column != 0) d.cursorColumn = args.column;

  std::string text(args.text);
  // The case is changed before any sequence is added, since the final letters "m" and "f" of a
  // sequence must stay lower case.
  if (args.caseFold == CaseFold::UPPER) text = UpperCase(text);
  else if (args.caseFold == CaseFold::LOWER) text = LowerCase(text);

  std::string w = ColourSequence(args.foreground, args.background, args.blink) + text;
  std::string v = text;
  if (args.colourCodes) {
    if (v.find_first_of("*%") != std::string::npos) StripColourCodes(v);
    TranslateSpans(w, v, args.foreground, args.background, args.blink);
  }

  d.cursorRow = std::clamp<int16_t>(d.cursorRow, 1, TEXT_ROWS);
  d.cursorColumn = std::clamp<int16_t>(d.cursorColumn, 1, COLUMNS);

  if (args.centre && v.size() <= static_cast<size_t>(COLUMNS)) {
    // 20 visible characters give 60 / 2 = column 30, and 79 or 80 start in column 1. Longer text
    // is not centred and keeps its column.
    int d80 = COLUMNS - static_cast<int>(v.size());
    d.cursorColumn = static_cast<int16_t>(d80 >= 2 ? d80 / 2 : 1);
  }

  std::string out;
  if (d.ansiActive) {
    // The position goes out with the text, so the caller's cursor follows doorState; without ANSI
    // the text lands wherever the caller's cursor stands.
    out = ESC + "[" + std::to_string(d.cursorRow) + ";" + std::to_string(d.cursorColumn) + "f" +
          (d.ansiGraphics ? w : v) + RESET;
  } else {
    out = v;
  }

  if (LocalDisplayOn()) {
    platform::LocalScreen().MoveCursor(d.cursorRow, d.cursorColumn);
    platform::ConsoleWrite(out);
  }
  if (!d.localMode) {
    // Added after the local write, so the bell goes to the caller alone.
    if (args.beep) out += '\a';
    SendText(out);
  }

  // Stops at column 80 without changing the row: 75 plus 10 characters gives 80. WordWrap in the
  // input code waits for this value.
  d.cursorColumn = static_cast<int16_t>(std::min<size_t>(COLUMNS, d.cursorColumn + v.size()));
  if (args.newLineAfter) NewLines(1);
  // Backspace in the input code paints the erased cell with the screen's current attribute, so it
  // has to be back at 15 on 0.
  platform::LocalScreen().SetAttribute(platform::MakeAttribute(15, 0));
}

void NewLines(int16_t count) {
  DoorState& d = doorState;
  if (count < 1) return;
  for (int16_t k = 0; k < count; ++k) {
    if (!d.localMode) SendText("\r\n");
    if (LocalDisplayOn()) platform::ConsoleWrite("\r\n");
    ++d.cursorRow;
    // The row is held at 23, and the caller gets one more line break than the local screen: a
    // single new line from row 23 sends two.
    if (d.cursorRow > TEXT_ROWS) {
      if (!d.localMode) SendText("\r\n");
      d.cursorRow = TEXT_ROWS;
    }
  }
  d.cursorColumn = 1;
}

}  // namespace gatehouse
