// Libraries that only some calls need (curses for a local view, libtelnet for a telnet
// caller). A door linked with the shared libraries loads them on first use, so a node that
// never opens a view or speaks telnet never maps them, nor pays for their relocated pages.
// A door linked with their archives takes the same calls straight from itself.
#pragma once

#include <string>

namespace gatehouse::platform {

// The library of that soname, loaded the first time and kept for the life of the process;
// nullptr when it cannot be loaded, with the loader's reason in reason.
void* LoadSharedLibrary(const char* soname, std::string& reason);

// The address of a function or variable of a loaded library or of one it brought in;
// nullptr when there is none of that name.
void* SharedLibrarySymbol(void* library, const char* name);

// Fills slot with the address of name in library; false (and the reason) when it is missing.
template <typename T>
bool ResolveSymbol(void* library, const char* name, T& slot, std::string& reason) {
  slot = reinterpret_cast<T>(SharedLibrarySymbol(library, name));
  if (slot == nullptr) reason = std::string("no ") + name + " in the library";
  return slot != nullptr;
}

}  // namespace gatehouse::platform

// A table of calls into one library, a struct named Table with a member for each function
// or variable, named as the library names it (CALLS(X) lists them: X(telnet_init) ...), and
// Load(reason), which fills it the first time: false, with the reason, when the library or a
// name in it is missing. Declared at namespace scope:
//   #define TELNET_CALLS(X) X(telnet_init) X(telnet_free)
//   TILEHUNT_CALL_TABLE(TelnetCalls, TELNET_CALLS, TILEHUNT_TELNET_SONAME)
// TILEHUNT_CALL_TABLE takes the calls from the door itself when it links the archives, and
// TILEHUNT_LOADED_CALL_TABLE always from the shared library, for a library that only a rare
// call needs (a local view), whose data would cost every node its pages.
#define TILEHUNT_CALL_TABLE_FROM(Table, CALLS, OPEN, FILL) \
  struct Table {                                           \
    CALLS(TILEHUNT_CALL_SLOT)                              \
    bool loaded = false;                                   \
    bool Load(std::string& reason) {                       \
      if (loaded) return true;                             \
      void* from = OPEN;                                   \
      if (from == nullptr) return false;                   \
      Table& calls = *this;                                \
      CALLS(FILL)                                          \
      loaded = true;                                       \
      return true;                                         \
    }                                                      \
  };
#define TILEHUNT_CALL_SLOT(name) decltype(&::name) name = nullptr;
#define TILEHUNT_LOADED_CALL(name) \
  if (!::gatehouse::platform::ResolveSymbol(from, #name, calls.name, reason)) return false;
#define TILEHUNT_LINKED_CALL(name) calls.name = &::name;
#define TILEHUNT_LOADED_CALL_TABLE(Table, CALLS, soname) \
  TILEHUNT_CALL_TABLE_FROM(Table, CALLS, ::gatehouse::platform::LoadSharedLibrary(soname, reason), TILEHUNT_LOADED_CALL)
#ifdef TILEHUNT_LOAD_LIBRARIES
#define TILEHUNT_CALL_TABLE(Table, CALLS, soname) TILEHUNT_LOADED_CALL_TABLE(Table, CALLS, soname)
#else
// Linked from the archives: the calls are the door's own, and no library is opened.
#define TILEHUNT_CALL_TABLE(Table, CALLS, soname) \
  TILEHUNT_CALL_TABLE_FROM(Table, CALLS, static_cast<void*>(&reason), TILEHUNT_LINKED_CALL)
#endif
