// Fixed-length records read and written in place. The users file is shared by every node of
// the BBS, so a record is only ever touched through its own byte range, under a lock on that
// range, and the file is never truncated, rewritten or renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gatehouse::platform {

// Paths are found as ResolveExisting (platform/files.h) finds them. Each returns 0 or the
// errno value of the failure; the caller names the failure.

// Up to width bytes from offset, read under a shared lock on [offset, offset + width).
// Fewer bytes come back when the file ends first.
int ReadRecordAt(std::string_view path, int64_t offset, size_t width, std::vector<uint8_t>& bytes);

// Writes bytes at offset under an exclusive lock on that range. The file must exist (it is
// never created here); nothing outside the range changes.
int WriteRecordAt(std::string_view path, int64_t offset, std::span<const uint8_t> bytes);

}  // namespace gatehouse::platform
