// The C++ runtime names an exception's type in the message of a program that ends through
// std::terminate, and for that links its demangler: 3 KiB of pointer tables that the loader
// relocates at the start of every node, a page of each node's own memory for a message that
// a working door never prints. The door's own demangler declines, and such a message names
// the type as the compiler spells it (N9gatehouse12RuntimeErrorE). It is linked into the door
// itself (not its libraries), so that it is there before the runtime's.
#include <cstddef>

extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;  // "not a valid name under the C++ ABI mangling rules"
  return nullptr;
}
