/*
 * Finds one field in a URL query string and, as a command, prints it. QueryField splits the raw
 * text before decoding the pieces, so an encoded "&" or "=" stays part of its name or value.
 * RunQuery reads the string from the environment and turns the outcome into an exit status.
 */
#include "services/webquery.h"

#include <cstdio>

#include "platform/environment.h"

namespace gatehouse::web {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // One pass, so decoded bytes are not decoded again: "%2B" gives "+", not a blank, and "%2541"
    // gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && (high = HexDigit(text[i + 1])) >= 0 &&
        (low = HexDigit(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> QueryField(std::string_view query, std::string_view name) {
  if (query.size() > QUERY_LIMIT) return std::nullopt;
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    size_t equals = pair.find('=');
    if (Decoded(pair.substr(0, equals)) != name) continue;
    return equals == std::string_view::npos ? std::string{} : Decoded(pair.substr(equals + 1));
  }
  return std::nullopt;
}

int RunQuery(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    std::fputs("Usage: tilehunt --query FIELD   (the field's value in QUERY_STRING)\n", stderr);
    return 2;
  }
  const std::string query = platform::EnvironmentValue("QUERY_STRING");
  std::optional<std::string> value = QueryField(query, arguments[1]);
  // QueryField gives nullopt for a missing field and an overlong query alike, so the size is
  // tested again to tell status 1 from 0.
  if (query.size() > QUERY_LIMIT || (value && value->find('\0') != std::string::npos)) return 1;
  if (value) std::fwrite(value->data(), 1, value->size(), stdout);
  return 0;
}

}  // namespace gatehouse::web
