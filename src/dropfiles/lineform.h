// Small pieces shared by the line-oriented families: numbered lines, numbers as the writers
// put them, and the string slicing rules the readers rely on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "dropfiles/readers.h"

namespace gatehouse {

// Line n of a table as ReadDropLines makes it (lines[n] is line n); a line past the table
// is empty, like a line the file did not have.
inline const std::string& LineOf(std::span<const std::string> lines, size_t n) {
  static const std::string empty;
  return n >= 1 && n < lines.size() ? lines[n] : empty;
}

// The text without its first count characters. Fewer characters than that cannot be cut
// (a negative length): run-time error 5.
inline std::string_view WithoutFirst(std::string_view text, size_t count) {
  if (text.size() < count)
    throw RuntimeError(ERR_ILLEGAL_FUNCTION, "\"" + std::string(text) + "\" is shorter than " + std::to_string(count) +
                                                 " characters");
  return text.substr(count);
}

// The first count characters, or all of a shorter text.
inline std::string FirstChars(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

inline std::string Decimal(int64_t value) { return std::to_string(value); }
// The decimal text with the blank that marks a non-negative number (" 10", "-3").
inline std::string DecimalSigned(int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

}  // namespace gatehouse
