// Where the maker's words come from for a language, and its judgement of each word: a
// thesaurus says which words are lemmas (Haus, not Häuser; luger, not lugea), a frequency list
// which ones are common, and an exclusion file which ones a caller should never meet.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/puzzlewords.h"

namespace tilehunt::puzzlewords {

// The headwords of a thesaurus in the format of Debian's mythes-* packages: its first line
// names its encoding (UTF-8 or ISO8859-1), then every entry is "word|n" followed by n lines of
// meanings. Nothing when the text is not of that format; why says what is wrong.
std::optional<std::vector<std::u32string>> ThesaurusHeadwords(std::string_view text, std::string& why);

// The lines of a list, one word a line (LF or CR LF), in order; empty lines are skipped.
// Nothing when a line is not valid in the encoding; why names it.
std::optional<std::vector<std::u32string>> ListLines(std::string_view text, TextEncoding encoding, std::string& why);

// The words of a Hunspell dictionary (UTF-8, "word/FLAGS" a line after the count) that end in
// ending and carry flag, as they are written there.
std::vector<std::u32string> DictionaryWordsWithFlag(std::string_view text, char flag, std::u32string_view ending);

// Words and parts of words to leave out, as code-page bytes in upper case.
struct Exclusions {
  std::set<std::string> words;
  std::vector<std::string> parts;
};
// An exclusion file: a word a line in UTF-8, "*part*" for a part anywhere in a word, "#" notes.
// A word that cannot be written in the code page cannot turn up either and is skipped.
std::optional<Exclusions> ParseExclusions(std::string_view text, CodePage page, std::string& why);

constexpr std::size_t BIG_WORD_LONGEST = 20;  // the play screen's frame holds no more

// What the maker knows of a language's words, all as upper-case code-page bytes.
struct WordSources {
  CodePage page = CodePage::CP437;
  std::set<std::string> lemmas;
  std::map<std::string, std::size_t> ranks;  // 1 for the most common word
  Exclusions exclusions;
  // A form of a verb whose infinitive is a lemma (FIA of FIER, LUGEA of LUGER).
  std::function<std::optional<std::string>(const std::string&)> verbFormOf;
  // For big words only: a plural, feminine, participle ... of another lemma (BigWordFormTest).
  std::function<std::optional<std::string>(const std::string&)> bigWordFormOf;
  std::set<std::string> participles;  // strong participles, kept out of the big words
};

enum class WordUse { NONE, SMALL, BIG };
struct Judgement {
  WordUse use = WordUse::NONE;
  std::string word;    // upper-case code-page bytes, when the code page can write it
  std::string reason;  // why it is no puzzle word; empty when it is one
};

// A word of the lists as a small word (3 to 5 letters), a big word (10 to 20), or neither and
// why: a letter the code page cannot write or upper-case, its length, an excluded word or
// part, no vowel (an abbreviation), a Roman numeral, a verb form, not a lemma, not common.
Judgement JudgeWord(std::u32string_view word, const WordSources& sources);

// "xiv" and "viii" are numbers, not words a caller would think of (lower or upper case ASCII).
bool IsRomanNumeral(std::string_view word);

}  // namespace tilehunt::puzzlewords
