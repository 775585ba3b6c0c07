#include "services/leaguefile.h"

#include <charconv>

namespace gatehouse {

namespace {

constexpr std::string_view SCORES_HEADER = "TILEHUNT LEAGUE SCORES 1";
constexpr std::string_view STANDING_HEADER = "TILEHUNT LEAGUE STANDING 1";
constexpr std::string_view SIGNATURE_KEY = "signature: ";
constexpr size_t SIGNATURE_HEX_DIGITS = 128;
constexpr int64_t SEQUENCE_LIMIT = 999'999'999'999LL;

// A number of 1 to digits decimal digits, no sign, no leading zero.
template <typename T>
std::optional<T> Number(std::string_view text, size_t digits, T low, T high) {
  if (text.empty() || text.size() > digits || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The lines of a body, each taken off the front as it is read.
class Lines {
 public:
  explicit Lines(std::string_view body) : rest_(body) {}

  // The next line's text after "key: " (or the whole line when key is empty); nullopt and
  // the reason when the line is missing, too long or has another key.
  std::optional<std::string_view> Take(std::string_view key, std::string& reason) {
    std::string_view line;
    if (!Next(line, reason)) return std::nullopt;
    if (key.empty()) return line;
    if (!line.starts_with(key) || line.substr(key.size(), 2) != ": ") {
      reason = "line " + std::to_string(number_) + ": \"" + std::string(key) + ":\" expected";
      return std::nullopt;
    }
    return line.substr(key.size() + 2);
  }
  // Whether the next line starts with "key: ", without taking it.
  bool NextIs(std::string_view key) const {
    return rest_.starts_with(key) && rest_.substr(key.size(), 2) == ": ";
  }
  bool AtEnd() const { return rest_.empty(); }
  int number() const { return number_; }
  std::string Fault(std::string_view what) const { return "line " + std::to_string(number_) + ": " + std::string(what); }

 private:
  bool Next(std::string_view& line, std::string& reason) {
    size_t end = rest_.find('\n');
    ++number_;
    if (end == std::string_view::npos) {
      reason = rest_.empty() ? "cut short before line " + std::to_string(number_) : Fault("no line end (cut short)");
      return false;
    }
    if (end > LEAGUE_LINE_LIMIT) {
      reason = Fault("longer than " + std::to_string(LEAGUE_LINE_LIMIT) + " bytes");
      return false;
    }
    line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    for (char c : line) {
      auto b = static_cast<unsigned char>(c);
      if (b < 32 || b == 127) {
        reason = Fault("a control byte");
        return false;
      }
    }
    return true;
  }

  std::string_view rest_;
  int number_ = 0;
};

// Splits "first rest" at the first blank.
bool SplitWord(std::string_view text, std::string_view& first, std::string_view& rest) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return false;
  first = text.substr(0, blank);
  rest = text.substr(blank + 1);
  return true;
}

bool ValidMade(std::string_view text) {
  if (text.size() != 16 || text[10] != ' ' || text[13] != ':' || !ValidLeagueDate(text.substr(0, 10))) return false;
  for (size_t i : {11, 12, 14, 15})
    if (text[i] < '0' || text[i] > '9') return false;
  int hour = (text[11] - '0') * 10 + (text[12] - '0');
  int minute = (text[14] - '0') * 10 + (text[15] - '0');
  return hour <= 23 && minute <= 59;
}

bool ValidPeriod(std::string_view text) {
  if (text == "all") return true;
  return text.size() == 7 && ValidLeagueDate(std::string(text) + "-01");
}

std::optional<std::string> NameField(Lines& lines, std::string_view key, std::string& reason) {
  auto value = lines.Take(key, reason);
  if (!value) return std::nullopt;
  if (!ValidLeagueName(*value)) {
    reason = lines.Fault("not a name: " + std::string(key));
    return std::nullopt;
  }
  return std::string(*value);
}

std::optional<FtnAddress> AddressField(Lines& lines, std::string_view key, std::string& reason) {
  auto value = lines.Take(key, reason);
  if (!value) return std::nullopt;
  auto address = ParseFtnAddress(*value);
  if (!address) reason = lines.Fault("not an address: " + std::string(key));
  return address;
}

std::optional<int64_t> SequenceField(Lines& lines, std::string& reason) {
  auto value = lines.Take("sequence", reason);
  if (!value) return std::nullopt;
  auto sequence = Number<int64_t>(*value, 12, 1, SEQUENCE_LIMIT);
  if (!sequence) reason = lines.Fault("not a sequence number");
  return sequence;
}

std::optional<std::string> MadeField(Lines& lines, std::string& reason) {
  auto value = lines.Take("made", reason);
  if (!value) return std::nullopt;
  if (!ValidMade(*value)) {
    reason = lines.Fault("not a date and time");
    return std::nullopt;
  }
  return std::string(*value);
}

bool Header(Lines& lines, std::string_view header, std::string& reason) {
  auto first = lines.Take({}, reason);
  if (!first) return false;
  if (*first != header) {
    reason = "not a league file of this kind (" + std::string(header) + " expected)";
    return false;
  }
  return true;
}

bool End(Lines& lines, std::string& reason) {
  auto last = lines.Take({}, reason);
  if (!last) return false;
  if (*last != "end") {
    reason = lines.Fault("\"end\" expected");
    return false;
  }
  if (!lines.AtEnd()) {
    reason = lines.Fault("bytes after the end");
    return false;
  }
  return true;
}

// The header and the fields every file starts with; a score file names its board after the
// sender's address (board not null).
struct Head {
  std::string league, board, made;
  FtnAddress from;
  int64_t sequence = 0;
};

std::optional<Head> HeadFields(Lines& lines, std::string_view header, bool withBoard, std::string& reason) {
  if (!Header(lines, header, reason)) return std::nullopt;
  auto league = NameField(lines, "league", reason);
  if (!league) return std::nullopt;
  auto from = AddressField(lines, "from", reason);
  if (!from) return std::nullopt;
  std::optional<std::string> board = "";
  if (withBoard && !(board = NameField(lines, "board", reason))) return std::nullopt;
  auto sequence = SequenceField(lines, reason);
  if (!sequence) return std::nullopt;
  auto made = MadeField(lines, reason);
  if (!made) return std::nullopt;
  return Head{*league, *board, *made, *from, *sequence};
}

std::optional<int32_t> Score(std::string_view text) { return Number<int32_t>(text, 10, 1, INT32_MAX); }

std::string Line(std::string_view key, std::string_view value) {
  std::string line(key);
  line += ": ";
  line += value;
  line += '\n';
  return line;
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  size_t dot = text.find('.', slash);
  auto zone = Number<int>(text.substr(0, colon), 5, 1, 32767);
  auto net = Number<int>(text.substr(colon + 1, slash - colon - 1), 5, 0, 32767);
  auto node = Number<int>(text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1),
                          5, 0, 32767);
  std::optional<int> point = 0;
  if (dot != std::string_view::npos) point = Number<int>(text.substr(dot + 1), 5, 0, 32767);
  if (!zone || !net || !node || !point) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

std::string FtnAddressText(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

bool ValidLeagueDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int year = std::stoi(std::string(text.substr(0, 4)));
  int month = std::stoi(std::string(text.substr(5, 2)));
  int day = std::stoi(std::string(text.substr(8, 2)));
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
  return day <= DAYS[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
}

bool ValidLeagueName(std::string_view name) {
  if (name.empty() || name.size() > LEAGUE_NAME_LIMIT || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  return true;
}

std::string LeagueScoreFileBody(const LeagueScoreFile& file) {
  std::string body(SCORES_HEADER);
  body += '\n';
  body += Line("league", file.league) + Line("from", FtnAddressText(file.from)) + Line("board", file.board);
  body += Line("sequence", std::to_string(file.sequence)) + Line("made", file.made);
  for (const LeagueScore& s : file.scores) body += Line("score", s.date + " " + std::to_string(s.score) + " " + s.name);
  return body + "end\n";
}

std::string LeagueStandingBody(const LeagueStanding& standing) {
  std::string body(STANDING_HEADER);
  body += '\n';
  body += Line("league", standing.league) + Line("from", FtnAddressText(standing.from));
  body += Line("sequence", std::to_string(standing.sequence)) + Line("made", standing.made);
  for (const LeagueBoard& b : standing.boards) body += Line("board", FtnAddressText(b.address) + " " + b.name);
  for (const LeaguePeriod& p : standing.periods) {
    body += Line("period", p.period);
    for (const LeaguePlace& place : p.places)
      body += Line("place", std::to_string(place.score) + " " + FtnAddressText(place.board) + " " + place.date + " " +
                                place.name);
  }
  return body + "end\n";
}

std::string SignedLeagueText(const std::string& body, std::string_view signature) {
  return body + std::string(SIGNATURE_KEY) + HexText(signature) + "\n";
}

SignedParts SplitSignedLeagueText(std::string_view bytes) {
  SignedParts parts;
  if (bytes.size() > LEAGUE_FILE_LIMIT) {
    parts.reason = "larger than " + std::to_string(LEAGUE_FILE_LIMIT) + " bytes";
    return parts;
  }
  const size_t lineLength = SIGNATURE_KEY.size() + SIGNATURE_HEX_DIGITS + 1;
  if (bytes.size() < lineLength || bytes.back() != '\n') {
    parts.reason = "cut short: no signature line";
    return parts;
  }
  std::string_view line = bytes.substr(bytes.size() - lineLength);
  size_t bodyEnd = bytes.size() - lineLength;
  if (!line.starts_with(SIGNATURE_KEY) || (bodyEnd > 0 && bytes[bodyEnd - 1] != '\n')) {
    parts.reason = "cut short: no signature line";
    return parts;
  }
  auto signature = HexBytes(line.substr(SIGNATURE_KEY.size(), SIGNATURE_HEX_DIGITS), SIGNATURE_HEX_DIGITS / 2);
  if (!signature) {
    parts.reason = "the signature line is not hex";
    return parts;
  }
  parts.body = bytes.substr(0, bodyEnd);
  parts.signature = *signature;
  return parts;
}

std::optional<LeagueScoreFile> ParseLeagueScoreFile(std::string_view body, std::string& reason) {
  Lines lines(body);
  std::optional<Head> head = HeadFields(lines, SCORES_HEADER, true, reason);
  if (!head) return std::nullopt;
  LeagueScoreFile file{.league = head->league, .from = head->from, .board = head->board, .sequence = head->sequence,
                       .made = head->made};
  while (lines.NextIs("score")) {
    auto value = lines.Take("score", reason);
    if (!value) return std::nullopt;
    std::string_view date, rest, number, name;
    if (file.scores.size() == LEAGUE_SCORES_LIMIT) {
      reason = lines.Fault("more than " + std::to_string(LEAGUE_SCORES_LIMIT) + " scores");
      return std::nullopt;
    }
    if (!SplitWord(*value, date, rest) || !SplitWord(rest, number, name) || !ValidLeagueDate(date) ||
        !Score(number) || !ValidLeagueName(name)) {
      reason = lines.Fault("not a score line (date, score above 0, name)");
      return std::nullopt;
    }
    file.scores.push_back({std::string(date), *Score(number), std::string(name)});
  }
  if (!End(lines, reason)) return std::nullopt;
  return file;
}

std::optional<LeagueStanding> ParseLeagueStanding(std::string_view body, std::string& reason) {
  Lines lines(body);
  std::optional<Head> head = HeadFields(lines, STANDING_HEADER, false, reason);
  if (!head) return std::nullopt;
  LeagueStanding standing{.league = head->league, .from = head->from, .sequence = head->sequence, .made = head->made};
  while (lines.NextIs("board")) {
    auto value = lines.Take("board", reason);
    std::string_view address, name;
    std::optional<FtnAddress> parsed;
    if (value && SplitWord(*value, address, name)) parsed = ParseFtnAddress(address);
    if (!value || !parsed || !ValidLeagueName(name) || standing.boards.size() == LEAGUE_BOARDS_LIMIT) {
      if (value) reason = lines.Fault("not a board line (address, name), or too many boards");
      return std::nullopt;
    }
    for (const LeagueBoard& b : standing.boards)
      if (b.address == *parsed) {
        reason = lines.Fault("a board listed twice");
        return std::nullopt;
      }
    standing.boards.push_back({*parsed, std::string(name)});
  }
  while (lines.NextIs("period")) {
    auto period = lines.Take("period", reason);
    if (!period || !ValidPeriod(*period) || standing.periods.size() == LEAGUE_PERIODS_LIMIT) {
      if (period) reason = lines.Fault("not a period (all, or yyyy-mm), or too many periods");
      return std::nullopt;
    }
    LeaguePeriod& p = standing.periods.emplace_back(LeaguePeriod{std::string(*period), {}});
    while (lines.NextIs("place")) {
      auto value = lines.Take("place", reason);
      std::string_view number, address, date, name, rest;
      std::optional<FtnAddress> board;
      bool split = value && SplitWord(*value, number, rest) && SplitWord(rest, address, rest) &&
                   SplitWord(rest, date, name);
      if (split) board = ParseFtnAddress(address);
      bool listed = false;
      for (const LeagueBoard& b : standing.boards) listed = listed || (board && b.address == *board);
      if (!split || !Score(number) || !listed || !ValidLeagueDate(date) || !ValidLeagueName(name) ||
          p.places.size() == LEAGUE_PLACES) {
        if (value) reason = lines.Fault("not a place (score, a listed board, date, name), or more than ten");
        return std::nullopt;
      }
      if (!p.places.empty() && p.places.back().score < *Score(number)) {
        reason = lines.Fault("places out of order");
        return std::nullopt;
      }
      p.places.push_back({*Score(number), *board, std::string(date), std::string(name)});
    }
  }
  if (!End(lines, reason)) return std::nullopt;
  return standing;
}

std::string HexText(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    hex += DIGITS[b >> 4];
    hex += DIGITS[b & 15];
  }
  return hex;
}

std::optional<std::string> HexBytes(std::string_view hex, size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) {
    int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace gatehouse
