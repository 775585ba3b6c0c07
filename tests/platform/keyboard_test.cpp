#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"

namespace gatehouse::platform {
namespace {

using Keys = std::vector<std::string>;

// The argument is the PC scan code in decimal: the tables pair ESC [ A with 72 and F1 with 59.
std::string Ext(unsigned char scan) { return ExtendedKey(scan); }

// Feeds the chunks one after another, taking every whole key after each; `more` says the
// next chunk is already on its way when a chunk ends.
Keys Decode(const std::vector<std::string>& chunks, bool more) {
  // One decoder serves all chunks: a sequence cut between two of them is joined only because its
  // first part stays inside.
  KeyDecoder decoder;
  Keys keys;
  for (size_t i = 0; i < chunks.size(); ++i) {
    decoder.Feed(chunks[i]);
    // The last chunk counts as final even when `more` is true, since nothing follows it. With the
    // chunks ESC and "[A" and `more` set, the first call gets true and holds the ESC back, the
    // second gets false and yields cursor up.
    bool moreComing = more && i + 1 < chunks.size();
    // An empty string means that no whole key is ready, so the loop takes everything complete
    // before the next chunk goes in.
    for (std::string k = decoder.Next(moreComing); !k.empty(); k = decoder.Next(moreComing)) keys.push_back(k);
  }
  return keys;
}

// `expected` is the list of keys over all chunks together; it does not show after which chunk a
// key came out.
struct Case {
  const char* name;
  std::vector<std::string> chunks;
  bool more;
  Keys expected;
};

TEST(KeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  // A separate string keeps a following letter out of the hex escape: written in one literal, the
  // "a" of the ALT-A row would be read as a further hex digit.
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"printable", {"aZ 9~"}, false, {"a", "Z", " ", "9", "~"}},
      {"enter forms", {"\r\n\r\n\r"}, false, {"\r", "\r", "\r"}},
      {"lone LF is enter", {"\n\n"}, false, {"\r", "\r"}},
      {"CR LF split", {"\r", "\n", "x"}, false, {"\r", "x"}},
      {"CR then text then LF", {"\rx\n"}, false, {"\r", "x", "\r"}},
      {"backspace forms", {"\b\x7f"}, false, {"\b", "\b"}},
      {"csi cursor keys", {esc + "[A" + esc + "[B" + esc + "[C" + esc + "[D" + esc + "[H"}, false,
       {Ext(72), Ext(80), Ext(77), Ext(75), Ext(71)}},
      {"ss3 keys", {esc + "OA" + esc + "OB" + esc + "OC" + esc + "OD" + esc + "OH" + esc + "OP" + esc + "OS"}, false,
       {Ext(72), Ext(80), Ext(77), Ext(75), Ext(71), Ext(59), Ext(62)}},
      {"home by number", {esc + "[1~" + esc + "[7~"}, false, {Ext(71), Ext(71)}},
      {"vt220 function keys",
       {esc + "[11~" + esc + "[15~" + esc + "[17~" + esc + "[19~" + esc + "[20~" + esc + "[21~"}, false,
       {Ext(59), Ext(63), Ext(64), Ext(66), Ext(67), Ext(68)}},
      {"linux console F1-F5", {esc + "[[A" + esc + "[[E"}, false, {Ext(59), Ext(63)}},
      {"alt letters by the PC's table", {esc + "x" + esc + "N" + esc + "q" + esc + "m" + esc + "a"}, false,
       {Ext(45), Ext(49), Ext(16), Ext(50), Ext(30)}},
      {"unknown sequences dropped whole",
       {esc + "[1;5A" + "a" + esc + "[200~" + "b" + esc + "[16~" + esc + "Ox" + esc + "[[Z" + "c"}, false,
       {"a", "b", "c"}},
      {"alt with a non-letter dropped", {esc + "1" + "k"}, false, {"k"}},
      {"lone ESC at the end is the ESC key", {"a" + esc}, false, {"a", esc}},
      {"ESC before ENTER is the ESC key", {esc + "\r"}, false, {esc, "\r"}},
      {"ESC ESC is two keys", {esc + esc}, false, {esc, esc}},
      {"ESC O at the end is ALT-O", {esc + "O"}, false, {Ext(24)}},
      {"ESC split from its sequence with more coming", {esc, "[A"}, true, {Ext(72)}},
      {"ESC O split with more coming", {esc + "O", "B"}, true, {Ext(80)}},
      {"ESC at the end of a pause is the key", {esc, "[A"}, false, {esc, "[", "A"}},
      {"unfinished CSI waits across chunks", {esc + "[", "1", "5", "~"}, false, {Ext(63)}},
      {"broken CSI loses only its front", {esc + "[1" + "\r"}, false, {"\r"}},
      {"overlong sequence swallowed", {esc + "[" + std::string(40, '1') + "~z"}, false, {"z"}},
      {"NUL passes a PC key through", {std::string("\0D", 2) + "y"}, false, {Ext(68), "y"}},
      {"NUL split from its scan code", {std::string(1, '\0'), "H"}, false, {Ext(72)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.chunks, c.more), c.expected) << c.name;
}

// However a burst of bytes is cut in two, the keys are the same when the rest is known to
// be coming.
TEST(KeyDecoder, SplitAnywhereGivesTheSameKeys) {
  // Holds a CR LF pair, CSI, SS3, Linux console and ALT sequences, an unknown sequence and an ESC
  // before ENTER, so the cuts fall inside each of these.
  const std::string input = "\r\nab\x1b[A\x1bOQ\x1b[21~\x1b[[C\x1bx\x1b[9;9Zq\x7f\x1b\r";
  const Keys whole = Decode({input}, false);
  // Pins the uncut result first, or the loop could pass by comparing equally wrong lists. ESC [ 9
  // ; 9 Z yields nothing, so q directly follows ALT-X (45).
  ASSERT_EQ(whole, (Keys{"\r", "a", "b", Ext(72), Ext(60), Ext(68), Ext(61), Ext(45), "q", "\b", "\x1b", "\r"}));
  // Cuts run from 1 to size - 1, so neither half is empty. `more` has to be true: without it a cut
  // right after an ESC would yield the ESC key.
  for (size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(Decode({input.substr(0, cut), input.substr(cut)}, true), whole) << "cut at " << cut;
}

// In the first row the menu is left out, two blank lines above the closing text. In the second a
// single blank line stays inside the block, and column 27 becomes 26 leading spaces.
TEST(LastLinesShown, KeepsTheClosingBlockAboveTheCursor) {
  struct {
    const char* name;
    std::string written;
    std::string expected;
  } cases[] = {
      {"after the menu",
       "\x1b[6;20HMain Menu\x1b[19;27HPlease Make Your Selection? Q\r\n\r\n\r\nReturning you to DOS\r\n",
       "Returning you to DOS\n"},
      {"farewell a line apart, pictures in UTF-8",
       "\x1b[4;27HThanks for playing\r\n\r\n\xc4\xc4 bye \x18\r\n\r\n", "                          Thanks for playing\n\n\u2500\u2500 bye \u2191\n"},
      {"a blank screen", "", ""},
  };
  for (const auto& c : cases) {
    TextScreen s;
    s.Write(c.written);
    EXPECT_EQ(LastLinesShown(s), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace gatehouse::platform

namespace gatehouse::platform {
namespace {

// Feeds each chunk byte by byte; the keys that come out, in order.
std::string CallerKeys(const std::vector<std::string>& chunks, CallerText text) {
  CallerKeyDecoder decoder;
  std::string keys;
  // Take returns 0 while no key is complete, so a key is added at its last byte. The decoder is
  // not told where a chunk ends; the chunks only mark where reads would.
  for (const std::string& chunk : chunks)
    for (char c : chunk)
      if (unsigned char k = decoder.Take(static_cast<unsigned char>(c), text)) keys += static_cast<char>(k);
  return keys;
}

// CallerText decides how bytes above 127 are read. CP437 takes them singly, so 94 hex stays as
// sent. UTF8 wants whole sequences: C3 B6 becomes 94, a lone 94 is dropped. EITHER takes both, so
// C3 BC and a lone 81 give the same letter. A lone ESC yields no key here, and the letter after it
// stays a letter instead of becoming an ALT key.
TEST(CallerKeyDecoder, TakesCharactersBackspaceAndEnterAndDropsSequencesWhole) {
  const std::string esc = "\x1b";
  struct {
    const char* name;
    std::vector<std::string> chunks;
    CallerText text;
    std::string keys;
  } cases[] = {
      {"printable and ENTER", {"ab ~\r"}, CallerText::CP437, "ab ~\r"},
      {"BS and DEL are both Backspace", {"a\b\x7f"}, CallerText::CP437, "a\b\b"},
      {"other controls dropped", {std::string("\x01\t\n\x13\0z", 6)}, CallerText::CP437, "z"},
      {"F1 Delete Home End PgUp F5 Up typed into an answer",
       {esc + "OP" + esc + "[3~" + esc + "[1~" + esc + "[4~" + esc + "[5~" + esc + "[15~" + esc + "[A" + "x"},
       CallerText::CP437, "x"},
      {"modified keys and SS3 with parameters", {esc + "[1;5A" + esc + "O5B" + esc + "[200~k"}, CallerText::CP437, "k"},
      {"linux console F1-F5", {esc + "[[A" + esc + "[[E" + "y"}, CallerText::CP437, "y"},
      {"split across reads", {"a" + esc, "[", "1", "5", "~b"}, CallerText::CP437, "ab"},
      {"lone ESC dropped, the next key kept", {esc + "q" + esc + "\r"}, CallerText::CP437, "q\r"},
      {"ESC ESC [ A", {esc + esc + "[A" + "c"}, CallerText::CP437, "c"},
      {"a broken sequence loses only its front", {esc + "[1\r"}, CallerText::CP437, "\r"},
      {"a long sequence costs nothing", {esc + "[" + std::string(5000, '9') + "~d"}, CallerText::CP437, "d"},
      {"code-page letters as sent", {"s\x94hne \x8e\xe1\x81\xa4"}, CallerText::CP437, "s\x94hne \x8e\xe1\x81\xa4"},
      {"code-page bytes that are not shared letters dropped", {"\x9b\xb0\xc4\xff" "e"}, CallerText::CP437, "e"},
      {"UTF-8 letters become code-page letters", {"s\xc3\xb6hne \xc3\x84\xc3\x9f\xc3\xb1"}, CallerText::UTF8,
       "s\x94hne \x8e\xe1\xa4"},
      {"UTF-8 split across reads", {"\xc3", "\xb6", "\xe2\x82", "\xac" "x"}, CallerText::UTF8, "\x94x"},
      {"UTF-8 characters the code page lacks dropped", {"\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xb8z"}, CallerText::UTF8,
       "z"},
      {"a broken UTF-8 sequence drops only itself", {"\xc3z\xb6\xe0\x80\x81y"}, CallerText::UTF8, "zy"},
      {"a code-page letter from a UTF-8 caller dropped", {"\x94w"}, CallerText::UTF8, "w"},
      {"either: whole UTF-8 sequences and lone code-page letters", {"\xc3\xbc\x81\xc3\x84"}, CallerText::EITHER,
       "\x81\x81\x8e"},
  };
  for (const auto& c : cases) EXPECT_EQ(CallerKeys(c.chunks, c.text), c.keys) << c.name;
}

// With the door in code page 850 the caller's terminal speaks 850: its capitals that are box
// pieces in 437 (Ê, À) and its letters that 437 lacks (ø) are letters.
TEST(CallerKeyDecoder, TakesTheLettersOfTheDoorsCodePage) {
  struct {
    CodePage page;
    std::string sent;
    CallerText text;
    std::string keys;
  } cases[] = {
      {CodePage::CP850, "\xd2\xb7\x9b\xc4" "e", CallerText::CP437, "\xd2\xb7\x9b" "e"},
      {CodePage::CP850, "\xc3\x8a\xc3\xb8\xc3\xaa", CallerText::UTF8, "\xd2\x9b\x88"},
      {CodePage::CP437, "\xd2\xb7\x88" "e", CallerText::CP437, "\x88" "e"},
      {CodePage::CP437, "\xc3\x8a\xc3\xaa", CallerText::UTF8, "\x88"},
  };
  for (const auto& c : cases) {
    SetTextCodePage(c.page);
    EXPECT_EQ(CallerKeys({c.sent}, c.text), c.keys) << c.sent;
  }
  SetTextCodePage(CodePage::CP437);
}

}  // namespace
}  // namespace gatehouse::platform
