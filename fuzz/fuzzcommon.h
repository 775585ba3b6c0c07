// What every fuzz target shares: the verdict on how an input ended, and a scratch file for
// readers that take their input from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse::fuzz {

// Stops the run (a finding) with a message.
[[noreturn]] void Finding(std::string_view what);

// Runs body; the only acceptable ends are a normal return, ProgramEnd, and a RuntimeError
// whose number is in the error table. Anything else is a finding. Returns true when the body
// returned normally.
template <typename Body>
bool EndsWell(Body&& body);

// Writes bytes to a file named name in this process's scratch directory; returns its path.
std::string ScratchFile(std::string_view name, const uint8_t* data, size_t size);

// A fresh door state with the pinned clock, as before a reader runs.
void FreshDoor();

// The scratch directory; EnterScratchDir makes it the current directory (files the door
// makes there, such as the error log, stay in it).
const std::string& ScratchDir();
void EnterScratchDir();

// After a run that may have ended in the error trap: the error log line, when there is one,
// must carry a number of the table. The log is removed for the next run.
void CheckErrorLog();

bool KnownErrorNumber(int16_t number);

}  // namespace gatehouse::fuzz

#include "core/errors.h"

template <typename Body>
bool gatehouse::fuzz::EndsWell(Body&& body) {
  try {
    body();
    return true;
  } catch (const ProgramEnd&) {
    return false;
  } catch (const RuntimeError& e) {
    if (!KnownErrorNumber(e.errorNumber)) Finding("run-time error with a number outside the table");
    return false;
  } catch (const std::exception& e) {
    Finding(std::string("uncaught exception: ") + e.what());
  }
}

#include <algorithm>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"
#include "dropfiles/family.h"
#include "dropfiles/readers.h"

namespace gatehouse::fuzz {

// A line-oriented family: the input as the file, read with the real line reader and parsed;
// when that succeeds, the lines the writer makes are written with the real writer and read
// again, twice. The writer may normalise once (a TRIBBS.SYS port speed "LOCAL" goes back as
// "0", which reads as "same as the connect speed"), but what it wrote the second time must
// read back and be written unchanged.
// The family's number of lines and trimming are its row's in the family table. parse takes
// the lines, the path and the drop file's record; lines the door record and that record.
template <typename Parse, typename Lines>
void CheckLineFamily(DropFileType type, std::string_view fileName, const uint8_t* data, size_t size, Parse parse,
                     Lines lines) {
  FreshDoor();
  std::string path = ScratchFile(fileName, data, size);
  FileRead file{path};
  const DropFamily& family = *FamilyOfType(type);
  DropFileRecord record;
  std::vector<std::string> written;
  auto readAndWrite = [&] {
    std::vector<std::string> table = ReadDropLines(file, family.maxLines, family.trim);
    record = DropFileRecord{};
    parse(table, path, record);
    // The time accounting that runs between reading and writing.
    doorState.minutesLeft = doorState.minutesLeftAtStart < 0 ? int16_t{0} : doorState.minutesLeftAtStart;
    written = lines(doorState, record);
  };
  if (!EndsWell(readAndWrite)) return;
  std::vector<std::string> first;
  for (int pass = 0; pass < 2; ++pass) {
    first = written;
    FreshDoor();
    if (!EndsWell([&] { WriteDropLines(file, first); })) Finding("the writer failed on a scratch file");
    if (!EndsWell(readAndWrite)) Finding("a file the writer made does not read back");
  }
  for (size_t n = 0; n < std::max(written.size(), first.size()); ++n) {
    std::string a = n < first.size() ? first[n] : "(none)", b = n < written.size() ? written[n] : "(none)";
    if (a != b) Finding("written, read and written again, line " + std::to_string(n + 1) + " changed: [" + a + "] -> [" + b + "]");
  }
}

}  // namespace gatehouse::fuzz

#include <initializer_list>
#include <span>

#include "dropfiles/recordfields.h"

namespace gatehouse::fuzz {

// Every byte outside the written fields is as it was.
inline void CheckOnlyFieldsChanged(std::span<const uint8_t> before, std::span<const uint8_t> after,
                                   std::initializer_list<RecordField> written) {
  if (before.size() != after.size()) Finding("the record changed size");
  for (size_t i = 0; i < before.size(); ++i) {
    bool inField = false;
    for (const RecordField& f : written) inField = inField || (i >= f.offset && i < size_t{f.offset} + f.width);
    if (!inField && before[i] != after[i]) Finding("a byte outside the written fields changed");
  }
}

}  // namespace gatehouse::fuzz
