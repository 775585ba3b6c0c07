// puzzletool: makes, checks and extends the game's puzzle file (worddata.dat).
//
//   puzzletool make --words LIST [--common LIST] --count N --seed S --out FILE
//   puzzletool check FILE [--words LIST] [--quiet]
//   puzzletool add FILE BIGWORD W1 ... W10 [--words LIST]
//
// Exit status: 0 all well, 1 a puzzle breaks a rule (check, add), 2 bad usage or a file
// that cannot be read or written.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/textcase.h"
#include "game/puzzlefile.h"

using namespace tilehunt;
namespace fs = std::filesystem;

namespace {

constexpr int EXIT_FAULTS = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "Usage:\n"
    "  puzzletool make --words LIST [--common LIST] --count N --seed S --out FILE\n"
    "      Writes N puzzles (1 to 32767) drawn from the word list LIST. The same list and\n"
    "      seed always give the same bytes. With --common, small words (and, first, big\n"
    "      words) come from the words of LIST that the smaller list COMMON also has.\n"
    "  puzzletool check FILE [--words LIST] [--quiet]\n"
    "      Lists the records of FILE and names every record that breaks a rule or the\n"
    "      75-byte layout; exit status 1 when any does. --words also requires every small\n"
    "      word to be in LIST; --quiet lists only the records with faults.\n"
    "  puzzletool add FILE BIGWORD W1 W2 W3 W4 W5 W6 W7 W8 W9 W10 [--words LIST]\n"
    "      Checks one puzzle and appends it to FILE in upper case; a puzzle that breaks a\n"
    "      rule is refused.\n"
    "Rules: a big word of 10 to 25 letters; ten different small words of 3 to 5 letters,\n"
    "each spelled from the big word's letters (none more often than the big word has it)\n"
    "and none equal to the big word.\n";

// The generator keeps big words to 20 letters: the play screen's frame holds no more.
constexpr std::size_t MAKE_BIG_WORD_MAX_LETTERS = 20;
// Big words that share this many first letters are one family ("counting", "counted").
constexpr std::size_t FAMILY_PREFIX_LETTERS = 7;

// Words the bundled puzzles keep away from: a caller of any age may be playing.
constexpr std::string_view UNWELCOME_WORDS[] = {
    "anal",  "anus",  "arse",  "ass",   "balls", "bimbo", "bitch", "boner", "boob",  "boobs", "butt",  "butts",
    "clit",  "clits", "cock",  "cocks", "coon",  "crap",  "cum",   "cums",  "cunt",  "damn",  "dick",  "dicks",
    "dildo", "dyke",  "dykes", "fag",   "fags",  "fart",  "fuck",  "gook",  "homo",  "horny", "jap",   "jizz",
    "kike",  "milf",  "nazi",  "negro", "nigga", "nude",  "nuder", "nudes", "orgy",  "paki",  "panty", "penis",
    "piss",  "poop",  "porn",  "prick", "pube",  "pubes", "puss",  "pussy", "rape",  "raped", "rapes", "shit",
    "slut",  "smut",  "sperm", "spic",  "tit",   "tits",  "twat"};
// Forms the list carries that no caller would think of.
constexpr std::string_view OBSCURE_WORDS[] = {"ani",  "bani", "blent", "calk",  "gonna", "hes",  "lemme",
                                              "mes",  "pis",  "reis",  "sades", "shes",  "sics", "soli",
                                              "tost", "weer", "wees",  "zombi"};
constexpr std::string_view UNWELCOME_PARTS[] = {"fuck", "shit", "cunt", "cocksuck", "whore", "porn"};

int Fail(const std::string& message) {
  std::cerr << "puzzletool: " << message << "\n";
  return EXIT_USAGE;
}

int UsageError(const std::string& message) {
  std::cerr << "puzzletool: " << message << "\n\n" << USAGE;
  return EXIT_USAGE;
}

// Records may hold any byte; the listing shows control and high bytes as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) {
      out += ch;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// Why a path cannot be used, or nothing when it is an ordinary file.
std::optional<std::string> WhyUnreadable(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return path + ": no such file";
  if (fs::is_directory(status)) return path + ": is a directory, not a file";
  // A device or pipe may never end; puzzle files and word lists are ordinary files.
  if (!fs::is_regular_file(status)) return path + ": is not an ordinary file";
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& text) {
  if (auto why = WhyUnreadable(path)) return why;
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot be opened for reading";
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return path + ": read failed";
  text = buffer.str();
  return std::nullopt;
}

std::optional<std::string> LoadWordList(const std::string& path, WordList& list) {
  std::string text;
  if (auto why = ReadWholeFile(path, text)) return "word list " + *why;
  list = ParseWordList(text);
  if (list.words.empty()) return "word list " + path + " holds no plain lower-case words";
  return std::nullopt;
}

// Options after the subcommand; everything that is not an option is positional.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};

std::optional<std::string> ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                                          const std::set<std::string>& flagNames, Arguments& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (valued.count(arg)) {
        if (i + 1 >= args.size()) return arg + " needs a value";
        out.values[arg] = args[++i];
      } else if (flagNames.count(arg)) {
        out.flags.insert(arg);
      } else {
        return "unknown option " + arg;
      }
    } else {
      out.positional.push_back(arg);
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> ParseUnsigned(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// splitmix64: a tiny generator whose output is the same on every machine and library.
struct Random {
  uint64_t state;

  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n) without modulo bias; n > 0.
  uint64_t Below(uint64_t n) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t x;
    do {
      x = Next();
    } while (x >= limit);
    return x % n;
  }

  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }
};

