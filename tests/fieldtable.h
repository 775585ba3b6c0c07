// Tables of a record's fields and the values they must hold: one row a field, each failure
// named by its field and showing both values.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>

namespace gatehouse::testing {

struct FieldIs {
  // The expected value takes the field's own type, so that {"comPort", d.comPort, 2} works.
  template <typename T>
  FieldIs(const char* name, const T& value, const std::type_identity_t<T>& expected)
      : field(name),
        same(value == expected),
        got(::testing::PrintToString(value)),
        want(::testing::PrintToString(expected)) {}

  const char* field;
  bool same;
  std::string got, want;
};

inline void ExpectFields(std::initializer_list<FieldIs> rows) {
  for (const FieldIs& row : rows)
    if (!row.same) ADD_FAILURE() << row.field << " is " << row.got << ", expected " << row.want;
}

}  // namespace gatehouse::testing
