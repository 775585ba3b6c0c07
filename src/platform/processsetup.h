// What the program sets up first, before it opens anything.
#pragma once

namespace gatehouse::platform {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null: whatever the program opens
// next (the spy socket, a file) would otherwise be taken for standard input, output or error.
// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of killing the
// program (SIGXFSZ ignored), so it is reported like any failed write, with nothing left half
// done.
void PrepareProcess();

}  // namespace gatehouse::platform
