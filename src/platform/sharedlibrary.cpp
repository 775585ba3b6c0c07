/*
 * Wraps the dynamic loader: binds a library's functions at load time, keeps its names out of the
 * global scope, and passes on the loader's own reason.
 */
#include "platform/sharedlibrary.h"

#include <dlfcn.h>

namespace gatehouse::platform {

void* LoadSharedLibrary(const char* soname, std::string& reason) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    reason = why != nullptr ? why : std::string("cannot load ") + soname;
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace gatehouse::platform
