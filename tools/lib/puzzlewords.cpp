#include "lib/puzzlewords.h"

#include <algorithm>
#include <array>

#include "core/textcase.h"
#include "platform/cp437.h"

namespace tilehunt::puzzlewords {

namespace {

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
  return gatehouse::platform::UnicodeLetterToCodePage(letter, page);
}

std::string Quoted(char32_t c) { return "\"" + Utf8(std::u32string(1, c)) + "\""; }

// The vowel a letter is built on, for the vowel test: a, e, i, o, u, y and their accented forms.
bool IsVowel(char32_t c) {
  static constexpr std::u32string_view VOWELS = U"AEIOUYaeiouyÀÁÂÃÄÅÆÈÉÊËÌÍÎÏÒÓÔÕÖØÙÚÛÜÝàáâãäåæèéêëìíîïòóôõöøùúûüýÿ";
  return VOWELS.find(c) != std::u32string_view::npos;
}

}  // namespace

std::optional<CodePage> ParseCodePage(std::string_view name) { return gatehouse::platform::ParseCodePage(name); }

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
  return gatehouse::platform::CodePageToUnicode(byte, page);
}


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
    if (gatehouse::UpperCaseByte(*small, page) != *capital) {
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

std::optional<unsigned char> FirstNonLetter(std::string_view word, CodePage page) {
  for (unsigned char c : word) {
    if (!IsCodePageLetter(gatehouse::UpperCaseByte(c, page), page)) return c;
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

namespace {

// The npm package's lists are subtitle and wiki counts under CC BY-SA; English has SCOWL's
// sizes 10 and 20 (its commonest words) from Debian's scowl instead.
const std::array<Language, 6> LANGUAGES = {{
    {"de", "German", "/usr/share/mythes/th_de_DE_v2.dat", "mythes-de", {"german.txt"}, TextEncoding::UTF8,
     CodePage::CP437, {}, "",
     // Participles (VERÖFFENTLICHT, AUSGEFÜHRT, ABGEFAHREN), plurals (FORDERUNGEN, GESCHICHTEN)
     // and declined adjectives (VERSCHIEDENE, SCHLECHTER).
     {{"T", "EN"}, {"T", "EN", true}, {"ET", "EN"}, {"ET", "EN", true}, {"T", "N"}, {"EN", "EN", true},
      {"EN", ""}, {"N", ""}, {"E", ""}, {"ER", ""}, {"ES", ""}, {"EM", ""}},
     "/usr/share/hunspell/de_DE.dic", "hunspell-de-de", 'A'},
    {"fr", "French", "/usr/share/mythes/th_fr_FR_v2.dat", "mythes-fr", {"french.txt"}, TextEncoding::UTF8,
     CodePage::CP850,
     // The simple past, the past subjunctive, the future and the conditional of the -er verbs.
     {"A", "AI", "AS", "ÂT", "ÂMES", "ÂTES", "ÈRENT", "ASSE", "ASSES", "ASSENT", "ASSIONS", "ASSIEZ", "ERAI",
      "ERAS", "ERA", "ERONS", "EREZ", "ERONT", "ERAIS", "ERAIT", "ERIONS", "ERIEZ", "ERAIENT"},
     "ER",
     // Feminines and plurals (SUFFISANTE, ÉLECTRISÉE, SEMBLABLES).
     {{"E", ""}, {"S", ""}, {"ES", ""}, {"X", ""}, {"AUX", "AL"}, {"ELLE", "EL"}, {"ENNE", "EN"},
      {"EUSE", "EUX"}, {"IVE", "IF"}, {"ÈRE", "ER"}, {"ALES", "AL"}, {"ELLES", "EL"}, {"IVES", "IF"},
      {"É", "ER"}, {"ÉE", "ER"}, {"ÉS", "ER"}}},
    {"es", "Spanish", "/usr/share/mythes/th_es_ES_v2.dat", "mythes-es", {"spanish.txt"}, TextEncoding::UTF8,
     CodePage::CP850, {}, "",
     {{"A", "O"}, {"S", ""}, {"ES", ""}, {"AS", "O"}, {"OS", "O"}}},
    {"it", "Italian", "/usr/share/mythes/th_it_IT_v2.dat", "mythes-it", {"italian.txt"}, TextEncoding::UTF8,
     CodePage::CP850, {}, "",
     // Feminines, plurals and past participles (AVVELENATO: AVVELENARE).
     {{"A", "O"}, {"I", "O"}, {"E", "O"}, {"I", "E"}, {"E", "A"}, {"ATO", "ARE"}, {"ITO", "IRE"}, {"UTO", "ERE"},
      {"ATA", "ARE"}, {"ITA", "IRE"}, {"UTA", "ERE"}}},
    {"sv", "Swedish", "/usr/share/mythes/th_sv_SE_v2.dat", "mythes-sv", {"swedish.txt"}, TextEncoding::UTF8,
     CodePage::CP437, {}, "",
     // Definite forms (TUNNELBANAN), plurals (RÄTTIGHETER), the present tense (UPPSKATTAR),
     // declined adjectives (FRUKTANSVÄRDA) and participles (KOMPLICERAT).
     {{"N", ""}, {"EN", ""}, {"ET", ""}, {"NA", ""}, {"ER", ""}, {"AR", ""}, {"R", ""}, {"A", ""}, {"AT", "A"},
      {"AD", "A"}, {"ADE", "A"}}},
    {"en", "English", "/usr/share/mythes/th_en_US_v2.dat", "mythes-en-us",
     {"/usr/share/dict/scowl/english-words.10", "/usr/share/dict/scowl/american-words.10",
      "/usr/share/dict/scowl/english-words.20", "/usr/share/dict/scowl/american-words.20"},
     TextEncoding::LATIN1, CodePage::CP437, {}, "",
     // Plurals, past tenses and -ing forms, with a doubled last consonant too (FORMATTING).
     {{"S", ""}, {"ES", ""}, {"IES", "Y"}, {"ED", ""}, {"ED", "E"}, {"IED", "Y"}, {"ING", ""}, {"ING", "E"},
      {"BBING", "B"}, {"DDING", "D"}, {"GGING", "G"}, {"LLING", "L"}, {"MMING", "M"}, {"NNING", "N"},
      {"PPING", "P"}, {"RRING", "R"}, {"TTING", "T"}, {"BBED", "B"}, {"DDED", "D"}, {"GGED", "G"},
      {"LLED", "L"}, {"MMED", "M"}, {"NNED", "N"}, {"PPED", "P"}, {"RRED", "R"}, {"TTED", "T"}}},
}};

}  // namespace

std::function<std::optional<std::string>(const std::string&)> VerbFormTest(
    const Language& language, CodePage page, std::function<bool(const std::string&)> inList) {
  auto bytes = [page](std::string_view utf8) {
    return ToCodePageWord(Decode(utf8, TextEncoding::UTF8).value_or(U""), page).word;
  };
  std::vector<std::string> tails;
  for (std::string_view ending : language.verbFormEndings) tails.push_back(bytes(ending));
  const std::string softG = bytes("GE"), cedilla = bytes("Ç");
  return [tails, infinitive = bytes(language.infinitive), softG, cedilla,
          inList](const std::string& word) -> std::optional<std::string> {
    if (infinitive.empty()) return std::nullopt;
    for (const std::string& tail : tails) {
      if (tail.empty() || word.size() <= tail.size() + 1) continue;
      if (word.compare(word.size() - tail.size(), tail.size(), tail) != 0) continue;
      const std::string stem = word.substr(0, word.size() - tail.size());
      std::vector<std::string> stems = {stem};
      if (stem.ends_with(softG)) stems.push_back(stem.substr(0, stem.size() - 1));
      if (!cedilla.empty() && stem.ends_with(cedilla)) stems.push_back(stem.substr(0, stem.size() - cedilla.size()) + "C");
      for (const std::string& s : stems) {
        if (inList(s + infinitive)) return s + infinitive;
      }
    }
    return std::nullopt;
  };
}

std::function<std::optional<std::string>(const std::string&)> BigWordFormTest(
    const Language& language, CodePage page, std::function<bool(const std::string&)> inList) {
  auto bytes = [page](std::string_view utf8) {
    return ToCodePageWord(Decode(utf8, TextEncoding::UTF8).value_or(U""), page).word;
  };
  struct Rule {
    std::string ending, replacement;
    bool dropGe;
  };
  std::vector<Rule> rules;
  for (const Language::FormRule& r : language.bigWordForms) rules.push_back({bytes(r.ending), bytes(r.replacement), r.dropGe});
  return [rules, inList](const std::string& word) -> std::optional<std::string> {
    for (const Rule& rule : rules) {
      if (word.size() <= rule.ending.size() + 2 || !word.ends_with(rule.ending)) continue;
      std::string stem = word.substr(0, word.size() - rule.ending.size());
      if (rule.dropGe) {
        const std::size_t ge = stem.find("GE");
        if (ge == std::string::npos) continue;
        stem.erase(ge, 2);
      }
      const std::string lemma = stem + rule.replacement;
      if (lemma != word && inList(lemma)) return lemma;
    }
    return std::nullopt;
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
