// PCBOARD.SYS (the first 128 bytes) and PCBOARD.DAT (the rest of the input).
#include <cstdlib>

#include "dropfiles/pcboard.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly RECORD_SIZE bytes are enough: PCBOARD.DAT is then an empty file.
  if (size < pcbsys::RECORD_SIZE) return 0;
  fuzz::FreshDoor();
  DoorState& d = doorState;
  DropFileRecord r;
  std::copy(data, data + pcbsys::RECORD_SIZE, r.pcboard.sysRecord.begin());
  ParsePcboardSys(r.pcboard.sysRecord, d, r.pcboard);
  std::string dat = fuzz::ScratchFile("PCBOARD.DAT", data + pcbsys::RECORD_SIZE, size - pcbsys::RECORD_SIZE);
  setenv("PCBDAT", dat.c_str(), 1);
  fuzz::EndsWell([&] { ReadPcboardDat(r.path, d, r); });
  // A negative start value becomes 0 before the record is written, so -5 is written from 0.
  d.minutesLeft = d.minutesLeftAtStart < 0 ? int16_t{0} : d.minutesLeftAtStart;

  for (PcbSysWrite which : {PcbSysWrite::PCBOARD_FAMILY, PcbSysWrite::USERS_SYS_FAMILY}) {
    using namespace pcbsys;
    // The copy starts from the bytes read, so a byte the writer leaves alone matches in the
    // comparison below.
    std::array<uint8_t, RECORD_SIZE> first = r.pcboard.sysRecord;
    SerialisePcboardSys(d, r.pcboard, first, which);
    // EXTRA_TEXT may change only for PCBOARD_FAMILY; the other case names MINUTES_LEFT a second
    // time, which allows nothing more.
    fuzz::CheckOnlyFieldsChanged(r.pcboard.sysRecord, first,
                                 {DISPLAY_FLAG, PRINTER_FLAG, PAGE_BELL_FLAG, CALLER_ALARM_FLAG, SYSOP_FLAG,
                                  GRAPHICS, MINUTES_USED, MINUTES_LEFT,
                                  which == PcbSysWrite::PCBOARD_FAMILY ? EXTRA_TEXT : MINUTES_LEFT});
    DoorState again;
    PcboardCarried carried;
    ParsePcboardSys(first, again, carried);
    // The minutes are carried over by hand, as they were for d, so that both writes start from the
    // minutes just parsed.
    again.minutesLeft = again.minutesLeftAtStart;
    std::array<uint8_t, RECORD_SIZE> second = first;
    SerialisePcboardSys(again, carried, second, which);
    if (second != first) fuzz::Finding("written, read and written again, PCBOARD.SYS changed");
  }
  return 0;
}
