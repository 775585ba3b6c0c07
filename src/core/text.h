// Blank trimming and the split of a text file into lines, for every file the door reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gatehouse {

// Leading and trailing blanks removed; only the blank (32) counts, every other byte stays.
std::string TrimBlanks(std::string_view text);
// Only the leading, or only the trailing, blanks removed.
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);

// The text with every control byte (below 32, and 127) turned into a blank: for a name from a
// drop file that goes into a line of a file others show, or onto a caller's screen. A CR LF
// would split the line, and an ESC would reach every later caller as a live sequence.
std::string ControlBytesBlanked(std::string_view text);
// True when the text holds such a byte.
bool HasControlBytes(std::string_view text);

// The line end the text's first line ends in (CR LF, LF or a lone CR), so that a file goes
// back with the ends it came with; CR LF, the door's own, for a text without one.
std::string_view LineEndOf(std::string_view bytes);

// The lines the file really has, at most maxLines, indexed from 0, untrimmed; for readers
// that must tell a missing line from an empty one (reading past the end is error 62). A line
// ends at CR LF; a lone LF or CR also ends one, for files written on other systems. A file
// that cannot be read is a run-time failure whose reason names what the file is for and its
// path.
std::vector<std::string> ReadTextLines(std::string_view what, std::string_view path, int maxLines);
// The same split, on bytes already read.
std::vector<std::string> SplitTextLines(std::string_view bytes, int maxLines);
// The same again, as views into the bytes (which must outlive them): nothing is copied.
std::vector<std::string_view> SplitTextLineViews(std::string_view bytes, int maxLines);

}  // namespace gatehouse
