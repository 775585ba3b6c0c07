#include "lib/puzzlewords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/puzzlefile.h"

namespace tilehunt::puzzlewords {
namespace {

constexpr CodePage CP437 = CodePage::CP437;
constexpr CodePage CP850 = CodePage::CP850;

CodePageWord Convert(const std::string& utf8, CodePage page) {
  auto decoded = Decode(utf8, TextEncoding::UTF8);
  EXPECT_TRUE(decoded.has_value()) << utf8;
  return ToCodePageWord(decoded.value_or(U""), page);
}

// A word list's word in, the puzzle file's bytes (upper case, in the code page) or the named
// reason out.
TEST(CodePageWordTest, ListWordsBecomeUpperCaseCodePageBytesOrNameWhyNot) {
  struct Case {
    const char* word;
    CodePage page;
    std::string bytes;   // expected bytes, or empty
    const char* reason;  // expected part of the refusal, or empty
  };
  const Case cases[] = {
      {"haus", CP437, "HAUS", ""},
      {"Söhne", CP437, "S\x99HNE", ""},       // capitalised nouns are words like any other
      {"Äpfel", CP437, "\x8E" "PFEL", ""},
      {"straße", CP437, "STRA\xE1" "E", ""},   // sharp s has no capital and stays
      {"garçon", CP437, "GAR\x80ON", ""},
      {"niño", CP437, "NI\xA5O", ""},
      {"École", CP437, "\x90" "COLE", ""},
      {"åka", CP437, "\x8FKA", ""},
      {"tête", CP437, "", "code page 437 has \"ê\" but not its capital \"Ê\""},
      {"tête", CP850, "T\xD2TE", ""},
      {"città", CP437, "", "code page 437 has \"à\" but not its capital \"À\""},
      {"città", CP850, "CITT\xB7", ""},
      {"mamá", CP850, "MAM\xB5", ""},
      {"Àla", CP437, "", "code page 437 has no \"À\""},
      {"cœur", CP850, "", "code page 850 has no \"œ\""},
      {"l'eau", CP437, "", "\"'\" is not a letter"},
      {"grand-père", CP850, "", "\"-\" is not a letter"},
      {"πr", CP437, "", "\"π\" is not a letter"},  // the code page has it, but as a symbol
      {"x2", CP437, "", "\"2\" is not a letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.page == CP437 ? " in 437" : " in 850"));
    const CodePageWord got = Convert(c.word, c.page);
    EXPECT_EQ(got.word, c.bytes);
    if (*c.reason == '\0') {
      EXPECT_EQ(got.refusal, "");
    } else {
      EXPECT_NE(got.refusal.find(c.reason), std::string::npos) << got.refusal;
    }
  }
}

// Letters are counted after upper-casing by the game's rule: Ä and ä are one letter, Ä and A
// two, ß never an S.
TEST(CodePageWordTest, SmallWordsAreSpelledFromTheBigWordsUpperCaseLetters) {
  struct Case {
    const char* big;
    const char* small;
    bool fits;
  };
  const Case cases[] = {
      {"Äpfelbäume", "ÄÄL", true},  // two after upper-casing, one of each case
      {"Äpfelbäume", "ÄÄÄ", false},
      {"Äpfel", "Apfel", false},
      {"Straße", "Rast", true},
      {"Straße", "Rasse", false},
      {"Straße", "Raße", true},
      {"Söhne", "höne", true},
      {"Éléphant", "élan", true},
      {"Éléphant", "elan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.small) + " from " + c.big);
    EXPECT_EQ(SpelledFrom(Convert(c.small, CP437).word, Convert(c.big, CP437).word), c.fits);
  }
}

TEST(CodePageWordTest, FileBytesAreLettersOnlyWhereTheCodePageHasThem) {
  struct Case {
    unsigned char byte;
    bool in437, in850;
  };
  const Case cases[] = {
      {'A', true, true},    {0x8E, true, true},   {0xE1, true, true},  // Ä, ß
      {0x98, true, true},                                                 // ÿ
      {0xB7, false, true},  {0xD2, false, true},                          // box lines in 437; À, Ê
      {0xE0, false, true},                                                // α in 437, Ó in 850
      {0x85, false, true},  // à: 437 lacks its capital, which the game makes of it
      {0x9B, false, true},  // ¢ in 437, ø in 850
      {'-', false, false},  {0xC4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(IsCodePageLetter(c.byte, CP437), c.in437);
    EXPECT_EQ(IsCodePageLetter(c.byte, CP850), c.in850);
  }
  EXPECT_EQ(CodePageToUtf8("T\xD2TE", CP850), "TÊTE");
  EXPECT_EQ(CodePageToUtf8("T\xD2TE", CP437), "T╥TE");
}

TEST(DecodeTest, Utf8IsCheckedAndLatin1TakenByteForByte) {
  EXPECT_EQ(Decode("Söhne", TextEncoding::UTF8), std::u32string(U"Söhne"));
  EXPECT_EQ(Decode("S\xF6hne", TextEncoding::LATIN1), std::u32string(U"Söhne"));
  for (const char* bad : {"S\xF6hne", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "a\x80"}) {
    EXPECT_FALSE(Decode(bad, TextEncoding::UTF8).has_value()) << bad;
  }
  EXPECT_EQ(Utf8(U"Ä€😀"), "Ä€😀");
}

TEST(MakerRulesTest, TwinsVowelsAndFamilies) {
  struct Twins {
    const char* a;
    const char* b;
    bool twins;
  };
  const Twins twins[] = {
      {"HAUS", "HAUSE", true}, {"PORT", "PORTES", true}, {"CAT", "CATS", true}, {"ROSSO", "ROSSA", true},
      {"ROT", "TOR", false},   {"HAUS", "MAUS", false},  {"BAU", "BAUTEN", false}, {"BART", "BARN", false},
  };
  for (const Twins& t : twins) EXPECT_EQ(WordFormTwins(t.a, t.b, CP437), t.twins) << t.a << " " << t.b;

  EXPECT_TRUE(HasVowel("\x99L", CP437));  // ÖL
  EXPECT_FALSE(HasVowel("LKW", CP437));

  const std::vector<std::string> sorted = {"HAUS", "HAUSE", "HAUSES", "HAUSTIER", "HAUT", "TOR"};
  EXPECT_EQ(FamilySizes(sorted), (std::vector<std::size_t>{3, 1, 0, 0, 0, 0}));
}

// French verb forms of the simple past, the past subjunctive and the future stay out of the
// puzzles when the list has their verb; the present and the participles stay in.
TEST(MakerRulesTest, FrenchVerbFormsWhoseVerbIsInTheList) {
  const Language* french = FindLanguage("fr");
  ASSERT_NE(french, nullptr);
  const std::vector<std::string> verbs = {"FIER", "TRIER", "CITER", "NITRIFIER", "PORTER", "PR\x90" "FERER"};
  auto test = VerbFormTest(*french, CP437, [&](const std::string& w) {
    return std::find(verbs.begin(), verbs.end(), w) != verbs.end();
  });
  struct Case {
    const char* word;  // upper case, code page 437
    bool verbForm;
  };
  const Case cases[] = {
      {"FIA", true},       {"TRIA", true},   {"NITRIFIASSE", true}, {"PORTERAIENT", true},
      {"PR\x90" "F\x90" "RA", false},  // préféra: the stem's é differs from the infinitive's e
      {"CIT\x90", false},          // cité, a participle and a noun
      {"PORTE", false},    {"CELA", false},  // no CELER in the list
      {"ERA", false},
  };
  for (const Case& c : cases) EXPECT_EQ(test(c.word), c.verbForm) << c.word;
}

}  // namespace
}  // namespace tilehunt::puzzlewords
