// The state of one call that lives beyond a routine: the door record (core/doorstate.h), the
// drop file's own record (dropfiles/droprecord.h), the caller's character set
// (door/callercharset.h) and the caller's link (door/link.h). This puts them all back as at
// program start.
#pragma once

#include "dropfiles/droprecord.h"

namespace gatehouse {

// The drop file of the current call: start-up's reader fills it, shutdown's writer hands it
// back.
DropFileRecord& CallDropFile();

// A fresh call: the records all zeros and empty texts, the character set unread, the link let
// go without being closed.
void ResetCall();

}  // namespace gatehouse