using LetterCounts = std::array<uint8_t, 26>;

LetterCounts CountLetters(std::string_view upperWord) {
  LetterCounts counts{};
  for (char c : upperWord) ++counts[static_cast<std::size_t>(c - 'A')];
  return counts;
}

bool Fits(const LetterCounts& small, const LetterCounts& big) {
  for (std::size_t i = 0; i < 26; ++i) {
    if (small[i] > big[i]) return false;
  }
  return true;
}

struct Candidate {
  std::string word;
  LetterCounts letters;
  uint64_t weight;
};

std::string RomanNumeral(int value) {
  static constexpr std::pair<int, const char*> DIGITS[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                           {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                           {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                           {1, "i"}};
  std::string out;
  for (auto [amount, digits] : DIGITS) {
    for (; value >= amount; value -= amount) out += digits;
  }
  return out;
}

// "xiv" and "viii" are in the list as numbers, not words a caller would think of.
bool IsRomanNumeral(const std::string& word) {
  auto digit = [](char c) {
    switch (c) {
      case 'i': return 1;
      case 'v': return 5;
      case 'x': return 10;
      case 'l': return 50;
      case 'c': return 100;
      case 'd': return 500;
      case 'm': return 1000;
      default: return 0;
    }
  };
  int value = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const int d = digit(word[i]);
    if (d == 0) return false;
    value += (i + 1 < word.size() && d < digit(word[i + 1])) ? -d : d;
  }
  return value > 0 && RomanNumeral(value) == word;
}

// Abbreviations such as "rpm" have no vowel.
bool HasVowel(const std::string& word) { return word.find_first_of("aeiouy") != std::string::npos; }

bool Unwelcome(const std::string& upperWord) {
  const std::string word = gatehouse::LowerCase(upperWord);
  if (word != "mix" && IsRomanNumeral(word)) return true;
  if (!HasVowel(word)) return true;
  for (std::string_view bad : UNWELCOME_WORDS) {
    if (word == bad) return true;
  }
  for (std::string_view odd : OBSCURE_WORDS) {
    if (word == odd) return true;
  }
  for (std::string_view part : UNWELCOME_PARTS) {
    if (word.find(part) != std::string::npos) return true;
  }
  return false;
}

// "CAT" and "CATS" in one puzzle give the caller one idea for two words.
bool PluralTwins(const std::string& a, const std::string& b) { return a + "S" == b || b + "S" == a; }

// Ten small words for one big word, drawn by weight; twins only when nothing else is left.
std::optional<std::array<std::string, SMALL_WORD_COUNT>> PickSmallWords(const std::vector<const Candidate*>& pool,
                                                                        Random& random) {
  if (pool.size() < SMALL_WORD_COUNT) return std::nullopt;
  std::vector<const Candidate*> chosen;
  std::vector<bool> taken(pool.size(), false);
  while (chosen.size() < SMALL_WORD_COUNT) {
    for (bool allowTwins : {false, true}) {
      uint64_t total = 0;
      std::vector<std::size_t> eligible;
      for (std::size_t i = 0; i < pool.size(); ++i) {
        if (taken[i]) continue;
        bool twin = std::any_of(chosen.begin(), chosen.end(),
                                [&](const Candidate* c) { return PluralTwins(c->word, pool[i]->word); });
        if (twin && !allowTwins) continue;
        eligible.push_back(i);
        total += pool[i]->weight;
      }
      if (eligible.empty()) continue;
      uint64_t r = random.Below(total);
      for (std::size_t i : eligible) {
        if (r < pool[i]->weight) {
          taken[i] = true;
          chosen.push_back(pool[i]);
          break;
        }
        r -= pool[i]->weight;
      }
      break;
    }
  }
  std::sort(chosen.begin(), chosen.end(), [](const Candidate* a, const Candidate* b) {
    return a->word.size() != b->word.size() ? a->word.size() < b->word.size() : a->word < b->word;
  });
  std::array<std::string, SMALL_WORD_COUNT> words;
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) words[i] = chosen[i]->word;
  return words;
}

