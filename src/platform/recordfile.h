// Fixed-length records read and written in place. The users file is shared by every node of
// the BBS, so a record is only ever touched through its own byte range, under a lock on that
// range, and the file is never truncated, rewritten or renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace gatehouse::platform {

// Paths are found as ResolveExisting (platform/files.h) finds them. Each returns 0 or the
// errno value of the failure; the caller names the failure.

// Up to width bytes from offset, read under a shared lock on [offset, offset + width).
// Fewer bytes come back when the file ends first. identity, when given, records which file
// it was (its size and modification time then) and the checksum of the bytes read.
int ReadRecordAt(std::string_view path, int64_t offset, size_t width, std::vector<uint8_t>& bytes,
                 FileIdentity* identity = nullptr);

// Who else writes a record file while the door has it.
enum class RecordSharing {
  // Nobody: the file as a whole must be unchanged (a drop file of this call).
  THIS_CALL,
  // Every node: only the caller's own record must be unchanged (the users file).
  ALL_NODES,
};

// Writes bytes at offset under an exclusive lock on that range. The file must exist (it is
// never created here); nothing outside the range changes. With sameAsRead, only when the
// path still leads to that file and, under the lock, the range still holds the bytes read
// (and for THIS_CALL the file's size and modification time are unchanged as well);
// ERRNO_FILE_CHANGED otherwise, with nothing written. sameAsRead then describes the record
// as written.
int WriteRecordAt(std::string_view path, int64_t offset, std::span<const uint8_t> bytes,
                  FileIdentity* sameAsRead = nullptr, RecordSharing sharing = RecordSharing::THIS_CALL);

}  // namespace gatehouse::platform
