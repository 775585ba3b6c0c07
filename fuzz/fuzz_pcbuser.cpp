// The caller's 400-byte users-file record; a byte past the record moves the security level
// the way the sysop keys do.
#include "dropfiles/pcboard.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pcbuser;
  if (size < RECORD_SIZE) return 0;
  fuzz::FreshDoor();
  DoorState& d = doorState;
  std::array<uint8_t, RECORD_SIZE> record{};
  std::copy(data, data + RECORD_SIZE, record.begin());
  ParsePcbUserRecord(record, d);
  // The byte is signed and moves the level by -384 to 381: 200 reads as -56 and takes off 168. The
  // level can so leave 0 to 255 at either end.
  if (size > RECORD_SIZE) d.securityLevel += static_cast<int8_t>(data[RECORD_SIZE]) * 3;
  std::array<uint8_t, RECORD_SIZE> first = record;
  // A refused write is accepted only for a level outside 0 to 255, and the input ends there
  // because no written record is left to compare.
  if (!fuzz::EndsWell([&] { SerialisePcbUserRecord(d, first); })) {
    if (d.securityLevel >= 0 && d.securityLevel <= 255) fuzz::Finding("a level that fits a byte was refused");
    return 0;
  }
  fuzz::CheckOnlyFieldsChanged(record, first,
                               {CITY, DATA_PHONE, HOME_PHONE, LAST_DATE_ON, EXPERT_MODE, PROTOCOL, LAST_SCAN_DATE,
                                SECURITY_LEVEL, TIMES_ON, PAGE_LENGTH, UPLOADS, DOWNLOADS, COMMENT, EXPIRY_DATE});
  // A new state instead of d, so the second write cannot lean on values that the record itself
  // does not hold.
  DoorState again;
  ParsePcbUserRecord(first, again);
  std::array<uint8_t, RECORD_SIZE> second = first;
  SerialisePcbUserRecord(again, second);
  if (second != first) fuzz::Finding("written, read and written again, the users record changed");
  return 0;
}
