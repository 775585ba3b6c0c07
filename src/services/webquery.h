// The query string of a web node's WebSocket address ("?name=Ann&view=top"), read in the door
// and never by a shell: the page's fields, %-decoded as the browser encoded them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::web {

// A query string longer than this is no page's: it has no fields.
constexpr size_t QUERY_LIMIT = 4096;

// The value of the first field of that name ("&"-separated name=value pairs, both %-decoded,
// "+" a blank; a "%" not followed by two hex digits stays as it is). nullopt when the field is
// not there or the query is longer than QUERY_LIMIT.
std::optional<std::string> QueryField(std::string_view query, std::string_view name);

// `tilehunt --query FIELD`: prints the field's value from QUERY_STRING, nothing when it is not
// there. Exit status 0; 1 when the query is longer than QUERY_LIMIT or the value holds a NUL
// byte (which no program argument can carry); 2 for a usage error.
int RunQuery(const std::vector<std::string>& arguments);

}  // namespace gatehouse::web
