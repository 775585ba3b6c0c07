/*
 * Timed waits, block-letter drawing and plain writes for the local screen. Both waits call
 * RefreshView before they stand still. Glyphs are put cell by cell into the LocalScreen object,
 * while LocalWrite and LocalBell go through ConsoleWrite. ShowErrorBanner joins the pieces and
 * clears first, because unset glyph bits leave old cells standing.
 */
#include "core/banner.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/font8x8.h"
#include "platform/textscreen.h"

namespace gatehouse {

void WaitSeconds(int16_t units) {
  if (units <= 0) return;
  platform::RefreshView();
  platform::WaitServingViewers(units * WAIT_UNIT_SECONDS);
}

void WaitForLocalKeyOrSeconds(double seconds) {
  platform::RefreshView();
  platform::WaitForLocalKeyOrTimeout(seconds);
}

void ShowBigBanner(std::string_view text, std::string_view fill, int16_t row, int16_t column,
                   uint8_t attribute) {
  uint8_t ch = fill.empty() ? uint8_t{219} : static_cast<uint8_t>(fill.front());
  platform::TextScreen& screen = platform::LocalScreen();
  for (size_t k = 0; k < text.size(); ++k) {
    auto code = static_cast<uint8_t>(text[k]);
    // A skipped code still takes its eight columns, since left comes from k: with column 20 the
    // third character starts at 36 whatever precedes it.
    if (code >= platform::FONT_8X8.size()) continue;
    const auto& glyph = platform::FONT_8X8[code];
    int left = column + 8 * static_cast<int>(k);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (glyph[static_cast<size_t>(y)] & (0x80 >> x)) screen.Put(row + y, left + x, {ch, attribute});
  }
}

void ClearLocalScreen() {
  platform::TextScreen& screen = platform::LocalScreen();
  screen.SetAttribute(platform::MakeAttribute(7, 0));
  screen.ClearRows(1, platform::TextScreen::ROWS, screen.Attribute());
  screen.MoveCursor(1, 1);
}

void LocalBell() { platform::ConsoleWrite("\a"); }

void LocalWrite(std::string_view text, uint8_t attribute, int16_t row, int16_t column) {
  platform::TextScreen& screen = platform::LocalScreen();
  if (row > 0 && column > 0) screen.MoveCursor(row, column);
  screen.SetAttribute(attribute);
  platform::ConsoleWrite(text);
}

void ShowErrorBanner() {
  ClearLocalScreen();
  LocalBell();
  // Six letters of eight columns fill columns 20 to 67 and rows 8 to 15, so the cursor's row 20
  // lies clear below them.
  ShowBigBanner("ERROR!", "#", 8, 20, BANNER_ATTRIBUTE);
  platform::LocalScreen().MoveCursor(20, 20);
}

}  // namespace gatehouse
