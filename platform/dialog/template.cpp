// The Win16 dialog template, read byte for byte:
//   DWORD style, BYTE count, WORD x, y, cx, cy, menu, class, caption
//   [WORD points, face when DS_SETFONT]
// then for each item
//   WORD x, y, cx, cy, WORD id, DWORD style, class, text, BYTE n, n bytes.
// A menu or text is 0xFF and an ordinal word, or a NUL-terminated string;
// an item class of 0x80..0x85 names a predefined class.
#include "platform/dialog/dialog.h"

namespace pcv::dialog {

namespace {

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  uint8_t u8() {
    if (at_ + 1 > n_) return fail();
    return p_[at_++];
  }
  uint16_t u16() {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  std::string str() {
    std::string s;
    for (uint8_t c = u8(); ok_ && c; c = u8()) s.push_back(static_cast<char>(c));
    return s;
  }
  // A name or an ordinal after 0xFF.
  std::string nameOrOrdinal() {
    if (at_ < n_ && p_[at_] == 0xFF) {
      ++at_;
      return "#" + std::to_string(u16());
    }
    return str();
  }

 private:
  uint8_t fail() {
    ok_ = false;
    at_ = n_;
    return 0;
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

const char* PredefinedClass(uint8_t b) {
  static const char* const names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  return b >= 0x80 && b <= 0x85 ? names[b - 0x80] : nullptr;
}

}  // namespace

bool ParseTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out) {
  if (!bytes) return false;
  Reader r(bytes, size);
  DialogTemplate t;
  t.style = r.u32();
  const int count = r.u8();
  t.x = static_cast<int16_t>(r.u16());
  t.y = static_cast<int16_t>(r.u16());
  t.cx = static_cast<int16_t>(r.u16());
  t.cy = static_cast<int16_t>(r.u16());
  t.menu = r.nameOrOrdinal();
  t.className = r.str();
  t.caption = r.str();
  if (t.style & win16::DS_SETFONT) {
    t.pointSize = r.u16();
    t.face = r.str();
  }
  for (int i = 0; i < count && r.ok(); ++i) {
    ItemTemplate it;
    it.x = static_cast<int16_t>(r.u16());
    it.y = static_cast<int16_t>(r.u16());
    it.cx = static_cast<int16_t>(r.u16());
    it.cy = static_cast<int16_t>(r.u16());
    it.id = r.u16();
    it.style = r.u32();
    const uint8_t first = r.u8();
    if (const char* pre = PredefinedClass(first)) {
      it.className = pre;
    } else if (first) {
      it.className.assign(1, static_cast<char>(first));
      it.className += r.str();
    }
    it.text = r.nameOrOrdinal();
    const int extra = r.u8();
    for (int k = 0; k < extra; ++k) it.extra.push_back(r.u8());
    t.items.push_back(std::move(it));
  }
  if (!r.ok()) return false;
  *out = std::move(t);
  return true;
}

}  // namespace pcv::dialog
