// What every drop-file reader and writer shares, written once: the traps with the numbered
// steps, the existence check with its message, and every read and write of a family's files.
// Each goes through a FileRead, the per-call record of that file (dropfiles/droprecord.h): the
// reader fills it where it reads the file and the writer hands it back where it writes, so
// what is known of a file from its reading is at hand when it is written back.
//
// Numbers convert with ToInt16/ToInt32 (core/numbers.h); logon times with LogonMinuteFromText
// and StampLogonNow (core/timeofday.h); blanks trim with TrimBlanks (core/text.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timeofday.h"
#include "dropfiles/family.h"

namespace gatehouse {

// The traps of the reader module (locations 20 to 120) and of the writer module (180,
// 9917 to 9950). Their steps are numbered with AtLocation.
extern const ErrorTrap readerTrap;
extern const ErrorTrap writerTrap;

// A reader's whole body under the reader trap; a writer's under the writer trap at its
// location.
template <typename Body>
void RunReader(Body&& body) {
  RunTrapped(readerTrap, body);
}
template <typename Body>
void RunWriter(int16_t location, Body&& body) {
  RunTrapped(writerTrap, [&] { AtLocation(location, body); });
}

// Returns when the file exists. Otherwise "Error reading System File!!" on the local screen
// only (bright red at row 19, column 20, after a bell), 3 seconds or a local key, then error
// 53 with locationCode to the error trap, which ends the program.
void RequireDropFile(std::string_view path, int16_t locationCode);

// The record of a file about to be read at path: afresh.
FileRead& StartReading(FileRead& file, std::string_view path);
// The record of the file at path about to be written: the one of its reading, or a fresh
// one for a file this call did not read.
FileRead& FileToWrite(FileRead& file, std::string_view path);

// Lines 1 to maxLines of the file, indexed from 1 (element 0 is unused and empty, so lines[n]
// is line n); lines the file does not have are empty. A line ends at CR LF; a lone LF or CR
// also ends one, for files written on other systems. With trim each line loses its leading
// and trailing blanks; every other byte comes back unchanged. A file that cannot be read is
// a run-time failure.
std::vector<std::string> ReadDropLines(FileRead& file, int maxLines, bool trim);

// The file's lines as they stand (none for an empty file), at most maxLines.
std::vector<std::string> ReadPresentLines(FileRead& file, int maxLines);

// Re-creates a line file: every line followed by CR LF, written as a new file beside the
// old one and renamed over it. A failure is a run-time failure (disk full, access ...). A
// file this call read is written only while its path still leads to that file, unchanged
// since it was read (or since this call last wrote it); otherwise nothing is written and the
// failure is error 75 with the reason.
void WriteDropLines(FileRead& file, const std::vector<std::string>& lines);

// Up to size bytes of the file from offset (fewer at its end). Returns 0 or an errno value.
int ReadDropRecord(FileRead& file, int64_t offset, size_t size, std::vector<uint8_t>& bytes);

// Writes the record in place at offset of the file (a failure is a run-time failure). A file
// this call read is written only while it is still that file and, under the record lock, its
// record still holds the bytes read (for a file of this call also its size and time are
// unchanged); otherwise nothing is written and the failure is error 75 with the reason.
void WriteDropRecord(FileRead& file, int64_t offset, std::span<const uint8_t> record);

// Serialises into a copy of the held image and writes the copy in place; the held image
// takes the new bytes only once they are written, so a field that cannot be formed leaves
// both the image and the file as they were.
template <size_t N, typename Serialise>
void UpdateRecordInPlace(FileRead& file, int64_t offset, std::array<uint8_t, N>& image, Serialise&& serialise) {
  std::array<uint8_t, N> record = image;
  serialise(std::span<uint8_t, N>(record));
  WriteDropRecord(file, offset, record);
  image = record;
}

// The lines of the family's file at path, as its row in the family table says (number of
// lines, trimmed or not), with dropFileType set and the file required: the first step of a
// line family's reader, at the family's file location.
std::vector<std::string> ReadFamilyLines(const DropFamily& family, std::string_view path, DoorState& d,
                                         DropFileRecord& r);

// The shared reader of a line family, under the reader trap: the file's lines, then parse
// called with them (std::span<const std::string>, lines[n] is line n) at the family's parse
// location, then the logon time stamped where the family says so.
template <typename Parse>
void ReadLineFile(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r, Parse&& parse) {
  RunReader([&] {
    std::vector<std::string> lines = ReadFamilyLines(family, path, d, r);
    AtLocation(family.parseLocation, [&] {
      parse(std::span<const std::string>(lines));
      if (family.stampLogon) StampLogonNow(d);
    });
  });
}

// The shared writer of a line family: the lines that lines() makes, to the drop file r was
// read from, at the family's write location under the writer trap.
template <typename Lines>
void WriteLineFile(const DropFamily& family, DropFileRecord& r, Lines&& lines) {
  RunWriter(family.writeLocation, [&] { WriteDropLines(FileToWrite(r.dropFile, r.path), lines()); });
}

// "Y" for a flag that is on (-1), "N" otherwise; and true for a line that is exactly "Y".
inline std::string YesNo(bool on) { return on ? "Y" : "N"; }
inline bool IsYes(std::string_view line) { return line == "Y"; }

}  // namespace gatehouse
