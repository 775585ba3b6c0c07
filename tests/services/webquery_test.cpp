#include "services/webquery.h"

#include <gtest/gtest.h>

namespace gatehouse::web {
namespace {

// The fields as the page sends them and as hand-made addresses may: nothing in them is a
// pattern or an escape for anyone but the decoder.
TEST(WebQuery, FieldsAreDecodedAndNothingElse) {
  struct Case {
    std::string query, name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"name=Ann%20B%C3%A9&view=top", "name", "Ann B\xC3\xA9"},
      {"name=Ann%20B&view=top", "view", "top"},
      {"view=top&/*/*/*/*/*/*/*", "view", "top"},
      {"nam*", "name", std::nullopt},  // a pattern matches nothing
      {"name=*&name=second", "name", "*"},  // the first field of the name
      {"na%6De=Pat+Doe", "name", "Pat Doe"},  // the field's name is decoded too
      {"name=100%25+%zz%4", "name", "100% %zz%4"},  // broken escapes stay as they are
      {"name=a%5Cx41%0d", "name", "a\\x41\r"},       // no second round of escapes
      {"name", "name", ""},
      {"name=a=b", "name", "a=b"},
      {"&&=x&name=", "name", ""},
      {"", "name", std::nullopt},
      {"name=" + std::string(QUERY_LIMIT, 'a'), "name", std::nullopt},  // no page's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 60));
    EXPECT_EQ(QueryField(c.query, c.name), c.value);
  }
  EXPECT_EQ(QueryField("name=a%00b", "name"), std::string("a\0b", 3));
}

}  // namespace
}  // namespace gatehouse::web