// Shorter small words are easier to find; five letters stay in the mix.
uint64_t SmallWordWeight(std::size_t length) { return length == 5 ? 2 : 3; }

std::vector<std::string> SortedWords(const WordList& list) {
  std::vector<std::string> words(list.words.begin(), list.words.end());
  std::sort(words.begin(), words.end());  // the list's order in memory must not reach the output
  return words;
}

int Make(const std::vector<std::string>& args) {
  Arguments a;
  if (auto why = ParseArguments(args, {"--words", "--common", "--count", "--seed", "--out"}, {}, a)) {
    return UsageError(*why);
  }
  if (!a.positional.empty()) return UsageError("make writes the file given with --out, not " + a.positional[0]);
  for (const char* required : {"--words", "--count", "--seed", "--out"}) {
    if (!a.values.count(required)) return UsageError(std::string("make needs ") + required);
  }
  auto count = ParseUnsigned(a.values["--count"]);
  if (!count || *count < 1 || *count > MAX_PUZZLE_RECORDS) {
    return UsageError("--count must be a number from 1 to " + std::to_string(MAX_PUZZLE_RECORDS));
  }
  auto seed = ParseUnsigned(a.values["--seed"]);
  if (!seed) return UsageError("--seed must be a whole number from 0 to 9999999999999999999");

  WordList list;
  if (auto why = LoadWordList(a.values["--words"], list)) return Fail(*why);
  std::optional<WordList> common;
  if (a.values.count("--common")) {
    common.emplace();
    if (auto why = LoadWordList(a.values["--common"], *common)) return Fail(*why);
  }
  auto isCommon = [&](const std::string& w) { return !common || common->Contains(w); };

  std::vector<Candidate> smalls;
  std::vector<std::string> commonBigs, otherBigs;
  for (const std::string& word : SortedWords(list)) {
    if (Unwelcome(word)) continue;
    if (word.size() >= SMALL_WORD_MIN_LETTERS && word.size() <= SMALL_WORD_MAX_LETTERS && isCommon(word)) {
      smalls.push_back({word, CountLetters(word), SmallWordWeight(word.size())});
    } else if (word.size() >= BIG_WORD_MIN_LETTERS && word.size() <= MAKE_BIG_WORD_MAX_LETTERS) {
      (isCommon(word) ? commonBigs : otherBigs).push_back(word);
    }
  }

  Random random{*seed};
  random.Shuffle(commonBigs);
  random.Shuffle(otherBigs);
  commonBigs.insert(commonBigs.end(), otherBigs.begin(), otherBigs.end());

  std::string bytes;
  std::set<std::string> families;
  std::size_t made = 0;
  for (const std::string& big : commonBigs) {
    if (made == *count) break;
    if (!families.insert(big.substr(0, FAMILY_PREFIX_LETTERS)).second) continue;
    const LetterCounts bigLetters = CountLetters(big);
    std::vector<const Candidate*> pool;
    for (const Candidate& c : smalls) {
      if (Fits(c.letters, bigLetters)) pool.push_back(&c);
    }
    auto words = PickSmallWords(pool, random);
    if (!words) continue;
    PuzzleRecord record{big, *words};
    auto faults = CheckPuzzle(record, &list);
    if (!faults.empty()) return Fail("internal fault, made a bad puzzle: " + faults.front().message);
    bytes += SerialisePuzzleRecord(record);
    ++made;
  }
  if (made < *count) {
    return Fail("the word list gives only " + std::to_string(made) + " puzzles, fewer than --count " +
                std::to_string(*count));
  }

  // Written beside the target and renamed over it, so a failed run leaves the old file whole.
  const std::string out = a.values["--out"];
  const std::string temporary = out + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return Fail(out + ": cannot be written (" + std::strerror(errno) + ")");
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return Fail(out + ": write failed");
    }
  }
  std::error_code error;
  fs::rename(temporary, out, error);
  if (error) return Fail(out + ": cannot be replaced (" + error.message() + ")");
  std::cout << "Wrote " << made << " puzzles (" << bytes.size() << " bytes) to " << out << " with seed " << *seed
            << "\n";
  return 0;
}

