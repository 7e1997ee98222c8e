// Profile reads and writes: an initialization file's text, then a section,
// a key and a value (the parts cut at NULs) that are read, listed, written
// and deleted through the profile calls.  A plain name written reads back.
#include <cctype>
#include <cstring>

#include "fuzz/fuzz_pc.h"
#include "platform/kernel/profile.h"

using namespace pcv;
using namespace win16;

namespace {

constexpr char kFile[] = "C:\\WINDOWS\\FUZZ.INI";

bool Plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Every key of a section through the NULL-key listing, each read in full.
void ReadSection(const char* section) {
  char list[2048];
  const int n = GetPrivateProfileString(section, nullptr, "", list, sizeof list, kFile);
  for (const char* k = list; k < list + n && *k; k += std::strlen(k) + 1) {
    char value[300];
    GetPrivateProfileString(section, k, "none", value, sizeof value, kFile);
    GetPrivateProfileString(section, k, "none", value, 2, kFile);
    GetPrivateProfileInt(section, k, -1, kFile);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  const auto parts = fuzz::SplitAtNul(fuzz::Text(data, size), 4);
  const std::string &text = parts[0], &section = parts[1], &key = parts[2], &value = parts[3];
  pc->writeFile(kFile, text);
  pc->runTask([&] {
    ReadSection(section.c_str());
    char one[1];
    GetPrivateProfileString(section.c_str(), key.c_str(), "default", one, sizeof one, kFile);
    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kFile)) return;
    char back[300];
    GetPrivateProfileString(section.c_str(), key.c_str(), "", back, sizeof back, kFile);
    if (Plain(section) && Plain(key) && Plain(value) && value.size() < sizeof back && value != back)
      fuzz::Finding("a plain value written does not read back");
    ReadSection(section.c_str());
    WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, kFile);
    WritePrivateProfileString(section.c_str(), nullptr, nullptr, kFile);
    ReadSection(section.c_str());
  });
  return 0;
}
