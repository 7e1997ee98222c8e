// The cost of committing every write (INT 21h 68h) as the socket library's
// file sockets do, against plain writes, through the DOS file services on a
// host folder; the close that puts the file on the disk is counted too.
// Prints both and, last, ratio = commit / plain.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/files.h"
#include "platform/pc/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

double WriteNs(bool commit, int writes) {
  auto root = std::filesystem::temp_directory_path() / ("pcvbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "C");
  double ns;
  {
    pcv::PcConfig config;
    config.root = root;
    pcv::Pc pc(config);
    uint16_t err = 0;
    int h = pcv::dos::Create("C:\\BENCH.DAT", 0, false, &err);
    std::string record(512, 'r');
    auto start = Clock::now();
    for (int i = 0; i < writes; ++i) {
      pcv::dos::Write(h, record.data(), static_cast<uint32_t>(record.size()), &err);
      if (commit) pcv::dos::Commit(h, &err);
    }
    pcv::dos::Close(h, &err);
    ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / writes;
  }
  std::filesystem::remove_all(root);
  return ns;
}

}  // namespace

int main() {
  const int writes = 2000;
  double plain = WriteNs(false, writes);
  double commit = WriteNs(true, writes);
  std::printf("plain write of 512 bytes: %.0f ns\n", plain);
  std::printf("write and commit: %.0f ns\n", commit);
  std::printf("ratio=%.2f\n", commit / plain);
  return 0;
}