std::string PuzzleText(const PuzzleRecord& record) {
  std::string text = record.bigWord;
  text.append(text.size() < BIG_WORD_FIELD_LENGTH ? BIG_WORD_FIELD_LENGTH - text.size() : 0, ' ');
  for (const std::string& w : record.smallWords) text += " " + w;
  return Printable(text);
}

std::string ListingLine(std::size_t number, const PuzzleRecord& record) {
  std::string line = std::to_string(number);
  line.insert(0, line.size() < 5 ? 5 - line.size() : 0, ' ');
  return line + "  " + PuzzleText(record);
}

int Check(const std::vector<std::string>& args) {
  Arguments a;
  if (auto why = ParseArguments(args, {"--words"}, {"--quiet"}, a)) return UsageError(*why);
  if (a.positional.size() != 1) return UsageError("check needs exactly one puzzle file");
  const std::string path = a.positional[0];
  WordList list;
  const bool withList = a.values.count("--words") != 0;
  if (withList) {
    if (auto why = LoadWordList(a.values["--words"], list)) return Fail(*why);
  }
  if (auto why = WhyUnreadable(path)) return Fail(*why);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path + ": cannot be opened for reading");

  const bool quiet = a.flags.count("--quiet") != 0;
  std::size_t records = 0, faulty = 0;
  uint64_t totalBytes = 0;
  std::string bytes(PUZZLE_RECORD_LENGTH, '\0');
  for (;;) {
    in.read(bytes.data(), static_cast<std::streamsize>(PUZZLE_RECORD_LENGTH));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    ++records;
    totalBytes += got;
    std::string_view view(bytes.data(), got);
    auto faults = CheckPuzzleLayout(view);
    if (got == PUZZLE_RECORD_LENGTH) {  // a cut-off record has no fields worth judging
      auto ruleFaults = CheckPuzzle(ParsePuzzleRecord(view), withList ? &list : nullptr);
      faults.insert(faults.end(), ruleFaults.begin(), ruleFaults.end());
    }
    if (!faults.empty()) ++faulty;
    if (!faults.empty() || !quiet) std::cout << ListingLine(records, ParsePuzzleRecord(view)) << "\n";
    for (const PuzzleFault& f : faults) {
      std::cout << "       ! record " << records << ": " << Printable(f.message) << "\n";
    }
    if (got < PUZZLE_RECORD_LENGTH) break;
  }
  if (in.bad()) return Fail(path + ": read failed");

  bool fileFault = false;
  if (records == 0) {
    std::cout << "! " << path << " holds no puzzles: the game cannot draw from an empty file\n";
    fileFault = true;
  } else if (records > MAX_PUZZLE_RECORDS) {
    std::cout << "! " << path << " holds " << records << " records; the game reads at most " << MAX_PUZZLE_RECORDS
              << "\n";
    fileFault = true;
  }
  std::cout << records << (records == 1 ? " record" : " records") << " (" << totalBytes << " bytes), " << faulty
            << (faulty == 1 ? " breaks" : " break") << " a rule or the layout"
            << (withList ? "" : "; word list not checked (no --words)") << "\n";
  return (faulty > 0 || fileFault) ? EXIT_FAULTS : 0;
}

