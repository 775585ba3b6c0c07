/*
 * Reads the text of the member list into Member records and answers questions about them: whose
 * tag or port this is, whether an address may connect as a member, and how many nodes they have in
 * all. ParseMembers cuts the text into lines, has ParseMember read each, and then compares the
 * result with the members already accepted. A bad line becomes an error message and the other
 * lines still count. The lookups return pointers into the list they are given, or null, so that
 * list must outlive the result and stay unchanged meanwhile.
 */
#include "services/members.h"

#include <charconv>

#include "core/textcase.h"

namespace gatehouse {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
// Unsigned, so that bytes from 128 up are not taken for negative values and counted as control
// characters.
bool Control(unsigned char c) { return c < 32 || c == 127; }

// The words are views into line, not copies; ParseMember relies on that to cut out the board's
// name with its inner blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && Blank(line[at])) ++at;
    size_t start = at;
    while (at < line.size() && !Blank(line[at])) ++at;
    // False only when the line ends in blanks, so no empty word is returned.
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The whole text must be the number: "80x" fails because parsing stops before the end, and " 80"
// or "+80" do not parse. value may have changed even when the result is false.
bool Number(std::string_view text, int low, int high, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

std::optional<AddressPrefix> ParsePrefix(std::string_view text) {
  size_t slash = text.find('/');
  // Without a slash substr takes the whole text, and bits keeps the full width: a single address.
  std::optional<platform::NetAddress> address = platform::ParseNetAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  int width = address->v4 ? 32 : 128;
  int bits = width;
  if (slash != std::string_view::npos && !Number(text.substr(slash + 1), 0, width, bits)) return std::nullopt;
  return AddressPrefix{*address, address->v4 ? bits + 96 : bits};
}

bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCaseByte(static_cast<unsigned char>(a[i])) != UpperCaseByte(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// One line's member, or the reason it is none.
std::optional<Member> ParseMember(std::string_view line, std::string& why) {
  std::vector<std::string_view> words = Words(line);
  Member m;
  // Settings at the end of the line, after the board's name.
  while (words.size() > 4) {
    // Read from the end until a word is no setting, so "port=1" followed by another word of the
    // name stays part of the name. If a setting is repeated, the leftmost one holds, being read
    // last.
    std::string_view last = words.back();
    int port = 0;
    if (last.starts_with("port=")) {
      if (!Number(last.substr(5), 1, 65535, port)) return why = "port= needs a port number (1-65535)", std::nullopt;
      m.port = static_cast<uint16_t>(port);
    } else if (last.starts_with("charset=")) {
      m.charset = std::string(last.substr(8));
      if (m.charset != "cp437" && m.charset != "utf8" && m.charset != "auto")
        return why = "charset= is cp437, utf8 or auto", std::nullopt;
    } else {
      break;
    }
    words.pop_back();
  }
  // Tested after the settings are gone, so a line with a port= but no name is refused instead of
  // taking the setting as the name.
  if (words.size() < 5) return why = "needs a tag, from, nodes, minutes and the board's name", std::nullopt;
  if (!ValidBoardTag(words[0]))
    return why = "the tag is 1 to " + std::to_string(BOARD_TAG_LIMIT) + " letters and digits", std::nullopt;
  m.tag = std::string(words[0]);
  // words[1] is not empty, so an accepted member has at least one prefix. A comma at the very end
  // is let through.
  for (std::string_view rest = words[1]; !rest.empty();) {
    size_t comma = rest.find(',');
    std::optional<AddressPrefix> prefix = ParsePrefix(rest.substr(0, comma));
    if (!prefix) return why = "from is IPv4 or IPv6 addresses or prefixes, comma-separated", std::nullopt;
    m.from.push_back(*prefix);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (!Number(words[2], 1, MEMBER_NODES_LIMIT, m.nodes))
    return why = "nodes is a number from 1 to " + std::to_string(MEMBER_NODES_LIMIT), std::nullopt;
  if (!Number(words[3], 1, MEMBER_MINUTES_LIMIT, m.minutes))
    return why = "minutes is a number from 1 to " + std::to_string(MEMBER_MINUTES_LIMIT), std::nullopt;
  // The name as written, blanks between its words kept.
  const char* start = words[4].data();
  // Valid because the words all point into the same line; the settings were popped, so the last
  // word left ends the name.
  const char* end = words.back().data() + words.back().size();
  m.boardName.assign(start, end);
  // A tab parts words like a space does, but between two words of the name it is refused here.
  for (char c : m.boardName)
    if (Control(static_cast<unsigned char>(c))) return why = "the board's name holds a control character", std::nullopt;
  if (m.boardName.size() > BOARD_NAME_LIMIT)
    return why = "the board's name is longer than " + std::to_string(BOARD_NAME_LIMIT) + " characters", std::nullopt;
  return m;
}
}  // namespace

// Brackets and blanks are ruled out, which keeps the "[TAG]" form in BoardTagLength unambiguous.
bool ValidBoardTag(std::string_view tag) {
  if (tag.empty() || tag.size() > BOARD_TAG_LIMIT) return false;
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Returns how many characters the tag takes at the start of text: for tag ABC, 5 for "[abc] Joe",
// 3 for "ABC Joe" and 0 for no match. Nothing has to follow a bare tag, so "ABCDEF" matches ABC
// too.
size_t BoardTagLength(std::string_view text, std::string_view tag) {
  if (tag.empty()) return 0;
  if (text.size() >= tag.size() + 2 && text[0] == '[' && text[tag.size() + 1] == ']' &&
      SameTag(text.substr(1, tag.size()), tag))
    return tag.size() + 2;
  if (text.size() >= tag.size() && SameTag(text.substr(0, tag.size()), tag)) return tag.size();
  return 0;
}

MemberList ParseMembers(std::string_view text) {
  MemberList list;
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and comments are counted too, so the number in an error is the line's place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::string why;
    std::optional<Member> m = ParseMember(line, why);
    for (const Member& other : list.members) {
      // Stops for a line that did not parse, and also once a clash below has reset m. If tag and
      // port both clash, the port's message is the one kept.
      if (!m) break;
      if (SameTag(other.tag, m->tag)) why = "the tag " + m->tag + " is already a member's";
      if (m->port != 0 && other.port == m->port) why = "port " + std::to_string(m->port) + " is already " + other.tag + "'s";
      if (!why.empty()) m.reset();
    }
    if (m)
      list.members.push_back(std::move(*m));
    else
      list.errors.push_back("line " + std::to_string(number) + ": " + why);
  }
  return list;
}

// Members with a port are looked at only when tunnelled is true, those without only when it is
// false. The longest tag wins, since a short one can begin another: with AB and ABC listed,
// "ABCJoe" is ABC's, whatever their order.
const Member* MemberByTag(const MemberList& list, std::string_view text, bool tunnelled) {
  const Member* found = nullptr;
  size_t longest = 0;
  for (const Member& m : list.members) {
    if ((m.port != 0) != tunnelled) continue;
    if (BoardTagLength(text, m.tag) > 0 && m.tag.size() > longest) {
      found = &m;
      longest = m.tag.size();
    }
  }
  return found;
}

const Member* MemberByPort(const MemberList& list, uint16_t port) {
  // Port 0 stands for no port, so asking for 0 finds nobody.
  for (const Member& m : list.members)
    if (m.port != 0 && m.port == port) return &m;
  return nullptr;
}

bool MemberAllows(const Member& member, const platform::NetAddress& address) {
  for (const AddressPrefix& p : member.from) {
    int whole = p.bits / 8, rest = p.bits % 8;
    bool same = true;
    for (int i = 0; i < whole && same; ++i) same = p.address.bytes[i] == address.bytes[i];
    // With no bits left over the next byte is not read; for a full 128 bits it would lie past the
    // address.
    if (same && rest > 0) {
      unsigned mask = 0xffu << (8 - rest) & 0xffu;
      same = (p.address.bytes[whole] & mask) == (address.bytes[whole] & mask);
    }
    if (same) return true;
  }
  return false;
}

// Members with and without a port both count; an empty list gives 0.
int TotalNodes(const MemberList& list) {
  int total = 0;
  for (const Member& m : list.members) total += m.nodes;
  return total;
}

}  // namespace gatehouse
