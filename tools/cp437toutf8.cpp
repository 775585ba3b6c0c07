// cp437toutf8: shows the door's code-page-437 screens (the graphics bulletin, a captured
// call) on a UTF-8 terminal, the way a UTF-8 caller receives them.
//
//   cp437toutf8 [FILE...]      no file, or "-": standard input
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/charset.h"

namespace {
bool Convert(std::FILE* in, gatehouse::Utf8Encoder& encoder) {
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    std::string out = encoder.Encode({buffer, n});
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return false;
  }
  return !std::ferror(in);
}
}  // namespace

int main(int argc, char** argv) {
  gatehouse::Utf8Encoder encoder;
  if (argc < 2) return Convert(stdin, encoder) && std::fflush(stdout) == 0 ? 0 : 1;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    bool fromStdin = std::strcmp(argv[i], "-") == 0;
    std::FILE* in = fromStdin ? stdin : std::fopen(argv[i], "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "cp437toutf8: cannot open %s: %s\n", argv[i], std::strerror(errno));
      status = 1;
      continue;
    }
    if (!Convert(in, encoder)) {
      std::fprintf(stderr, "cp437toutf8: cannot convert %s\n", argv[i]);
      status = 1;
    }
    if (!fromStdin) std::fclose(in);
  }
  return std::fflush(stdout) == 0 ? status : 1;
}
