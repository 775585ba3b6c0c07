// Waiting in the PC's clock units, the big block-letter banner of the fatal screens, and the
// few plain writes the door makes to the sysop's local screen only.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatehouse {

// Seconds of one wait unit: 18 ticks of the PC's 18.2 Hz clock.
inline constexpr double WAIT_UNIT_SECONDS = 18.0 * 65536.0 / 1193182.0;

// Waits units times 18 ticks (about 0.99 s each); 0 returns at once. Reads no keys and
// checks nothing else.
void WaitSeconds(int16_t units);

// Waits until the seconds have passed or a key is pressed on the local keyboard, whichever
// comes first; the key stays unread.
void WaitForLocalKeyOrSeconds(double seconds);

// Draws text in 8x8 block letters on the local screen: character k covers rows row..row+7
// and columns column+8k..column+8k+7, every set bit of its glyph becomes the first
// character of fill (character 219 when fill is empty) in attribute; clear bits leave the
// cell as it is. Codes above 127 have no glyph and draw nothing.
void ShowBigBanner(std::string_view text, std::string_view fill, int16_t row, int16_t column,
                   uint8_t attribute);

// The attribute of every banner: blinking bright white on red.
inline constexpr uint8_t BANNER_ATTRIBUTE = 207;

// Local screen only: blank it (light grey on black, cursor home), ring the bell, and write
// text at the cursor (or at row and column when given) in attribute.
void ClearLocalScreen();
void LocalBell();
void LocalWrite(std::string_view text, uint8_t attribute, int16_t row = 0, int16_t column = 0);

// The big "ERROR!" screen that the fatal ends share: clear, bell, the banner at row 8,
// column 20, and the cursor at row 20, column 20.
void ShowErrorBanner();

}  // namespace gatehouse
