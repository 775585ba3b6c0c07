// The tables from the PC's code pages 437 and 850 to Unicode, for everything shown outside the
// door, and the code page the door's texts are in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gatehouse::platform {

char32_t Cp437ToUnicode(uint8_t code);
std::string Cp437ToUtf8(uint8_t code);
std::string Cp437ToUtf8(std::string_view text);

// The code-page-437 byte of a Unicode letter (ASCII and the accented Latin letters the code
// page has), or nothing: a caller's UTF-8 letter or a word list's word becomes this byte.
std::optional<uint8_t> UnicodeLetterToCp437(char32_t letter);

// 437 is the PC's own; 850 has the capitals 437 lacks (À, Ê, Ô ...) where 437 has the mixed
// single and double box pieces.
enum class CodePage : uint8_t { CP437, CP850 };
char32_t CodePageToUnicode(uint8_t code, CodePage page);
std::string CodePageToUtf8(uint8_t code, CodePage page);
std::string CodePageToUtf8(std::string_view text, CodePage page);
// The byte of a Unicode letter (ASCII, Latin-1's letters, the dotless i) in the code page.
std::optional<uint8_t> UnicodeLetterToCodePage(char32_t letter, CodePage page);
// A byte that is one of those letters in the code page.
bool IsLetterByte(uint8_t code, CodePage page);
// The piece that draws a code-page-437 box character in the code page: itself, or for a mixed
// single and double piece that 850 lacks the double piece of the same shape.
uint8_t BoxCharacter(uint8_t cp437Box, CodePage page);

// The code page of the door's texts: the puzzles, the caller's keys and both screens. 437
// until the door's start-up reads the sysop's choice.
void SetTextCodePage(CodePage page);
// "437", "850", "cp437", "cp850" (any case), or nothing.
std::optional<CodePage> ParseCodePage(std::string_view name);
CodePage TextCodePage();

}  // namespace gatehouse::platform
