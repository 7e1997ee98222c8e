// pcvosta: makes, boots and runs emulated PCs.
#include <cstdio>
#include <cstring>
#include <string>

static void Usage(FILE* out) {
  std::fprintf(out,
               "usage: pcvosta COMMAND ...\n"
               "  create DIR              make a PC in DIR\n"
               "  boot DIR                start the PC in DIR\n"
               "  run DIR PROGRAM [ARGS]  start one program in the PC in DIR\n"
               "  --help                  this text\n");
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "pcvosta: unknown command '%s' (see pcvosta --help)\n", argv[1]);
  return 2;
}
