#include "lib/puzzlewords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/puzzlefile.h"
#include "lib/wordsources.h"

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

TEST(MakerRulesTest, TwinsAndVowels) {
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
}

// French verb forms of the simple past, the past subjunctive and the future stay out of the
// puzzles when the list has their verb, -ger and -cer verbs too; the present and the
// participles stay in.
TEST(MakerRulesTest, FrenchVerbFormsWhoseVerbIsInTheList) {
  const Language* french = FindLanguage("fr");
  ASSERT_NE(french, nullptr);
  const std::vector<std::string> verbs = {"FIER", "TRIER", "CITER", "NITRIFIER", "PORTER", "PR\x90" "FERER",
                                          "LUGER", "PAGER", "PERCER", "MANGER"};
  auto test = VerbFormTest(*french, CP437, [&](const std::string& w) {
    return std::find(verbs.begin(), verbs.end(), w) != verbs.end();
  });
  struct Case {
    const char* word;  // upper case, code page 437
    const char* verb;  // the infinitive it is a form of, or empty
  };
  const Case cases[] = {
      {"FIA", "FIER"},     {"TRIA", "TRIER"},   {"NITRIFIASSE", "NITRIFIER"}, {"PORTERAIENT", "PORTER"},
      {"LUGEA", "LUGER"},  {"PAGEA", "PAGER"},  {"MANGEASSE", "MANGER"},     {"PER\x80" "A", "PERCER"},
      {"PR\x90" "F\x90" "RA", ""},  // préféra: the stem's é differs from the infinitive's e
      {"CIT\x90", ""},              // cité, a participle and a noun
      {"PORTE", ""},       {"CELA", ""},  // no CELER in the list
      {"ERA", ""},         {"MANGE", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(test(c.word).value_or(""), c.verb) << c.word;
}

// The maker's judgement of a word of the lists: words and ranks in, the puzzle word or the
// reason it is refused out.
TEST(WordSourcesTest, EachWordIsASmallOrBigWordOrRefusedForAReason) {
  WordSources sources;
  sources.page = CP437;
  for (const char* w : {"HAUS", "ROT", "T\x99" "NE", "MA\xE1", "EUR", "FICKE", "USB", "LKW", "RHEIN", "LUGEA",
                        "LUGER", "XIV", "SCHMETTERLING", "HAUSTIERHALTUNG", "SEHR", "MIX"}) {
    sources.lemmas.insert(w);
  }
  std::size_t rank = 0;
  for (const char* w : {"HAUS", "ROT", "T\x99" "NE", "MA\xE1", "EUR", "FICKE", "USB", "LKW", "RHEIN", "LUGEA", "XIV",
                        "SCHMETTERLING", "H\x8E" "USER", "MIX", "F\x88TE"}) {
    sources.ranks.emplace(w, ++rank);
  }
  std::string why;
  auto excluded = ParseExclusions("# abbreviations\nEur\nUSB\n\n# names\nrhein \n*fick*\n", CP437, why);
  ASSERT_TRUE(excluded) << why;
  sources.exclusions = *excluded;
  const Language* french = FindLanguage("fr");
  sources.verbFormOf = VerbFormTest(*french, CP437, [&](const std::string& w) { return sources.lemmas.count(w) != 0; });

  struct Case {
    const char* word;  // UTF-8, as a list has it
    WordUse use;
    const char* reason;  // part of the reason, or empty
  };
  const Case cases[] = {
      {"haus", WordUse::SMALL, ""},
      {"Töne", WordUse::SMALL, ""},
      {"Maß", WordUse::SMALL, ""},  // sharp s has no capital and stays
      {"Schmetterling", WordUse::BIG, ""},
      {"mix", WordUse::SMALL, ""},  // a word, though it reads as 1009
      {"Häuser", WordUse::NONE, "has 6 letters"},
      {"Haustierhaltung", WordUse::NONE, "not in the frequency list"},
      {"sehr", WordUse::NONE, "not in the frequency list"},
      {"Eur", WordUse::NONE, "is in the exclusion file"},         // an abbreviation with a vowel
      {"Rhein", WordUse::NONE, "is in the exclusion file"},       // a name
      {"ficke", WordUse::NONE, "a part the exclusion file leaves out"},  // a rude word
      {"usb", WordUse::NONE, "is in the exclusion file"},
      {"lkw", WordUse::NONE, "has no vowel"},
      {"xiv", WordUse::NONE, "Roman numeral"},
      {"lugea", WordUse::NONE, "a form of the verb LUGER"},
      {"fête", WordUse::NONE, "code page 437 has \"ê\" but not its capital \"Ê\""},
      {"dort", WordUse::NONE, "no headword of the thesaurus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const Judgement j = JudgeWord(Decode(c.word, TextEncoding::UTF8).value(), sources);
    EXPECT_EQ(j.use, c.use);
    if (*c.reason == '\0') {
      EXPECT_EQ(j.reason, "");
    } else {
      EXPECT_NE(j.reason.find(c.reason), std::string::npos) << j.reason;
    }
  }
}

// A big word that is a form of another lemma (plural, feminine, participle, definite form,
// present tense) stays out; the lemma itself stays in.
TEST(MakerRulesTest, BigWordsThatAreFormsOfAnotherLemma) {
  struct Case {
    const char* language;
    std::vector<const char*> lemmas;  // upper case UTF-8
    const char* word;
    const char* formOf;  // or empty
  };
  const Case cases[] = {
      {"de", {"VERÖFFENTLICHEN"}, "VERÖFFENTLICHT", "VERÖFFENTLICHEN"},
      {"de", {"AUSFÜHREN"}, "AUSGEFÜHRT", "AUSFÜHREN"},
      {"de", {"ANORDNEN"}, "ANGEORDNET", "ANORDNEN"},
      {"de", {"ABFAHREN"}, "ABGEFAHREN", "ABFAHREN"},
      {"de", {"FORDERUNG"}, "FORDERUNGEN", "FORDERUNG"},
      {"de", {"VERSCHIEDEN"}, "VERSCHIEDENE", "VERSCHIEDEN"},
      {"de", {"VERBRINGEN"}, "VERBRINGEN", ""},
      {"fr", {"SUFFISANT"}, "SUFFISANTE", "SUFFISANT"},
      {"fr", {"RÉSIDUEL"}, "RÉSIDUELLE", "RÉSIDUEL"},
      {"fr", {"INTERNATIONAL"}, "INTERNATIONAUX", "INTERNATIONAL"},
      {"fr", {"ENREGISTRER"}, "ENREGISTRÉ", "ENREGISTRER"},
      {"fr", {"CANDIDATURE"}, "CANDIDATURE", ""},
      {"it", {"AVVELENARE"}, "AVVELENATO", "AVVELENARE"},
      {"sv", {"UPPSKATTA"}, "UPPSKATTAR", "UPPSKATTA"},
      {"sv", {"TUNNELBANA"}, "TUNNELBANAN", "TUNNELBANA"},
      {"sv", {"KOMPLICERA"}, "KOMPLICERAT", "KOMPLICERA"},
      {"en", {"FORMAT"}, "FORMATTING", "FORMAT"},
      {"en", {"EMPHASIZE"}, "EMPHASIZED", "EMPHASIZE"},
      {"en", {"DIFFICULTY"}, "DIFFICULTIES", "DIFFICULTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.word);
    const Language* language = FindLanguage(c.language);
    ASSERT_NE(language, nullptr);
    std::vector<std::string> lemmas;
    for (const char* w : c.lemmas) lemmas.push_back(Convert(w, language->page).word);
    auto test = BigWordFormTest(*language, language->page, [&](const std::string& w) {
      return std::find(lemmas.begin(), lemmas.end(), w) != lemmas.end();
    });
    const std::string expected = *c.formOf ? Convert(c.formOf, language->page).word : "";
    EXPECT_EQ(test(Convert(c.word, language->page).word).value_or(""), expected);
  }
}

// The Hunspell dictionary's adjectives by their flag: German strong participles.
TEST(WordSourcesTest, DictionaryWordsWithAFlag) {
  const std::string dic = "4\nverschoben/AWX\nverbringen/BDI\nabgenommen/A\nschön/AC\n";
  EXPECT_EQ(DictionaryWordsWithFlag(dic, 'A', U"en"), (std::vector<std::u32string>{U"verschoben", U"abgenommen"}));
}

// Debian's thesauri: the headwords, in the encoding the first line names; meanings skipped.
TEST(WordSourcesTest, ThesaurusHeadwordsAndListLines) {
  std::string why;
  auto heads = ThesaurusHeadwords("ISO8859-1\nh\xF6g|2\n(adj)|stor\n(adj)|lång\n|1\n-|x\nl\xE5ng|1\n(adj)|h\xF6g\n", why);
  ASSERT_TRUE(heads) << why;
  EXPECT_EQ(*heads, (std::vector<std::u32string>{U"hög", U"lång"}));
  for (const char* bad : {"", "KOI8-R\nx|0\n", "UTF-8\nhaus\n", "UTF-8\nhaus|x\n"}) {
    EXPECT_FALSE(ThesaurusHeadwords(bad, why)) << bad;
  }
  auto lines = ListLines("Ich\r\n\nHaus\n", TextEncoding::UTF8, why);
  ASSERT_TRUE(lines) << why;
  EXPECT_EQ(*lines, (std::vector<std::u32string>{U"Ich", U"Haus"}));
  EXPECT_FALSE(ListLines("S\xF6hne\n", TextEncoding::UTF8, why));
  EXPECT_FALSE(ParseExclusions("two words\n", CP437, why));
  EXPECT_NE(why.find("line 1"), std::string::npos) << why;
}

}  // namespace
}  // namespace tilehunt::puzzlewords
