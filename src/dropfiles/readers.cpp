/*
 * Reads and writes drop files through a FileRead, which carries a file's path, identity and line
 * ending from its reading to its writing. StartReading begins that record, the read functions fill
 * it, and FileToWrite finds it again for the write functions. They pass the identity on so that a
 * file changed in the meantime is refused, not overwritten.
 */
#include "dropfiles/readers.h"

#include <cerrno>

#include "core/errortrap.h"

#include "core/banner.h"
#include "platform/files.h"
#include "platform/recordfile.h"
#include "platform/textscreen.h"

namespace gatehouse {

// The extern declarations in readers.h give these const objects external linkage; without them
// each would be private to this file.
const ErrorTrap readerTrap;
const ErrorTrap writerTrap;

void RequireDropFile(std::string_view path, int16_t locationCode) {
  if (platform::FileExists(path)) return;
  ClearLocalScreen();
  LocalBell();
  LocalWrite("Error reading System File!!", platform::MakeAttribute(12, 0), 19, 20);
  WaitForLocalKeyOrSeconds(3);
  throw RuntimeError(ERR_FILE_NOT_FOUND, FileFailureReason("drop file", path, ENOENT), locationCode);
}

FileRead& StartReading(FileRead& file, std::string_view path) {
  // Replacing the whole record drops the identity and line ending of any earlier reading.
  file = FileRead{std::string(path)};
  return file;
}

FileRead& FileToWrite(FileRead& file, std::string_view path) {
  // A different path means this call has not read that file, so the fresh record has no identity
  // and the write goes ahead without a comparison.
  if (file.path != path) file = FileRead{std::string(path)};
  return file;
}

namespace {

// A write-back refused because the file is no longer the one the call read names why.
void CheckWriteBack(int error, const FileRead& file, bool creating) {
  // Only the "file changed" result is handled here, because its message depends on who shares the
  // file; success and ordinary errors go to CheckFileResult.
  if (error != platform::ERRNO_FILE_CHANGED) return CheckFileResult(error, "writing back", file.path, creating);
  throw RuntimeError(ERR_PATH_ACCESS,
                     file.path + (file.sharedByNodes ? ": the caller's record was changed by someone else"
                                                     : " was changed or replaced by someone else") +
                         " since the door read it; not written back");
}

}  // namespace

std::vector<std::string> ReadPresentLines(FileRead& file, int maxLines) {
  std::string bytes;
  CheckFileResult(platform::ReadWholeFile(file.path, bytes, &file.identity), "drop file", file.path);
  // Remembered so that WriteDropLines can end its lines the same way.
  file.lineEnd = LineEndOf(bytes);
  return SplitTextLines(bytes, maxLines);
}

std::vector<std::string> ReadDropLines(FileRead& file, int maxLines, bool trim) {
  std::vector<std::string> present = ReadPresentLines(file, maxLines);
  std::vector<std::string> lines(static_cast<size_t>(std::max(maxLines, 0)) + 1);
  for (size_t n = 0; n < present.size(); ++n) lines[n + 1] = trim ? TrimBlanks(present[n]) : present[n];
  return lines;
}

void WriteDropLines(FileRead& file, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + file.lineEnd;
  CheckWriteBack(file.identity.taken ? platform::ReplaceReadFile(file.path, bytes, file.identity)
                                     : platform::ReplaceFile(file.path, bytes),
                 file, true);
}

int ReadDropRecord(FileRead& file, int64_t offset, size_t size, std::vector<uint8_t>& bytes) {
  // The error is returned, not thrown, so callers can give a missing file their own treatment.
  return platform::ReadRecordAt(file.path, offset, size, bytes, &file.identity);
}

void WriteDropRecord(FileRead& file, int64_t offset, std::span<const uint8_t> record) {
  auto sharing = file.sharedByNodes ? platform::RecordSharing::ALL_NODES : platform::RecordSharing::THIS_CALL;
  // A null identity stands for a file this call never read, which leaves nothing to compare.
  CheckWriteBack(platform::WriteRecordAt(file.path, offset, record, file.identity.taken ? &file.identity : nullptr, sharing),
                 file, false);
}

std::vector<std::string> ReadFamilyLines(const DropFamily& family, std::string_view path, DoorState& d,
                                         DropFileRecord& r) {
  return AtLocation(family.fileLocation, [&] {
    d.dropFileType = family.type;
    RequireDropFile(path, family.fileLocation);
    return ReadDropLines(StartReading(r.dropFile, path), family.maxLines, family.trim);
  });
}

}  // namespace gatehouse
