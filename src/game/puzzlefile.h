// The puzzle file "worddata.dat": fixed 75-byte records with no header and no separator, and
// the rules a good puzzle keeps. Pure functions over bytes; opening and reading the file is
// the caller's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tilehunt {

inline constexpr const char* PUZZLE_FILE_NAME = "worddata.dat";
inline constexpr std::size_t PUZZLE_RECORD_LENGTH = 75;
inline constexpr std::size_t BIG_WORD_FIELD_LENGTH = 25;
inline constexpr std::size_t SMALL_WORD_FIELD_LENGTH = 5;
inline constexpr std::size_t SMALL_WORD_COUNT = 10;
// Record count and record number are 16-bit in the game.
inline constexpr std::size_t MAX_PUZZLE_RECORDS = 32767;

inline constexpr std::size_t BIG_WORD_MIN_LETTERS = 10;
inline constexpr std::size_t BIG_WORD_MAX_LETTERS = 25;
inline constexpr std::size_t SMALL_WORD_MIN_LETTERS = 3;
inline constexpr std::size_t SMALL_WORD_MAX_LETTERS = 5;

// The record exactly as it lies in the file: every field padded with blanks (code 32).
struct PuzzleRecordBytes {
  char bigWord[BIG_WORD_FIELD_LENGTH];
  char smallWords[SMALL_WORD_COUNT][SMALL_WORD_FIELD_LENGTH];
};
static_assert(sizeof(PuzzleRecordBytes) == PUZZLE_RECORD_LENGTH, "a puzzle record is 75 bytes");

// One puzzle with trailing blanks removed from each field, as the game uses it.
struct PuzzleRecord {
  std::string bigWord;
  std::array<std::string, SMALL_WORD_COUNT> smallWords;

  bool operator==(const PuzzleRecord&) const = default;
};

// Byte offset of record n (counted from 1).
constexpr std::size_t PuzzleRecordOffset(std::size_t recordNumber) {
  return (recordNumber - 1) * PUZZLE_RECORD_LENGTH;
}

// Reads the first 75 bytes; bytes missing from a short record read as blanks. Only trailing
// blanks are removed from a field, nothing else.
PuzzleRecord ParsePuzzleRecord(std::string_view bytes);

// The 75 bytes of a record. Throws std::invalid_argument for a word longer than its field,
// which would otherwise be cut short without a word said.
std::string SerialisePuzzleRecord(const PuzzleRecord& record);

// Plain words a puzzle may use, kept upper-cased because the game compares in upper case.
struct WordList {
  std::unordered_set<std::string> words;

  bool Contains(std::string_view upperCaseWord) const { return words.count(std::string(upperCaseWord)) != 0; }
};

// True for a word of the letters a to z only: no capitals, apostrophes or accents.
bool IsPlainWord(std::string_view word);

// The plain words of a word-list text (one word a line, LF or CR LF ends), upper-cased.
WordList ParseWordList(std::string_view text);

enum class PuzzleRule {
  RecordLength,          // the record is not 75 bytes long
  FieldPadding,          // a blank or control byte inside a field's word
  BigWordLength,         // big word not 10 to 25 letters
  BigWordLetters,        // big word holds something that is not a letter
  SmallWordLength,       // small word not 3 to 5 letters
  SmallWordLetters,      // small word holds something that is not a letter
  SmallWordSpelling,     // small word needs a letter more often than the big word has it
  SmallWordRepeated,     // small word equal to an earlier one
  SmallWordIsBigWord,    // small word equal to the big word
  SmallWordNotInList,    // small word missing from the word list
};

// One broken rule. field: 0 for the big word, 1 to 10 for the small words, -1 for the record.
struct PuzzleFault {
  PuzzleRule rule;
  int field = -1;
  std::string message;
};

// Faults of the byte layout of one record as read from the file.
std::vector<PuzzleFault> CheckPuzzleLayout(std::string_view bytes);

// Faults against the puzzle rules; comparisons ignore letter case, as the game's do. Without a
// word list the list rule is not checked.
std::vector<PuzzleFault> CheckPuzzle(const PuzzleRecord& record, const WordList* wordList);

// True when every letter of word occurs in letters at least as often (case ignored).
bool SpelledFrom(std::string_view word, std::string_view letters);

}  // namespace tilehunt
