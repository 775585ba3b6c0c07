// The character set this call's caller receives: what GATEHOUSE_CHARSET asks for, and for
// "auto" what the caller's terminal answered. Until it is read and decided the caller gets
// the door's own code-page-437 stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/charset.h"

namespace gatehouse {

// Reads GATEHOUSE_CHARSET once per call (later calls change nothing). A value that is not
// cp437, utf8 or auto is named on the local screen and counts as cp437.
void ReadCallerCharset();
CharsetSetting CallerCharsetSetting();
Charset CallerCharset();

// The bytes as the caller's terminal takes them: unchanged for code page 437, UTF-8
// otherwise. One encoder serves the whole call, so a sequence may span two sends.
std::string EncodeForCaller(std::string_view bytes);

// For "auto" only, on an ANSI caller: writes one box character in UTF-8 at the top left
// corner, asks for the cursor position (waiting a bounded time), takes UTF-8 when the cursor
// moved one column, then blanks the probe and puts the cursor back at restoreTo (the top
// left corner when unknown). No readable answer keeps code page 437.
void DecideCallerCharset(std::optional<CursorReport> restoreTo = std::nullopt);

// GATEHOUSE_CODEPAGE: 437 (unset or empty) or 850, the code page of the door's texts, its
// puzzles and a code-page caller's terminal (platform::SetTextCodePage). Another value is named
// on the local screen and counts as 437.
void ReadDoorCodePage();

// A fresh call: setting unread, code page 437, encoder at rest.
void ForgetCallerCharset();

}  // namespace gatehouse
