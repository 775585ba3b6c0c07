/*
 * Converts puzzle records between their packed bytes and trimmed strings, and lists the faults in
 * them. The game plays what ParsePuzzleRecord returns as it is. CheckPuzzleLayout works on the raw
 * bytes and CheckPuzzle on the parsed words, so a full check needs both. They gather faults in a
 * list instead of stopping at the first, and both number the fields 0 for the big word and 1 to 10
 * for the small ones. Nothing is kept between calls.
 */
#include "game/puzzlefile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/textcase.h"

using gatehouse::UpperCase;
using gatehouse::UpperCaseByte;

namespace tilehunt {

namespace {

std::string_view TrimTrailingBlanks(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// The width is tested before anything is written, so a word that is too long leaves the field
// untouched. A word of exactly width bytes fills it, with no blank and no terminating zero after
// it.
void PutField(char* field, std::size_t width, std::string_view word, const char* name) {
  if (word.size() > width) {
    throw std::invalid_argument(std::string(name) + " \"" + std::string(word) + "\" is longer than its " +
                                std::to_string(width) + "-byte field");
  }
  std::memset(field, ' ', width);
  std::memcpy(field, word.data(), word.size());
}

// A letter is a letter of the door's code page, with a case partner there or without one (sharp
// s, or ê in 437, which upper-casing leaves as they are).
bool IsLetter(unsigned char c) { return gatehouse::platform::IsLetterByte(c, gatehouse::platform::TextCodePage()); }

bool AllLetters(std::string_view word) {
  for (char c : word) {
    if (!IsLetter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string FieldName(int field) {
  return field == 0 ? "big word" : "small word " + std::to_string(field);
}

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

}  // namespace

PuzzleRecord ParsePuzzleRecord(std::string_view bytes) {
  PuzzleRecordBytes raw;
  std::memset(&raw, ' ', sizeof raw);
  // The blanks laid down first stand in for whatever a short record lacks: 30 bytes fill the big
  // word and the first small word, and the other nine come out empty. Bytes past the 75th are
  // ignored.
  std::memcpy(&raw, bytes.data(), std::min(bytes.size(), sizeof raw));
  PuzzleRecord record;
  // The fields have no terminating zero, hence the explicit lengths. The assignment copies the
  // text, as it must, since the trimmed view points into the local raw.
  record.bigWord = TrimTrailingBlanks({raw.bigWord, BIG_WORD_FIELD_LENGTH});
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) {
    record.smallWords[i] = TrimTrailingBlanks({raw.smallWords[i], SMALL_WORD_FIELD_LENGTH});
  }
  return record;
}

std::string SerialisePuzzleRecord(const PuzzleRecord& record) {
  PuzzleRecordBytes raw;
  PutField(raw.bigWord, BIG_WORD_FIELD_LENGTH, record.bigWord, "big word");
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) {
    PutField(raw.smallWords[i], SMALL_WORD_FIELD_LENGTH, record.smallWords[i], "small word");
  }
  return std::string(reinterpret_cast<const char*>(&raw), sizeof raw);
}

bool IsPlainWord(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

WordList ParseWordList(std::string_view text) {
  WordList list;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The test must see the line before upper-casing, since it turns capitals away: "tile" is kept
    // as "TILE", while "Paris" and "don't" are skipped.
    if (IsPlainWord(line)) list.words.insert(UpperCase(line));
    // The last line may lack its line end. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return list;
}

namespace {

struct OverusedLetter {
  unsigned char letter;  // upper case
  int wanted;
  int available;
};

// The first letter that word needs more often than letters has it.
std::optional<OverusedLetter> FindOverusedLetter(std::string_view word, std::string_view letters) {
  // Both words are counted by upper-cased byte, then word is walked in its own order. For SEES out
  // of HOUSES, S is wanted twice and there twice, but E is wanted twice and there once, so the
  // result is E, 2, 1.
  int available[256] = {};
  int wanted[256] = {};
  for (char c : letters) ++available[UpperCaseByte(static_cast<unsigned char>(c))];
  for (char c : word) ++wanted[UpperCaseByte(static_cast<unsigned char>(c))];
  for (char c : word) {
    unsigned char u = UpperCaseByte(static_cast<unsigned char>(c));
    if (wanted[u] > available[u]) return OverusedLetter{u, wanted[u], available[u]};
  }
  return std::nullopt;
}

std::string Times(int n) { return n == 1 ? "once" : n == 2 ? "twice" : std::to_string(n) + " times"; }

}  // namespace

bool SpelledFrom(std::string_view word, std::string_view letters) {
  return !FindOverusedLetter(word, letters).has_value();
}

std::vector<PuzzleFault> CheckPuzzleLayout(std::string_view bytes) {
  std::vector<PuzzleFault> faults;
  if (bytes.size() != PUZZLE_RECORD_LENGTH) {
    faults.push_back({PuzzleRule::RecordLength, -1,
                      "record is " + std::to_string(bytes.size()) + " bytes long, not " +
                          std::to_string(PUZZLE_RECORD_LENGTH)});
  }
  // The game strips trailing blanks only, so anything else left in a field becomes part of
  // the word and no answer can match it.
  auto checkField = [&](int field, std::size_t offset, std::size_t width) {
    // A field that a short record does not reach is skipped, as the length fault already covers
    // it; one cut off midway is checked as far as it goes.
    if (offset >= bytes.size()) return;
    std::string_view word = TrimTrailingBlanks(bytes.substr(offset, width));
    for (char ch : word) {
      // Unsigned, so that code-page letters above 127 are not taken for control bytes below 32.
      auto c = static_cast<unsigned char>(ch);
      if (c == '\r' || c == '\n') {
        faults.push_back({PuzzleRule::FieldPadding, field,
                          FieldName(field) + " holds a line end: records have no separators"});
        return;
      }
      if (c < 32 || c == 127) {
        faults.push_back({PuzzleRule::FieldPadding, field,
                          FieldName(field) + " holds control byte " + std::to_string(c) +
                              ": fields are padded with blanks"});
        return;
      }
      if (c == ' ') {
        faults.push_back({PuzzleRule::FieldPadding, field,
                          FieldName(field) + " has a blank before or inside the word: words start at the "
                                             "field's first byte"});
        return;
      }
    }
  };
  checkField(0, 0, BIG_WORD_FIELD_LENGTH);
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) {
    // Small word 1 starts at byte 25 and small word 10 at 25 + 9 * 5 = 70, so the last field ends
    // with the record's 75th byte.
    checkField(static_cast<int>(i + 1), BIG_WORD_FIELD_LENGTH + i * SMALL_WORD_FIELD_LENGTH,
               SMALL_WORD_FIELD_LENGTH);
  }
  return faults;
}

std::vector<PuzzleFault> CheckPuzzle(const PuzzleRecord& record, const WordList* wordList) {
  std::vector<PuzzleFault> faults;
  const std::string big = UpperCase(record.bigWord);
  if (big.size() < BIG_WORD_MIN_LETTERS || big.size() > BIG_WORD_MAX_LETTERS) {
    faults.push_back({PuzzleRule::BigWordLength, 0,
                      "big word " + Quoted(record.bigWord) + " has " + std::to_string(big.size()) +
                          " letters, not 10 to 25"});
  }
  if (!AllLetters(big)) {
    faults.push_back({PuzzleRule::BigWordLetters, 0,
                      "big word " + Quoted(record.bigWord) + " holds something that is not a letter"});
  }
  std::array<std::string, SMALL_WORD_COUNT> upper;
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) {
    const int field = static_cast<int>(i + 1);
    const std::string& word = record.smallWords[i];
    const std::string name = FieldName(field) + " " + Quoted(word);
    upper[i] = UpperCase(word);
    if (word.size() < SMALL_WORD_MIN_LETTERS || word.size() > SMALL_WORD_MAX_LETTERS) {
      faults.push_back({PuzzleRule::SmallWordLength, field,
                        word.empty() ? FieldName(field) + " is empty"
                                     : name + " has " + std::to_string(word.size()) + " letters, not 3 to 5"});
    }
    if (word.empty()) continue;
    const bool letters = AllLetters(word);
    if (!letters) {
      faults.push_back({PuzzleRule::SmallWordLetters, field, name + " holds something that is not a letter"});
    }
    // The big word can always be spelled from its own letters, so equality needs a test of its own
    // ahead of the spelling one.
    if (upper[i] == big) {
      faults.push_back({PuzzleRule::SmallWordIsBigWord, field, name + " is the big word itself"});
    } else if (auto over = FindOverusedLetter(upper[i], big)) {
      const std::string letter = "\"" + std::string(1, static_cast<char>(over->letter)) + "\"";
      faults.push_back({PuzzleRule::SmallWordSpelling, field,
                        over->available == 0
                            ? name + " uses " + letter + ", which the big word does not have"
                            : name + " uses " + letter + " " + Times(over->wanted) + ", the big word has it " +
                                  Times(over->available)});
    }
    // Only the first earlier match is named: with equal words at 2, 5 and 7, both 5 and 7 are
    // reported as repeating 2.
    for (std::size_t j = 0; j < i; ++j) {
      if (upper[j] == upper[i]) {
        faults.push_back({PuzzleRule::SmallWordRepeated, field,
                          name + " repeats small word " + std::to_string(j + 1)});
        break;
      }
    }
    // A word holding a non-letter already has its fault and gets no second one here. The
    // upper-cased form is looked up because Contains matches exactly.
    if (wordList != nullptr && letters && !wordList->Contains(upper[i])) {
      faults.push_back({PuzzleRule::SmallWordNotInList, field, name + " is not in the word list"});
    }
  }
  return faults;
}

}  // namespace tilehunt
