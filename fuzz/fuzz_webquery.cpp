// The query string of a web node's WebSocket address, as anyone may make it.
#include <string>

#include "fuzzcommon.h"
#include "services/webquery.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view query(reinterpret_cast<const char*>(data), size);
  fuzz::EndsWell([&] {
    for (std::string_view name : {"name", "view", ""}) {
      std::optional<std::string> value = web::QueryField(query, name);
      // Decoding only ever shortens.
      if (value && value->size() > query.size()) fuzz::Finding("a value longer than its query");
    }
  });
  return 0;
}
