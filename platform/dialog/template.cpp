// The Win16 dialog template, read byte for byte:
//   DWORD style, BYTE count, WORD x, y, cx, cy, menu, class, caption
//   [WORD points, face when DS_SETFONT]
// then for each item
//   WORD x, y, cx, cy, WORD id, DWORD style, class, text, BYTE n, n bytes.
// A menu or text is 0xFF and an ordinal word, or a NUL-terminated string;
// an item class of 0x80..0x85 names a predefined class.
#include "platform/dialog/dialog.h"
#include "platform/dialog/template_reader.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/kernel.h"

namespace pcv::dialog {

namespace {


const char* PredefinedClass(uint8_t b) {
  static const char* const names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  return b >= 0x80 && b <= 0x85 ? names[b - 0x80] : nullptr;
}

}  // namespace

bool ParseTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out) {
  if (!bytes) return false;
  TemplateReader r(bytes, size);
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

size_t TemplateRoom(const void* p) {
  const win16::FARPTR far = win16::FarPtrOf(p);
  return far ? FarRoom(far) : 0xFFFF;
}

}  // namespace pcv::dialog
