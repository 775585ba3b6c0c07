/*
 * Turns text from word lists and the command line into upper-case code-page words and answers the
 * language questions the puzzle maker asks about them. Decode gives code points, ToCodePageWord
 * gives one byte per letter or a refusal text, and the tests for vowels, twins, families and verb
 * forms work on those bytes, going back through CodePageCharacter where they need to know the
 * letter. The same CodePage has to be passed all the way through, since one byte can mean
 * different letters in the two pages. Nothing here keeps state between calls; the language table
 * is constant.
 */
#include "lib/puzzlewords.h"

#include <algorithm>
#include <array>

#include "core/textcase.h"
#include "platform/cp437.h"

namespace tilehunt::puzzlewords {

namespace {

// Code page 850's upper half; its lower half is ASCII.
constexpr char32_t CP850_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The letters words are made of: ASCII's and Latin-1's (not its multiplication and division
// signs).
bool IsLatinLetter(char32_t c) {
  // Sharp s (0xDF) and ÿ (0xFF) lie inside the Latin-1 range and so count as letters. LetterByte
  // relies on this test to turn away box-drawing and other signs before it looks at a table.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

// Latin-1's capital of a small letter; sharp s and y with diaeresis have none there and stay.
char32_t CapitalOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Latin-1 keeps a small letter 0x20 above its capital: é 0xE9 gives É 0xC9. The range leaves out
  // 0xDF and 0xFF, and 0xF7 is the division sign, not a letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

std::optional<uint8_t> LetterByte(char32_t letter, CodePage page) {
  if (!IsLatinLetter(letter)) return std::nullopt;
  if (letter < 0x80) return static_cast<uint8_t>(letter);
  if (page == CodePage::CP437) return gatehouse::platform::UnicodeLetterToCp437(letter);
  // The position in the table plus 128 is the byte: é is found at index 2, so its byte is 130.
  for (int i = 0; i < 128; ++i) {
    if (CP850_HIGH[i] == letter) return static_cast<uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::string Quoted(char32_t c) { return "\"" + Utf8(std::u32string(1, c)) + "\""; }

// The vowel a letter is built on, for the vowel test: a, e, i, o, u, y and their accented forms.
bool IsVowel(char32_t c) {
  static constexpr std::u32string_view VOWELS = U"AEIOUYaeiouyÀÁÂÃÄÅÆÈÉÊËÌÍÎÏÒÓÔÕÖØÙÚÛÜÝàáâãäåæèéêëìíîïòóôõöøùúûüýÿ";
  return VOWELS.find(c) != std::u32string_view::npos;
}

}  // namespace

std::optional<CodePage> ParseCodePage(std::string_view name) {
  if (name == "437") return CodePage::CP437;
  if (name == "850") return CodePage::CP850;
  return std::nullopt;
}

std::string CodePageName(CodePage page) { return page == CodePage::CP437 ? "code page 437" : "code page 850"; }

std::optional<TextEncoding> ParseTextEncoding(std::string_view name) {
  if (name == "utf8" || name == "utf-8" || name == "UTF-8") return TextEncoding::UTF8;
  if (name == "latin1" || name == "iso-8859-1" || name == "ISO-8859-1") return TextEncoding::LATIN1;
  return std::nullopt;
}

std::optional<std::u32string> Decode(std::string_view text, TextEncoding encoding) {
  std::u32string out;
  if (encoding == TextEncoding::LATIN1) {
    // A Latin-1 byte is its own code point, so this branch cannot fail. A UTF-8 list read as
    // Latin-1 gets through here and its wrong characters are judged later, letter by letter.
    for (unsigned char c : text) out += static_cast<char32_t>(c);
    return out;
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length of the sequence; 0 marks a byte that cannot
    // start one, such as a stray continuation byte.
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The mask drops the length bits and keeps the payload. For é, bytes C3 A9, the length is 2
    // and the mask 0x1F: C3 leaves 3, then 3 shifted by six bits with 0x29 added gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // A value below the smallest for its length is overlong: C1 81 would give 0x41, a second
    // spelling of A, so it is refused.
    if (c < SMALLEST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += length;
  }
  return out;
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // The reverse of Decode, without its checks: the caller has to pass real code points. 0x2500
    // takes the three-byte branch and becomes E2 94 80.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

char32_t CodePageCharacter(unsigned char byte, CodePage page) {
  if (byte < 0x80) return byte;
  return page == CodePage::CP437 ? gatehouse::platform::Cp437ToUnicode(byte) : CP850_HIGH[byte - 128];
}

std::string CodePageToUtf8(std::string_view bytes, CodePage page) {
  std::u32string text;
  for (unsigned char b : bytes) text += CodePageCharacter(b, page);
  return Utf8(text);
}

// Stops at the first letter that fails and returns no bytes at all, so a caller never gets half a
// word. An empty input gives an empty word and no refusal.
CodePageWord ToCodePageWord(std::u32string_view word, CodePage page) {
  std::string bytes;
  for (char32_t c : word) {
    const bool otherLatin = (c >= 0x100 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);  // œ, ł, ő ...
    if (!IsLatinLetter(c) && !otherLatin) return {"", Quoted(c) + " is not a letter"};
    auto small = LetterByte(c, page);
    if (!small) return {"", CodePageName(page) + " has no " + Quoted(c)};
    auto capital = LetterByte(CapitalOf(c), page);
    if (!capital) {
      return {"", CodePageName(page) + " has " + Quoted(c) + " but not its capital " + Quoted(CapitalOf(c)) +
                      ", which the game shows"};
    }
    // The capital from CapitalOf and the game's own upper-casing must land on the same byte, or
    // the file would hold a word the game spells differently. Sharp s has no capital here, so the
    // game must leave its byte alone too.
    if (gatehouse::UpperCaseByte(*small) != *capital) {
      return {"", "the game does not upper-case " + Quoted(c) + " to " + Quoted(CapitalOf(c)) + " in " +
                      CodePageName(page)};
    }
    bytes += static_cast<char>(*capital);
  }
  return {bytes, ""};
}

bool IsCodePageLetter(unsigned char byte, CodePage page) {
  // Sends the byte through the same steps as a whole word, so that this test and ToCodePageWord
  // cannot disagree about what a letter is.
  return ToCodePageWord(std::u32string(1, CodePageCharacter(byte, page)), page).refusal.empty();
}

std::optional<unsigned char> FirstNonLetter(std::string_view upperWord, CodePage page) {
  for (unsigned char c : upperWord) {
    if (!IsCodePageLetter(c, page)) return c;
  }
  return std::nullopt;
}

bool HasVowel(std::string_view upperWord, CodePage page) {
  return std::any_of(upperWord.begin(), upperWord.end(),
                     [&](char c) { return IsVowel(CodePageCharacter(static_cast<unsigned char>(c), page)); });
}

bool WordFormTwins(std::string_view a, std::string_view b, CodePage page) {
  if (a.size() > b.size()) std::swap(a, b);
  // After the swap a is the shorter word. One byte is one letter here, so the sizes count letters:
  // HAUS and HAUSE differ by 1 and are twins, PORT and PORTANT differ by 3 and are not.
  if (b.size() - a.size() <= 2 && b.size() > a.size() && b.substr(0, a.size()) == a) return true;
  // Equal words are not twins, and the minimum of two letters keeps a shared stem in front of the
  // last vowel; it also keeps the subtraction below from wrapping on an empty word.
  if (a.size() != b.size() || a.size() < 2 || a == b) return false;
  const std::size_t last = a.size() - 1;
  return a.substr(0, last) == b.substr(0, last) && IsVowel(CodePageCharacter(static_cast<unsigned char>(a[last]), page)) &&
         IsVowel(CodePageCharacter(static_cast<unsigned char>(b[last]), page));
}

std::vector<std::size_t> FamilySizes(const std::vector<std::string>& sortedWords) {
  // HAUS, HAUSE, HAUSEN, HUT gives 2, 1, 0, 0. The list must be in byte order without duplicates:
  // a repeated word would count as its own family, and an unsorted list would end a run too early.
  std::vector<std::size_t> sizes(sortedWords.size(), 0);
  for (std::size_t i = 0; i < sortedWords.size(); ++i) {
    const std::string& stem = sortedWords[i];
    // Words that begin with the stem follow it directly in sorted order.
    for (std::size_t j = i + 1; j < sortedWords.size() && sortedWords[j].compare(0, stem.size(), stem) == 0; ++j) {
      ++sizes[i];
    }
  }
  return sizes;
}

namespace {

// Words the bundled puzzles keep away from, as in English: a caller of any age may be playing.
const std::array<Language, 5> LANGUAGES = {{
    {"de", "German", "/usr/share/dict/ngerman", "wngerman", TextEncoding::UTF8,
     {"arsch", "ärsche", "bumse", "bumsen", "fick", "ficke", "ficken", "fickt", "fotze", "hure", "huren", "kacke",
      "möse", "nazi", "nazis", "neger", "nutte", "nutten", "penis", "pisse", "porno", "pornos", "sex", "scheiß",
      "schiss", "titte", "titten", "wichs", "wichse"},
     {"fick", "fotz", "wichs", "scheiß", "nutte"}},
    {"fr", "French", "/usr/share/dict/french", "wfrench", TextEncoding::UTF8,
     {"baise", "baiser", "bite", "bites", "chie", "chier", "con", "conne", "connes", "cons", "cul", "culs", "foutre",
      "merde", "nazi", "nazis", "nègre", "nique", "niquer", "pénis", "porno", "pute", "putes", "salope", "sexe",
      "sexy", "zob"},
     {"merd", "putain", "salop", "couill", "enculé"},
     // The simple past, the past subjunctive, the future and the conditional of the -er verbs.
     {"A", "AI", "AS", "ÂT", "ÂMES", "ÂTES", "ÈRENT", "ASSE", "ASSES", "ASSENT", "ASSIONS", "ASSIEZ", "ERAI",
      "ERAS", "ERA", "ERONS", "EREZ", "ERONT", "ERAIS", "ERAIT", "ERIONS", "ERIEZ", "ERAIENT"},
     "ER"},
    {"es", "Spanish", "/usr/share/dict/spanish", "wspanish", TextEncoding::UTF8,
     {"caca", "cagar", "coño", "culo", "culos", "joder", "mierda", "nazi", "pene", "polla", "puta", "putas", "puto",
      "sexo", "verga"},
     {"mierd", "follar", "cabrón"}},
    {"it", "Italian", "/usr/share/dict/italian", "witalian", TextEncoding::UTF8,
     {"cazzi", "cazzo", "culi", "culo", "fica", "figa", "merda", "minchia", "nazi", "pene", "puttana", "sesso",
      "stronzo", "troia"},
     {"cazz", "stronz", "puttan"}},
    {"sv", "Swedish", "/usr/share/dict/swedish", "wswedish", TextEncoding::LATIN1,
     {"bajs", "fitta", "hora", "horor", "knulla", "kuk", "kukar", "nazist", "neger", "piss", "porr", "runka", "sex",
      "skit"},
     {"knull", "fitt", "kuk"}},
}};

}  // namespace

std::function<bool(const std::string&)> VerbFormTest(const Language& language, CodePage page,
                                                     std::function<bool(const std::string&)> inList) {
  // An ending with a letter the code page cannot hold in upper case becomes an empty string, which
  // the test below passes over.
  auto bytes = [page](std::string_view utf8) {
    return ToCodePageWord(Decode(utf8, TextEncoding::UTF8).value_or(U""), page).word;
  };
  std::vector<std::string> tails;
  for (std::string_view ending : language.verbFormEndings) tails.push_back(bytes(ending));
  // The closure owns copies of the endings, the infinitive and inList, so it may outlive the
  // arguments; whatever inList itself points to must still live.
  return [tails, infinitive = bytes(language.infinitive), inList](const std::string& word) {
    for (const std::string& tail : tails) {
      // At least two letters have to remain as the stem: FIA leaves FI and is looked up as FIER,
      // while a two-letter word is never taken for a verb form.
      if (tail.empty() || word.size() <= tail.size() + 1) continue;
      if (word.compare(word.size() - tail.size(), tail.size(), tail) != 0) continue;
      // A failed lookup goes on to the next ending, since several can fit one word. PARLERAS ends
      // in AS, which gives PARLERER and finds nothing; ERAS then gives PARLER. A language without
      // endings has no tails, so the answer is false.
      if (inList(word.substr(0, word.size() - tail.size()) + infinitive)) return true;
    }
    return false;
  };
}

const Language* FindLanguage(std::string_view code) {
  for (const Language& language : LANGUAGES) {
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not free it.
    if (language.code == code) return &language;
  }
  return nullptr;
}

std::string LanguageCodes() {
  std::string codes;
  for (const Language& language : LANGUAGES) codes += (codes.empty() ? "" : ", ") + std::string(language.code);
  return codes;
}

}  // namespace tilehunt::puzzlewords
