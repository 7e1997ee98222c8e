#include "platform/shell/group_file.h"

#include <cstdint>
#include <cstring>

namespace pcv::shell {

namespace {

constexpr size_t kHeaderSize = 34;
constexpr size_t kItemSize = 24;
// Items beyond this are not read: Program Manager holds at most 50 per group
// in practice, and a count in a damaged file must not make us loop for long.
constexpr size_t kMaxItems = 1024;

constexpr uint16_t kTagStart = 0x8000, kTagWorkDir = 0x8101, kTagHotKey = 0x8102,
                   kTagMinimized = 0x8103, kTagEnd = 0xFFFF;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Appends a NUL-terminated string; returns its offset.
uint16_t AddString(std::vector<uint8_t>& b, const std::string& s) {
  const size_t at = b.size();
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return static_cast<uint16_t>(at);
}

void AddTag(std::vector<uint8_t>& b, uint16_t id, uint16_t item, const void* data, size_t n) {
  const size_t at = b.size();
  b.resize(at + 6 + n);
  Put16(b, at, id);
  Put16(b, at + 2, item);
  Put16(b, at + 4, static_cast<uint16_t>(6 + n));
  if (n) std::memcpy(&b[at + 6], data, n);
}

// The string at `off`, up to its NUL or the end of `limit`.
bool StringAt(const std::vector<uint8_t>& b, size_t off, size_t limit, std::string* out) {
  if (off >= limit) return false;
  size_t end = off;
  while (end < limit && b[end]) ++end;
  out->assign(reinterpret_cast<const char*>(&b[off]), end - off);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildGroupFile(const Group& group) {
  const size_t n = group.items.size();
  std::vector<uint8_t> b(kHeaderSize + 2 * n, 0);
  std::memcpy(b.data(), "PMCC", 4);
  Put16(b, 8, group.showCmd);
  // The normal rectangle and the icon position: a place on a 640 x 480 screen.
  Put16(b, 10, 20);
  Put16(b, 12, 20);
  Put16(b, 14, 420);
  Put16(b, 16, 260);
  Put16(b, 24, 96);  // logical pixels per inch
  Put16(b, 26, 96);
  b[28] = 4;  // bits per pixel
  b[29] = 1;  // planes
  Put16(b, 32, static_cast<uint16_t>(n));
  Put16(b, 22, AddString(b, group.name));
  for (size_t i = 0; i < n; ++i) {
    const GroupItem& it = group.items[i];
    const size_t at = b.size();
    b.resize(at + kItemSize, 0);
    Put16(b, kHeaderSize + 2 * i, static_cast<uint16_t>(at));
    Put16(b, at, static_cast<uint16_t>(it.x));
    Put16(b, at + 2, static_cast<uint16_t>(it.y));
    Put16(b, at + 4, it.iconIndex);
    Put16(b, at + 18, AddString(b, it.name));
    Put16(b, at + 20, AddString(b, it.command));
    Put16(b, at + 22, AddString(b, it.iconPath));
  }
  Put16(b, 6, static_cast<uint16_t>(b.size()));
  AddTag(b, kTagStart, 0xFFFF, "PMCC", 4);
  for (size_t i = 0; i < n; ++i) {
    const GroupItem& it = group.items[i];
    const auto item = static_cast<uint16_t>(i);
    if (!it.workDir.empty())
      AddTag(b, kTagWorkDir, item, it.workDir.c_str(), it.workDir.size() + 1);
    if (it.hotKey) {
      const uint8_t hk[2] = {static_cast<uint8_t>(it.hotKey), static_cast<uint8_t>(it.hotKey >> 8)};
      AddTag(b, kTagHotKey, item, hk, 2);
    }
    if (it.minimized) AddTag(b, kTagMinimized, item, nullptr, 0);
  }
  AddTag(b, kTagEnd, 0xFFFF, nullptr, 0);
  if (b.size() % 2) b.push_back(0);
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) sum = static_cast<uint16_t>(sum + Get16(b, i));
  Put16(b, 4, static_cast<uint16_t>(0u - sum));
  return b;
}

std::optional<Group> ParseGroupFile(const std::vector<uint8_t>& b) {
  if (b.size() < kHeaderSize || std::memcmp(b.data(), "PMCC", 4) != 0) return std::nullopt;
  const size_t count = Get16(b, 32);
  if (count > kMaxItems || kHeaderSize + 2 * count > b.size()) return std::nullopt;
  // The group part ends at its recorded size (tags follow), or at the file's end.
  size_t groupEnd = Get16(b, 6);
  if (groupEnd < kHeaderSize || groupEnd > b.size()) groupEnd = b.size();
  Group g;
  std::vector<size_t> slotOf(count, SIZE_MAX);  // tags name slots, not items
  g.showCmd = Get16(b, 8);
  if (!StringAt(b, Get16(b, 22), groupEnd, &g.name)) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = Get16(b, kHeaderSize + 2 * i);
    if (at == 0) continue;  // an empty slot
    if (at + kItemSize > groupEnd) return std::nullopt;
    GroupItem it;
    it.x = static_cast<int16_t>(Get16(b, at));
    it.y = static_cast<int16_t>(Get16(b, at + 2));
    it.iconIndex = Get16(b, at + 4);
    if (!StringAt(b, Get16(b, at + 18), groupEnd, &it.name) ||
        !StringAt(b, Get16(b, at + 20), groupEnd, &it.command) ||
        !StringAt(b, Get16(b, at + 22), groupEnd, &it.iconPath))
      return std::nullopt;
    slotOf[i] = g.items.size();
    g.items.push_back(std::move(it));
  }
  // Tags; a damaged run of them ends the reading, keeping what came before.
  size_t at = groupEnd;
  while (at + 6 <= b.size()) {
    const uint16_t id = Get16(b, at), item = Get16(b, at + 2), cb = Get16(b, at + 4);
    if (id == kTagEnd || cb < 6 || at + cb > b.size()) break;
    if (item < count && slotOf[item] != SIZE_MAX) {
      GroupItem& it = g.items[slotOf[item]];
      if (id == kTagWorkDir) StringAt(b, at + 6, at + cb, &it.workDir);
      if (id == kTagHotKey && cb >= 8) it.hotKey = Get16(b, at + 6);
      if (id == kTagMinimized) it.minimized = true;
    }
    at += cb;
  }
  return g;
}

}  // namespace pcv::shell
