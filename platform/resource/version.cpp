// Version information: GetFileVersionInfoSize, GetFileVersionInfo and
// VerQueryValue over a module's VERSIONINFO resource; the VER module.
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos/drives.h"
#include "platform/resource/icons.h"
#include "platform/resource/resource.h"

namespace pcv::resource {

using namespace win16;

bool ReadDosFile(LPCSTR file, std::vector<uint8_t>& bytes) {
  if (!file) return false;
  const std::string full = dos::FullPath(file);
  auto host = full.empty() ? std::nullopt : dos::HostPathOf(full);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

const ModuleDef* ModuleOfFile(const std::vector<uint8_t>& bytes) {
  static constexpr char kMagic[] = "PCVOSTA-MODULE ";
  const size_t n = sizeof(kMagic) - 1;
  if (bytes.size() < n || std::memcmp(bytes.data(), kMagic, n) != 0) return nullptr;
  std::string name;
  for (size_t i = n; i < bytes.size() && !std::isspace(bytes[i]); ++i) name += static_cast<char>(bytes[i]);
  return FindModuleDef(name);
}

namespace {

const Resource* VersionOf(LPCSTR file) {
  std::vector<uint8_t> bytes;
  if (!ReadDosFile(file, bytes)) return nullptr;
  const ModuleDef* def = ModuleOfFile(bytes);
  const auto* list = def ? ResourcesOf(*def) : nullptr;
  if (!list) return nullptr;
  // A block too short for the root's two sizes is no version block.
  for (const Resource& r : *list)
    if (r.type.isId && r.type.id == RT_VERSION) return r.data.size() >= 4 ? &r : nullptr;
  return nullptr;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
size_t Align4(size_t v) { return (v + 3) & ~size_t{3}; }

// A node's key against a path component; the key is read no further than
// `room` bytes, and one that has no NUL inside them matches nothing.
bool SameKey(const char* a, size_t room, const std::string& b) {
  size_t i = 0;
  for (; i < room && a[i] && i < b.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return i < room && !a[i] && i == b.size();
}

}  // namespace

}  // namespace pcv::resource

namespace win16 {

using namespace pcv::resource;

DWORD GetFileVersionInfoSize(LPCSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  const Resource* r = VersionOf(file);
  return r ? static_cast<DWORD>(r->data.size()) : 0;
}

BOOL GetFileVersionInfo(LPCSTR file, DWORD, DWORD len, void* data) {
  const Resource* r = VersionOf(file);
  if (!r || !data || len == 0) return FALSE;
  const size_t n = std::min<size_t>(len, r->data.size());
  std::memcpy(data, r->data.data(), n);
  // A cut-short copy (or a root claiming more than the block holds) says
  // so in its root size, so that a walk stays inside the copy.
  if (n >= 2 && Le16(static_cast<const uint8_t*>(data)) > n) {
    auto* p = static_cast<uint8_t*>(data);
    p[0] = static_cast<uint8_t>(n), p[1] = static_cast<uint8_t>(n >> 8);
  }
  return TRUE;
}

BOOL VerQueryValue(const void* block, LPCSTR sub, void** buffer, UINT* len) {
  if (!block || !sub || !buffer || !len) return FALSE;
  const auto* base = static_cast<const uint8_t*>(block);
  size_t node = 0, end = Le16(base);
  if (end < 4) return FALSE;  // not even the root's two sizes
  // Walk one path component at a time from the root's children.
  std::string path(sub);
  size_t at = 0;
  for (;;) {
    while (at < path.size() && path[at] == '\\') ++at;
    const size_t cbNode = Le16(base + node);
    const size_t cbValue = Le16(base + node + 2);
    const char* key = reinterpret_cast<const char*>(base + node + 4);
    const size_t keyLen = strnlen(key, cbNode > 4 ? cbNode - 4 : 0);
    const size_t valueAt = Align4(node + 4 + keyLen + 1);
    if (at >= path.size()) {
      if (valueAt + cbValue > node + cbNode) return FALSE;
      *buffer = const_cast<uint8_t*>(base + valueAt);
      *len = static_cast<UINT>(cbValue);
      return cbValue > 0 ? TRUE : FALSE;
    }
    const size_t slash = path.find('\\', at);
    const std::string want = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? path.size() : slash;
    size_t child = Align4(valueAt + cbValue);
    end = node + cbNode;
    bool found = false;
    while (child + 4 < end) {
      const size_t cb = Le16(base + child);
      if (cb < 4 || child + cb > end) return FALSE;
      if (SameKey(reinterpret_cast<const char*>(base + child + 4), cb - 4, want)) {
        node = child;
        found = true;
        break;
      }
      child = Align4(child + cb);
    }
    if (!found) return FALSE;
  }
}

}  // namespace win16

namespace pcv::resource {
namespace {

const ModuleDef kVer{
    .name = "VER",
    .fileName = "VER.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            // ord name                      entry
            {2, "GETFILEVERSIONINFOSIZE", PCV_PROC(win16::GetFileVersionInfoSize)},
            {3, "GETFILEVERSIONINFO", PCV_PROC(win16::GetFileVersionInfo)},
            {11, "VERQUERYVALUE", PCV_PROC(win16::VerQueryValue)},
        },
    .boot = true,
};
ModuleRegistration reg(kVer);

}  // namespace
}  // namespace pcv::resource