int Add(const std::vector<std::string>& args) {
  Arguments a;
  if (auto why = ParseArguments(args, {"--words"}, {}, a)) return UsageError(*why);
  if (a.positional.size() != 2 + SMALL_WORD_COUNT) {
    return UsageError("add needs the puzzle file, the big word and ten small words (got " +
                      std::to_string(a.positional.size()) + " arguments)");
  }
  const std::string path = a.positional[0];
  PuzzleRecord record;
  record.bigWord = gatehouse::UpperCase(a.positional[1]);
  for (std::size_t i = 0; i < SMALL_WORD_COUNT; ++i) record.smallWords[i] = gatehouse::UpperCase(a.positional[2 + i]);

  WordList list;
  const bool withList = a.values.count("--words") != 0;
  if (withList) {
    if (auto why = LoadWordList(a.values["--words"], list)) return Fail(*why);
  }
  auto faults = CheckPuzzle(record, withList ? &list : nullptr);
  if (!faults.empty()) {
    std::cerr << "puzzletool: puzzle refused, nothing added:\n";
    for (const PuzzleFault& f : faults) std::cerr << "  " << Printable(f.message) << "\n";
    return EXIT_FAULTS;
  }

  std::string existing;
  if (auto why = ReadWholeFile(path, existing)) {
    return Fail(*why + " (start a new puzzle file with an empty one, e.g. `touch " + path + "`)");
  }
  if (existing.size() % PUZZLE_RECORD_LENGTH != 0) {
    return Fail(path + " is " + std::to_string(existing.size()) + " bytes, which ends in a partial record; " +
                "a record added after it would be misaligned. Run `puzzletool check " + path + "` and mend it first");
  }
  const std::size_t records = existing.size() / PUZZLE_RECORD_LENGTH;
  if (records >= MAX_PUZZLE_RECORDS) {
    return Fail(path + " already holds " + std::to_string(MAX_PUZZLE_RECORDS) + " puzzles, the most the game reads");
  }
  for (std::size_t n = 1; n <= records; ++n) {
    std::string_view old(existing.data() + PuzzleRecordOffset(n), PUZZLE_RECORD_LENGTH);
    if (gatehouse::UpperCase(ParsePuzzleRecord(old).bigWord) == record.bigWord) {
      std::cout << "note: record " << n << " has the same big word\n";
    }
  }

  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return Fail(path + ": cannot be opened for writing (" + std::strerror(errno) + ")");
  const std::string bytes = SerialisePuzzleRecord(record);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail(path + ": write failed; check the file's last record");
  std::cout << "Added record " << records + 1 << " to " << path << ": " << PuzzleText(record)
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << USAGE;
    return EXIT_USAGE;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "help" || command == "--help" || command == "-h") {
    std::cout << USAGE;
    return 0;
  }
  if (command == "make") return Make(args);
  if (command == "check") return Check(args);
  if (command == "add") return Add(args);
  return UsageError("unknown command " + command);
}
