#include "lib/wordsources.h"

#include <charconv>

#include "game/puzzlefile.h"

namespace tilehunt::puzzlewords {

namespace {

// Lines of a text without their line ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::vector<std::u32string>> ThesaurusHeadwords(std::string_view text, std::string& why) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) {
    why = "is empty";
    return std::nullopt;
  }
  std::optional<TextEncoding> encoding;
  if (lines[0] == "UTF-8") encoding = TextEncoding::UTF8;
  if (lines[0] == "ISO8859-1" || lines[0] == "ISO-8859-1") encoding = TextEncoding::LATIN1;
  if (!encoding) {
    why = "line 1 names no encoding this tool reads (UTF-8 or ISO8859-1)";
    return std::nullopt;
  }
  std::vector<std::u32string> heads;
  for (std::size_t i = 1; i < lines.size();) {
    const std::string_view line = lines[i];
    const std::size_t bar = line.rfind('|');
    std::size_t meanings = 0;
    const char* end = line.data() + line.size();
    if (bar == std::string_view::npos ||
        std::from_chars(line.data() + bar + 1, end, meanings).ptr != end || meanings > lines.size()) {
      why = "line " + std::to_string(i + 1) + " is not an entry \"word|count\"";
      return std::nullopt;
    }
    auto head = Decode(line.substr(0, bar), *encoding);
    if (!head) {
      why = "line " + std::to_string(i + 1) + " is not " + (lines[0] == "UTF-8" ? "UTF-8" : "ISO8859-1");
      return std::nullopt;
    }
    if (!head->empty()) heads.push_back(*head);
    i += 1 + meanings;
  }
  return heads;
}

std::optional<std::vector<std::u32string>> ListLines(std::string_view text, TextEncoding encoding, std::string& why) {
  std::vector<std::u32string> words;
  std::size_t number = 0;
  for (std::string_view line : SplitLines(text)) {
    ++number;
    if (line.empty()) continue;
    auto word = Decode(line, encoding);
    if (!word) {
      why = "line " + std::to_string(number) + " is not UTF-8 (for a list in ISO-8859-1 give --encoding latin1)";
      return std::nullopt;
    }
    words.push_back(*word);
  }
  return words;
}

std::vector<std::u32string> DictionaryWordsWithFlag(std::string_view text, char flag, std::u32string_view ending) {
  std::vector<std::u32string> words;
  bool first = true;
  for (std::string_view line : SplitLines(text)) {
    if (first) {  // the count of entries
      first = false;
      continue;
    }
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view flags = line.substr(slash + 1);
    flags = flags.substr(0, flags.find_first_of(" \t"));
    if (flags.find(flag) == std::string_view::npos) continue;
    auto word = Decode(line.substr(0, slash), TextEncoding::UTF8);
    if (word && word->ends_with(ending)) words.push_back(*word);
  }
  return words;
}

std::optional<Exclusions> ParseExclusions(std::string_view text, CodePage page, std::string& why) {
  Exclusions out;
  std::size_t number = 0;
  for (std::string_view line : SplitLines(text)) {
    ++number;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const bool part = line.size() > 2 && line.front() == '*' && line.back() == '*';
    if (part) line = line.substr(1, line.size() - 2);
    auto word = Decode(line, TextEncoding::UTF8);
    if (!word) {
      why = "line " + std::to_string(number) + " is not UTF-8";
      return std::nullopt;
    }
    CodePageWord bytes = ToCodePageWord(*word, page);
    if (!bytes.refusal.empty()) {
      if (bytes.refusal.find("is not a letter") != std::string::npos) {
        why = "line " + std::to_string(number) + ": " + bytes.refusal + " (one word a line, or *part*)";
        return std::nullopt;
      }
      continue;  // a word the code page cannot write never reaches a puzzle anyway
    }
    if (part) {
      out.parts.push_back(bytes.word);
    } else {
      out.words.insert(bytes.word);
    }
  }
  return out;
}

bool IsRomanNumeral(std::string_view word) {
  auto digit = [](char c) {
    switch (c) {
      case 'i': case 'I': return 1;
      case 'v': case 'V': return 5;
      case 'x': case 'X': return 10;
      case 'l': case 'L': return 50;
      case 'c': case 'C': return 100;
      case 'd': case 'D': return 500;
      case 'm': case 'M': return 1000;
      default: return 0;
    }
  };
  int value = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const int d = digit(word[i]);
    if (d == 0) return false;
    value += (i + 1 < word.size() && d < digit(word[i + 1])) ? -d : d;
  }
  if (value <= 0) return false;
  // Written back the canonical way, the number must give the word again ("mix" is 1009 but
  // MIX is a word, "iiii" no number).
  static constexpr std::pair<int, const char*> DIGITS[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                           {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                           {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                           {1, "I"}};
  std::string canonical;
  for (auto [amount, digits] : DIGITS) {
    for (; value >= amount; value -= amount) canonical += digits;
  }
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return canonical == upper && upper != "MIX";
}

Judgement JudgeWord(std::u32string_view word, const WordSources& sources) {
  Judgement j;
  CodePageWord bytes = ToCodePageWord(word, sources.page);
  if (!bytes.refusal.empty()) {
    j.reason = bytes.refusal;
    return j;
  }
  j.word = bytes.word;
  const std::size_t letters = j.word.size();
  const bool small = letters >= SMALL_WORD_MIN_LETTERS && letters <= SMALL_WORD_MAX_LETTERS;
  const bool big = letters >= BIG_WORD_MIN_LETTERS && letters <= BIG_WORD_LONGEST;
  if (!small && !big) {
    j.reason = "has " + std::to_string(letters) + " letters: a small word has " +
               std::to_string(SMALL_WORD_MIN_LETTERS) + " to " + std::to_string(SMALL_WORD_MAX_LETTERS) +
               ", a big word " + std::to_string(BIG_WORD_MIN_LETTERS) + " to " + std::to_string(BIG_WORD_LONGEST);
    return j;
  }
  if (sources.exclusions.words.count(j.word)) {
    j.reason = "is in the exclusion file";
    return j;
  }
  for (const std::string& part : sources.exclusions.parts) {
    if (j.word.find(part) != std::string::npos) {
      j.reason = "holds \"" + CodePageToUtf8(part, sources.page) + "\", a part the exclusion file leaves out";
      return j;
    }
  }
  if (!HasVowel(j.word, sources.page)) {
    j.reason = "has no vowel (an abbreviation)";
    return j;
  }
  if (IsRomanNumeral(j.word)) {
    j.reason = "is a Roman numeral";
    return j;
  }
  if (sources.verbFormOf) {
    if (auto infinitive = sources.verbFormOf(j.word)) {
      j.reason = "is a form of the verb " + CodePageToUtf8(*infinitive, sources.page);
      return j;
    }
  }
  if (big && sources.participles.count(j.word)) {
    j.reason = "is a participle, which a big word should not be";
    return j;
  }
  if (big && sources.bigWordFormOf) {
    if (auto lemma = sources.bigWordFormOf(j.word)) {
      j.reason = "is a form of " + CodePageToUtf8(*lemma, sources.page) + ", which a big word should be";
      return j;
    }
  }
  if (!sources.lemmas.count(j.word)) {
    j.reason = "is no headword of the thesaurus (an inflected form, or no word)";
    return j;
  }
  if (!sources.ranks.count(j.word)) {
    j.reason = "is not in the frequency list";
    return j;
  }
  j.use = small ? WordUse::SMALL : WordUse::BIG;
  return j;
}

}  // namespace tilehunt::puzzlewords
