// The link to the caller, as the rest of the door sees it.
#pragma once

#include <string_view>

namespace gatehouse {

// Uses an already open descriptor as the caller's connection (the line the BBS opened,
// or one end of a socket pair in tests). The door never closes it.
void AttachLink(int fd);
// Lets go of the link without hanging up.
void DetachLink();
// The descriptor to poll for the caller's keys; -1 without a link.
int LinkDescriptor();

// Sends bytes to the caller; a lost line raises the carrier-loss signal.
void SendText(std::string_view bytes);
// True when a byte from the caller is waiting.
bool InputWaiting();
// The next byte from the caller, or 0 when none is waiting.
unsigned char ReadByte();
// Discards whatever the caller has typed ahead.
void PurgeInput();
// True once the carrier is gone.
bool NoCarrier();

// "Carrier lost ..." on the local screen, then the call ends without closing messages.
[[noreturn]] void HandleCarrierLoss();

}  // namespace gatehouse
