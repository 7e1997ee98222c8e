// Menu handles, their items and the Win16 menu template.
#include <cstring>

#include "platform/dialog/template_reader.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/internal.h"
#include "platform/pc/pc.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"

namespace pcv::menu {

using namespace win16;

MenuState& State() { return Pc::current().state<MenuState>(); }

Menu* Find(HMENU h) {
  auto& m = State().menus;
  auto it = m.find(h);
  return it == m.end() ? nullptr : &it->second;
}

Item* Locate(HMENU menu, UINT item, UINT flags, HMENU* owner, int* index) {
  Menu* m = Find(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = static_cast<int>(item);
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.flags & MF_POPUP) {
      if (Item* inner = Locate(static_cast<HMENU>(it.id), item, flags, owner, index)) return inner;
    } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
      if (owner) *owner = menu;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
  }
  return nullptr;
}

namespace {

HMENU NewMenu(bool popup) {
  auto& s = State();
  for (int tries = 0; tries < 0x4000; ++tries) {
    const HMENU h = s.next;
    s.next = static_cast<WORD>(s.next + 4);
    if (!s.next) s.next = 0x4A00;
    if (!s.menus.count(h)) {
      s.menus[h].popup = popup;
      return h;
    }
  }
  return 0;
}

Item MakeItem(UINT flags, UINT id, LPCSTR text) {
  Item it;
  it.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE | MF_END);
  it.id = id;
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  if (flags & MF_POPUP) {
    if (Menu* sub = Find(static_cast<HMENU>(id))) sub->popup = true;
  }
  return it;
}

void DestroyTree(HMENU h) {
  Menu* m = Find(h);
  if (!m) return;
  for (const Item& it : m->items) {
    if (it.flags & MF_POPUP) DestroyTree(static_cast<HMENU>(it.id));
  }
  State().menus.erase(h);
}

using dialog::TemplateReader;


// One level of the template: items until one carries MF_END.
bool ReadItems(TemplateReader& r, HMENU into, int depth) {
  if (depth > 16) return false;
  for (;;) {
    const UINT flags = r.u16();
    const UINT id = (flags & MF_POPUP) ? 0 : r.u16();
    const std::string text = r.str();
    if (!r.ok()) return false;
    Item it;
    it.flags = flags & ~MF_END;
    it.id = id;
    it.text = text;
    if (!flags && !id && text.empty()) it.flags = MF_SEPARATOR;
    if (flags & MF_POPUP) {
      const HMENU sub = NewMenu(true);
      if (!ReadItems(r, sub, depth + 1)) {
        DestroyTree(sub);
        return false;
      }
      it.id = sub;
    }
    Find(into)->items.push_back(it);
    if (flags & MF_END) return true;
  }
}

HMENU FromTemplate(const uint8_t* p, size_t n) {
  TemplateReader r(p, n);
  r.u16();  // version
  const uint16_t header = r.u16();
  r.skip(header);
  if (!r.ok()) return 0;
  const HMENU h = NewMenu(false);
  if (!ReadItems(r, h, 0)) {
    DestroyTree(h);
    return 0;
  }
  return h;
}

}  // namespace

}  // namespace pcv::menu

namespace win16 {

using pcv::menu::Find;
using pcv::menu::Item;
using pcv::menu::Locate;

HMENU CreateMenu() { return pcv::menu::NewMenu(false); }
HMENU CreatePopupMenu() { return pcv::menu::NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  if (!Find(menu)) return FALSE;
  pcv::menu::DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Find(menu) ? TRUE : FALSE; }

HMENU LoadMenu(HINSTANCE inst, LPCSTR name) {
  const auto* raw = pcv::resource::RawResource(inst, name, MAKEINTRESOURCE(pcv::resource::RT_MENU));
  return raw ? pcv::menu::FromTemplate(raw->data(), raw->size()) : 0;
}

HMENU LoadMenuIndirect(const void* tmpl) {
  // The size of a template in memory is not known; it ends at its last item,
  // and at the latest, as a dialog template does, where its segment ends.
  return tmpl ? pcv::menu::FromTemplate(static_cast<const uint8_t*>(tmpl), pcv::dialog::TemplateRoom(tmpl)) : 0;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, LPCSTR text) {
  auto* m = Find(menu);
  if (!m) return FALSE;
  m->items.push_back(pcv::menu::MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, LPCSTR text) {
  auto* m = Find(menu);
  if (!m) return FALSE;
  size_t at = m->items.size();
  HMENU owner = menu;
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) at = position;
  } else {
    int index = -1;
    if (Locate(menu, position, MF_BYCOMMAND, &owner, &index)) at = static_cast<size_t>(index);
    m = Find(owner);
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), pcv::menu::MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, LPCSTR text) {
  Item* it = Locate(menu, position, flags);
  if (!it) return FALSE;
  *it = pcv::menu::MakeItem(flags, idOrPopup, text);
  return TRUE;
}

namespace {
BOOL Take(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU owner = 0;
  int index = -1;
  Item* it = Locate(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  if (destroy && (it->flags & MF_POPUP)) pcv::menu::DestroyTree(static_cast<HMENU>(it->id));
  auto* m = Find(owner);
  m->items.erase(m->items.begin() + index);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, false); }

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Item* it = Locate(menu, item, flags);
  if (!it) return -1;
  const int old = static_cast<int>(it->flags & MF_CHECKED);
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Item* it = Locate(menu, item, flags);
  if (!it) return -1;
  const int old = static_cast<int>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Item* it = Locate(menu, item, flags);
  if (!it) return 0xFFFF;
  if (it->flags & MF_POPUP) {
    // A pop-up: its item count in the high byte.
    const auto* sub = Find(static_cast<HMENU>(it->id));
    const UINT n = sub ? static_cast<UINT>(sub->items.size()) : 0;
    return static_cast<UINT>((n << 8) | (it->flags & 0xFF));
  }
  return it->flags;
}

int GetMenuItemCount(HMENU menu) {
  auto* m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto* m = Find(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFF;
  const Item& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? 0xFFFF : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto* m = Find(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0;
  const Item& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? static_cast<HMENU>(it.id) : 0;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buf, int size, UINT flags) {
  Item* it = Locate(menu, item, flags);
  if (buf && size > 0) buf[0] = 0;
  if (!it || !buf || size <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(it->text.size()), size - 1);
  std::memcpy(buf, it->text.data(), static_cast<size_t>(n));
  buf[n] = 0;
  return n;
}

BOOL HiliteMenuItem(HWND, HMENU menu, UINT item, UINT flags) {
  Item* it = Locate(menu, item, flags);
  if (!it) return FALSE;
  it->flags = (it->flags & ~MF_HILITE) | (flags & MF_HILITE);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  if (!IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) return 0;
  return GetWindowWord(hwnd, GWW_ID);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
  if (menu && !Find(menu)) return FALSE;
  SetWindowWord(hwnd, GWW_ID, menu);
  return TRUE;
}

void DrawMenuBar(HWND hwnd) {
  // The bar is part of the frame: its items are drawn with it.
  if (IsWindow(hwnd) && GetMenu(hwnd)) SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  auto& s = pcv::menu::State().systemMenus;
  if (!IsWindow(hwnd)) return 0;
  auto it = s.find(hwnd);
  if (revert) {
    if (it != s.end()) {
      DestroyMenu(it->second);
      s.erase(it);
    }
    return 0;
  }
  if (it != s.end() && Find(it->second)) return it->second;
  // The window's own copy of the standard system menu.
  const HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
  s[hwnd] = m;
  return m;
}

}  // namespace win16
