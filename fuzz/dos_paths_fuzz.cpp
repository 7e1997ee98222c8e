// DOS names and paths with delete, rename and create: the bytes are lines
// of one operation each, a letter and its paths ("C name", "R from|to"):
//   C create and write  D delete   R rename   M make directory
//   X remove directory  H change directory    O open and read
//   A get attributes    F find first and every next
// Every host path a DOS path maps to lies inside its drive's folder.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/pc/pc.h"

using namespace pcv;

namespace {

// The host path of a DOS path, as creating it would use it, must stay in
// the PC's drive folder.
void CheckInside(const std::string& path) {
  const std::string full = dos::FullPath(path);
  if (full.empty()) return;
  const auto drive = Pc::current().driveFolder(full[0]);
  for (const auto& host : {dos::HostPathOf(full), dos::HostPathForCreate(full)}) {
    if (!host) continue;
    const auto rel = std::filesystem::weakly_canonical(*host).lexically_relative(std::filesystem::weakly_canonical(drive));
    if (rel.empty() || *rel.begin() == "..") fuzz::Finding(path + " maps outside its drive: " + host->string());
  }
}

void Run(char op, const std::string& a, const std::string& b) {
  uint16_t err = 0;
  CheckInside(a);
  switch (op) {
    case 'C': {
      const int h = dos::Create(a, 0, false, &err);
      if (h >= 0) {
        dos::Write(h, b.data(), static_cast<uint32_t>(b.size()), &err);
        dos::Close(h, &err);
      }
      break;
    }
    case 'D': dos::Delete(a, &err); break;
    case 'R':
      CheckInside(b);
      dos::Rename(a, b, &err);
      break;
    case 'M': dos::MakeDirectory(a, &err); break;
    case 'X': dos::RemoveDirectory(a, &err); break;
    case 'H': dos::ChangeDirectory(a, &err); break;
    case 'O': {
      const int h = dos::Open(a, dos::kOpenRead, &err);
      if (h >= 0) {
        char buf[256];
        dos::Read(h, buf, sizeof buf, &err);
        dos::Close(h, &err);
      }
      break;
    }
    case 'A': {
      uint8_t attributes = 0;
      dos::GetAttributes(a, &attributes, &err);
      break;
    }
    case 'F': {
      uint8_t record[43] = {};
      for (bool more = dos::FindFirst(a, 0x16, record, &err); more; more = dos::FindNext(record, &err)) {
      }
      break;
    }
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  // Files and directories made by one input are gone for the next.
  pc->renew();
  const std::string text(fuzz::Text(data, size));
  pc->runTask([&] {
    size_t at = 0;
    for (int ops = 0; at < text.size() && ops < 64; ++ops) {
      size_t eol = text.find('\n', at);
      if (eol == std::string::npos) eol = text.size();
      const std::string line = text.substr(at, eol - at);
      at = eol + 1;
      if (line.size() < 2) continue;
      const size_t bar = line.find('|', 2);
      const std::string a = line.substr(2, bar == std::string::npos ? std::string::npos : bar - 2);
      const std::string b = bar == std::string::npos ? std::string() : line.substr(bar + 1);
      Run(line[0], a, b);
    }
  });
  return 0;
}
