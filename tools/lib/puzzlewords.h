// Words for puzzle files in other languages: a word list's lines decoded (UTF-8 or Latin-1),
// each letter turned into its byte of the code page the puzzle file is written in, upper-cased
// as the game does, and the maker's rules that depend on the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace tilehunt::puzzlewords {

// 437 is the door's own byte stream, which UTF-8 callers get converted letter by letter; 850
// has the capitals that 437 lacks (À, Ê, Ô ...) but shows them only to code-page-850 terminals.
using CodePage = gatehouse::platform::CodePage;
std::optional<CodePage> ParseCodePage(std::string_view name);  // "437" or "850"
std::string CodePageName(CodePage page);                       // "code page 437"

enum class TextEncoding { UTF8, LATIN1 };
std::optional<TextEncoding> ParseTextEncoding(std::string_view name);  // "utf8", "latin1"

// Code points of text, or nothing when it is not valid in that encoding (UTF-8 that is cut
// short, overlong or a surrogate).
std::optional<std::u32string> Decode(std::string_view text, TextEncoding encoding);
std::string Utf8(std::u32string_view text);

// The code page's bytes as the characters they are (for listings on the sysop's terminal).
char32_t CodePageCharacter(unsigned char byte, CodePage page);
using gatehouse::platform::CodePageToUtf8;

// A word of letters in the code page, upper-cased by the game's own rule, or why it cannot be
// one: a character that is not a letter, a letter the code page lacks, or a small letter whose
// capital it lacks (the game shows answers upper-cased, so that capital must be there too).
struct CodePageWord {
  std::string word;     // upper-case code-page bytes; empty when refused
  std::string refusal;  // empty when the word is good
};
CodePageWord ToCodePageWord(std::u32string_view word, CodePage page);

// A byte a word may hold in that code page: a letter whose capital the code page has too.
bool IsCodePageLetter(unsigned char byte, CodePage page);

// The first byte of a word, as it lies in the file, that is not such a letter once the game
// has upper-cased it, or nothing.
std::optional<unsigned char> FirstNonLetter(std::string_view word, CodePage page);

// Abbreviations have no vowel (LKW, PDF); accented vowels count.
bool HasVowel(std::string_view upperWord, CodePage page);

// Two small words that are one word in two forms, which give the caller one idea for two
// words: one is the other with one or two letters more at the end (HAUS HAUSE, PORT PORTES),
// or the two differ only in a last vowel (ROSSO ROSSA).
bool WordFormTwins(std::string_view a, std::string_view b, CodePage page);

// Where a language's words come from and the rules that depend on it.
struct Language {
  std::string_view code;  // "de"
  std::string_view name;  // "German"
  // The lemmas: Debian's thesaurus of the language (mythes-de ...).
  std::string_view thesaurus;
  std::string_view thesaurusPackage;
  // The common words, most common first: file names in the frequency folder (the npm
  // package's lists), or whole paths; one word a line.
  std::vector<std::string_view> frequencyLists;
  TextEncoding frequencyEncoding;
  CodePage page;  // the code page that has every letter of the language
  // Verb forms no caller thinks of as words of their own (FIA, TRIA, NITRIFIASSE, LUGEA): a
  // word that ends in one of these (upper case, UTF-8) after a stem whose infinitive (stem +
  // infinitive) is in the list.
  std::vector<std::string_view> verbFormEndings;
  std::string_view infinitive;
  // How a big word may be a form of another lemma (a plural, a feminine, a participle, a
  // definite form): the word with ending replaced, and with dropGe its first GE taken out too
  // (the German participle, AUSGEFÜHRT: AUSFÜHREN). Upper case, UTF-8.
  struct FormRule {
    std::string_view ending, replacement;
    bool dropGe = false;
  };
  std::vector<FormRule> bigWordForms;
  // A Hunspell dictionary whose declinable adjectives ending in -en, or in -t after a ge-, are
  // the irregular participles of the language (VERSCHOBEN, ABGENOMMEN, AUFGEBRACHT), which no
  // rule of endings finds: its path and the adjective flag. Empty when the language needs none.
  std::string_view participleDictionary;
  std::string_view participlePackage;
  char adjectiveFlag = 0;
};

// The test whether a word (upper-case code-page bytes) is such a verb form of the language:
// the infinitive it is a form of, or nothing. inList says whether a word is in the list. The
// stem of a verb in -ger keeps its e before a and o (mangea: manger) and one in -cer writes
// its c as ç there (perça: percer).
std::function<std::optional<std::string>(const std::string&)> VerbFormTest(
    const Language& language, CodePage page, std::function<bool(const std::string&)> inList);
// The test whether a big word (upper-case code-page bytes) is by those rules a form of a word
// the list has: that word, or nothing.
std::function<std::optional<std::string>(const std::string&)> BigWordFormTest(
    const Language& language, CodePage page, std::function<bool(const std::string&)> inList);

const Language* FindLanguage(std::string_view code);
std::string LanguageCodes();  // "de, fr, ..." for messages

}  // namespace tilehunt::puzzlewords
