// The state of one call that lives beyond a routine: the door record (core/doorstate.h), the
// caller's character set (door/callercharset.h) and the caller's link (door/link.h). Each is
// kept by its own module; this puts all three back as at program start.
#pragma once

namespace gatehouse {

// A fresh call: the record all zeros and empty texts, the character set unread, the link let
// go without being closed.
void ResetCall();

}  // namespace gatehouse
