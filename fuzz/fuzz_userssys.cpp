// USERS.SYS in either layout (the version word decides which, as in the reader).
#include "dropfiles/userssys.h"
#include "fuzzcommon.h"

using namespace gatehouse;

namespace {

template <size_t N>
void Check(const uint8_t* data) {
  using namespace userssys;
  // The caller must supply at least N bytes, because the copy does not look at the input's length.
  std::array<uint8_t, N> record{};
  std::copy(data, data + N, record.begin());
  DoorState d;
  PcboardCarried c;
  d.expirationDate = "941231";
  ParseUsersSys(record, d, c);
  std::array<uint8_t, N> first = record;
  SerialiseUsersSys(d, "10:00", first);
  // The shorter layout repeats MESSAGES_LEFT in place of ALIAS; a repeated field widens nothing,
  // so a change to the alias bytes there would still be a finding.
  fuzz::CheckOnlyFieldsChanged(record, first,
                               {UPDATED, LAST_TIME_ON, PROTOCOL, SECURITY_LEVEL, PAGE_LENGTH, UPLOADS, DOWNLOADS,
                                DAILY_DOWNLOAD_BYTES, MINUTES_USED_TODAY, EXPIRY_DATE, LAST_CONFERENCE,
                                TOTAL_DOWNLOAD_BYTES, TOTAL_UPLOAD_BYTES, DELETE_FLAG, MESSAGES_READ, MESSAGES_LEFT,
                                N == RECORD_SIZE_15 ? ALIAS : MESSAGES_LEFT});
  DoorState again;
  again.expirationDate = d.expirationDate;
  ParseUsersSys(first, again, c);
  // Starting from the first output leaves only the written fields able to differ.
  std::array<uint8_t, N> second = first;
  SerialiseUsersSys(again, "10:00", second);
  if (second != first) fuzz::Finding("written, read and written again, USERS.SYS changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace userssys;
  if (size < RECORD_SIZE) return 0;
  // The version is little-endian and signed: bytes 44 and 1 give 300. The size check above also
  // covers these two reads.
  int16_t version = static_cast<int16_t>(data[0] | data[1] << 8);
  // A record with the newer version but too short for that layout is skipped.
  if (version < ALIAS_VERSION) Check<RECORD_SIZE>(data);
  else if (size >= RECORD_SIZE_15) Check<RECORD_SIZE_15>(data);
  return 0;
}
