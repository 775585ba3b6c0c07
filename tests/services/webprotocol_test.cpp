/*
 * Feeds raw bytes to the HTTP and WebSocket parsing, and compares what the server side would send
 * or serve with exact expected values. The two parsers report their outcome as a result code and
 * fill in a request or frame plus a count of the bytes used; the tables look at those outputs only
 * when the result is COMPLETE. Client frames are built by a local helper, because a client must
 * mask what it sends. The page test writes its own temporary directory and loads it before asking
 * for the HTML or any asset. No state passes from one test to another.
 */
#include "services/webprotocol.h"

#include <gtest/gtest.h>

#include "services/webpage.h"
#include "tempdir.h"

namespace gatehouse::web {
namespace {

TEST(WebRequest, HeadsAsBrowsersSendThemAndWhatIsRefused) {
  struct Case {
    std::string bytes;
    HeadResult result;
    std::string path, query;
  };
  // A head without its closing blank line is INCOMPLETE while it is short, but BAD once it
  // outgrows REQUEST_HEAD_LIMIT, so a caller that never ends its head cannot make the buffer grow
  // for good. The literal after \x01 is split because the b would otherwise be read as another hex
  // digit of the escape.
  const Case cases[] = {
      {"GET /?name=Ann%20B&x=1 HTTP/1.1\r\nHost: a:8\r\nUpgrade: websocket\r\n\r\n", HeadResult::COMPLETE, "/",
       "name=Ann%20B&x=1"},
      {"HEAD /tilehunt.1234567890.js HTTP/1.0\r\n\r\n", HeadResult::COMPLETE, "/tilehunt.1234567890.js", ""},
      {"GET / HTTP/1.1\r\nHost: a", HeadResult::INCOMPLETE, "", ""},
      {"GET / HTTP/1.1\r\n" + std::string(REQUEST_HEAD_LIMIT, 'x'), HeadResult::BAD, "", ""},
      {"GET  / HTTP/1.1\r\n\r\n", HeadResult::BAD, "", ""},               // two blanks
      {"GET http://elsewhere/ HTTP/1.1\r\n\r\n", HeadResult::BAD, "", ""},  // not a path
      {"GET / HTTP/2\r\n\r\n", HeadResult::BAD, "", ""},
      {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", HeadResult::BAD, "", ""},
      {"GET / HTTP/1.1\r\nX: a\x01" "b\r\n\r\n", HeadResult::BAD, "", ""},  // a control byte in a value
      {"GET /\x7f HTTP/1.1\r\n\r\n", HeadResult::BAD, "", ""},
  };
  for (const Case& c : cases) {
    Request request;
    size_t used = 0;
    EXPECT_EQ(ParseRequestHead(c.bytes, request, used), c.result) << c.bytes.substr(0, 60);
    if (c.result != HeadResult::COMPLETE) continue;
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.query, c.query);
    // Nothing follows the blank line in the complete cases, so the whole input must be consumed.
    EXPECT_EQ(used, c.bytes.size());
  }
}

TEST(WebRequest, HeadersKeepAliveAndTheUpgrade) {
  Request request;
  size_t used = 0;
  // The trailing "next" stands for bytes that arrived together with the head: used must stop right
  // after the blank line so that they are left for the next reader. Header names and the
  // Connection token are sent in other letter case than they are looked up in.
  std::string head =
      "GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, Upgrade\r\nUPGRADE: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\nnext";
  ASSERT_EQ(ParseRequestHead(head, request, used), HeadResult::COMPLETE);
  EXPECT_EQ(head.substr(used), "next");
  EXPECT_EQ(request.Header("upgrade"), "websocket");
  EXPECT_TRUE(request.HeaderHasToken("connection", "upgrade"));
  EXPECT_TRUE(request.KeepAlive());
  EXPECT_EQ(UpgradeProblem(request), "");
  // The example of the protocol's definition.
  EXPECT_EQ(AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");

  // Relies on the headers being kept in order of arrival: Host is 0, Connection 1, UPGRADE 2, the
  // version 3 and the key 4.
  request.headers.erase(request.headers.begin() + 4);  // the key
  EXPECT_NE(UpgradeProblem(request), "");
}

TEST(WebOrigin, OnlyThePagesOwnHostOrAConfiguredOne) {
  struct Case {
    const char* origin;
    const char* host;
    std::vector<std::string> allowed;
    bool ok;
  };
  // An allowed entry may be a bare host or carry a scheme and port. A port in the entry has to
  // match, so bbs.example:443 does not admit port 8443, and the host must match to its end, so
  // bbs.example.evil is refused.
  const Case cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", {}, true},
      {"", "127.0.0.1:8080", {}, true},  // a program, not a page
      {"http://evil.example", "127.0.0.1:8080", {}, false},
      {"http://127.0.0.1:9090", "127.0.0.1:8080", {}, false},  // another port is another site
      {"https://bbs.example", "127.0.0.1:8080", {"bbs.example"}, true},
      {"https://BBS.example:8443", "127.0.0.1:8080", {"https://bbs.example:8443"}, true},
      {"https://bbs.example:8443", "127.0.0.1:8080", {"bbs.example:443"}, false},
      {"https://bbs.example.evil", "127.0.0.1:8080", {"bbs.example"}, false},
      {"null", "127.0.0.1:8080", {}, false},
      {"http://[::1]:8080", "[::1]:8080", {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginAllowed(c.origin, c.host, c.allowed), c.ok) << c.origin;
}

// Builds a client frame: first byte, length, four mask bytes, then each payload byte XORed with
// mask[i % 4]. A given length is copied as it stands, so it must include the mask bit 0x80 itself
// and may disagree with the payload.
std::string Masked(uint8_t first, std::string_view payload, std::string_view length = "") {
  std::string frame(1, static_cast<char>(first));
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  // Holds only for payloads up to 125 bytes, as 126 and 127 announce a longer length field. Five
  // bytes give 0x85.
  if (length.empty()) frame += static_cast<char>(0x80 | payload.size());
  else frame += length;
  frame.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return frame;
}

TEST(WebFrames, ClientFramesAreUnmaskedAndBounded) {
  struct Case {
    std::string bytes;
    FrameResult result;
    Opcode opcode;
    std::string payload;
  };
  // In \xfe\x01\x2c the first byte is 0x80 | 126 and the next two hold 0x012c, which is 300. The
  // frame cut to 5 bytes ends inside its mask. The two TOO_LARGE frames announce 65537 and the
  // largest 64-bit number with no payload behind them, so they must be refused on the length
  // alone, without a sum that could wrap round.
  const Case cases[] = {
      {Masked(0x81, "rain\r"), FrameResult::COMPLETE, Opcode::TEXT, "rain\r"},
      {Masked(0x82, std::string(300, 'k'), std::string("\xfe\x01\x2c", 3)), FrameResult::COMPLETE, Opcode::BINARY,
       std::string(300, 'k')},
      {Masked(0x89, "hb"), FrameResult::COMPLETE, Opcode::PING, "hb"},
      {Masked(0x88, "\x03\xe8"), FrameResult::COMPLETE, Opcode::CLOSE, "\x03\xe8"},
      {Masked(0x81, "rain").substr(0, 5), FrameResult::INCOMPLETE, Opcode::TEXT, ""},
      {"\x81\x04rain", FrameResult::BAD, Opcode::TEXT, ""},  // not masked
      {Masked(0xc1, "x"), FrameResult::BAD, Opcode::TEXT, ""},  // an extension bit
      {Masked(0x83, "x"), FrameResult::BAD, Opcode::TEXT, ""},  // no such opcode
      {Masked(0x09, "x"), FrameResult::BAD, Opcode::TEXT, ""},  // a control frame in pieces
      {Masked(0x82, "", std::string("\xff\x00\x00\x00\x00\x00\x01\x00\x01", 9)), FrameResult::TOO_LARGE,
       Opcode::BINARY, ""},
      {Masked(0x82, "", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff", 9)), FrameResult::TOO_LARGE,
       Opcode::BINARY, ""},
  };
  for (const Case& c : cases) {
    Frame frame;
    size_t used = 0;
    EXPECT_EQ(ParseClientFrame(c.bytes, frame, used), c.result) << c.payload;
    if (c.result != FrameResult::COMPLETE) continue;
    EXPECT_EQ(frame.opcode, c.opcode);
    EXPECT_EQ(frame.payload, c.payload);
    EXPECT_EQ(used, c.bytes.size());
  }
}

TEST(WebFrames, ServerFramesCarryTheirLength) {
  // Sizes on both sides of each change of length format: one byte up to 125, two more up to 65535,
  // eight more beyond. Server frames have no mask, so the header is not four bytes longer.
  for (size_t size : {0u, 125u, 126u, 65535u, 65536u}) {
    std::string frame = ServerFrame(Opcode::BINARY, std::string(size, 'x'));
    size_t header = size < 126 ? 2 : size <= 65535 ? 4 : 10;
    ASSERT_EQ(frame.size(), header + size);
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x82);
  }
  // The length 5 is the two-byte code, 0x03e8 for 1000, plus the three letters of the reason.
  EXPECT_EQ(CloseFrame(1000, "bye"), std::string("\x88\x05\x03\xe8" "bye", 7));
}

TEST(WebPage, ServesThePageAndOnlyTheFilesItNames) {
  testing::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) { dir.Write(name, text); };
  std::string script(4000, ';');
  write("index.html",
        "<link href=\"style.css\"><script src=\"game.js\"></script><a href=\"../secret\">x</a>"
        "<img src=\"missing.png\"><a href=\"https://elsewhere/\">y</a>");
  write("style.css", "body{}");
  write("game.js", script);
  write("other.js", "not named");

  Page page;
  ASSERT_EQ(page.Load(dir.Path()), "");
  std::string css = HashedName("style.css", "body{}");
  std::string js = HashedName("game.js", script);
  // The name carries the first ten hex digits of the content's hash, so changed content gets a new
  // address; that is why the asset can be marked immutable while "/" cannot.
  EXPECT_EQ(js, "game." + Sha1Hex(script).substr(0, 10) + ".js");
  EXPECT_EQ(page.Html(), "<link href=\"" + css + "\"><script src=\"" + js +
                             "\"></script><a href=\"../secret\">x</a><img src=\"missing.png\">"
                             "<a href=\"https://elsewhere/\">y</a>");
  const Asset* served = page.Find("/" + js);
  ASSERT_NE(served, nullptr);
  EXPECT_TRUE(served->immutable);
  EXPECT_EQ(served->plain, script);
  EXPECT_FALSE(served->gzip.empty());
  EXPECT_EQ(served->type, "text/javascript; charset=utf-8");
  ASSERT_NE(page.Find("/index.html"), nullptr);
  EXPECT_FALSE(page.Find("/")->immutable);
  // Named files answer only under their hashed names, and other.js stays unreachable although it
  // lies in the directory.
  for (const char* path : {"/game.js", "/other.js", "/style.css", "/../secret", "/missing.png", "/node_modules/"})
    EXPECT_EQ(page.Find(path), nullptr) << path;

  testing::TempDir empty;
  EXPECT_NE(Page().Load(empty.Path()), "");
}

}  // namespace
}  // namespace gatehouse::web
