// The "KTR Tabs" window procedure: the ring of tabs, layout, messages,
// mouse and keyboard.  Painting is in paint.cpp.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "ui/tabs/internal.h"
#include "ui/tabs/tabs_internal.h"

namespace pcv::tabs {

using namespace win16;

ShownText ShowText(const std::string& given, bool noPrefix) {
  ShownText out;
  if (noPrefix) {
    out.text = given;
    return out;
  }
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] != '&') {
      out.text.push_back(given[i]);
      continue;
    }
    if (i + 1 >= given.size()) break;  // a '&' at the very end is dropped
    if (given[i + 1] == '&') {
      out.text.push_back('&');
      ++i;
      continue;
    }
    // A single '&': dropped; the first marks the next shown character.
    if (out.mnemonic < 0) out.mnemonic = static_cast<int>(out.text.size());
  }
  return out;
}

namespace {

bool SameTextCaseBlind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// --- The record and the ring ---

WORD Control::count() const { return Heap::u16(static_cast<WORD>(rec + ctl::kCount)); }
WORD Control::selected() const { return Heap::u16(static_cast<WORD>(rec + ctl::kSelected)); }
int16_t Control::hot() const { return static_cast<int16_t>(Heap::u16(static_cast<WORD>(rec + ctl::kHot))); }
DWORD Control::style() const { return Heap::u32(static_cast<WORD>(rec + ctl::kStyle)); }
WORD Control::state() const { return Heap::u16(static_cast<WORD>(rec + ctl::kState)) & 0xFF; }
WORD Control::get(WORD field) const { return Heap::u16(static_cast<WORD>(rec + field)); }
void Control::set(WORD field, WORD v) const { Heap::set16(static_cast<WORD>(rec + field), v); }
void Control::setState(WORD s) const {
  // The state is a byte; the spare byte after it stays.
  const WORD old = Heap::u16(static_cast<WORD>(rec + ctl::kState));
  Heap::set16(static_cast<WORD>(rec + ctl::kState), static_cast<WORD>((old & 0xFF00) | (s & 0xFF)));
}
DWORD Control::side() const { return style() & 0x0F; }

WORD Control::entry(int index) const {
  if (index < 0 || index >= count()) return 0;
  WORD e = get(ctl::kFirst);
  for (int i = 0; i < index && e; ++i) e = Heap::u16(static_cast<WORD>(e + tab::kNext));
  return e;
}

Control ControlOf(HWND h) { return Control{h, GetWindowWord(h, 0)}; }

namespace {

kernel::DataSegmentScope Ds() { return kernel::DataSegmentScope(Heap::Sel()); }

void Notify(const Control& c, WORD code) {
  const HWND owner = c.get(ctl::kOwner);
  if (owner) SendMessage(owner, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(c.hwnd)), MAKELONG(c.hwnd, code));
}

// Links `e` in front of `before` in the ring (at the end when `before` is
// first).
void LinkBefore(WORD e, WORD before) {
  const WORD prev = Heap::u16(static_cast<WORD>(before + tab::kPrev));
  Heap::set16(static_cast<WORD>(e + tab::kNext), before);
  Heap::set16(static_cast<WORD>(e + tab::kPrev), prev);
  Heap::set16(static_cast<WORD>(prev + tab::kNext), e);
  Heap::set16(static_cast<WORD>(before + tab::kPrev), e);
}

LRESULT InsertTab(const Control& c, WORD index, LPARAM lParam) {
  std::string given;
  if (!ReadFarString(static_cast<FARPTR>(lParam), &given)) {
    Notify(c, KTN_ADDFAILED);
    return -2;
  }
  // The given text, '&'s and all, against the texts the tabs show.
  for (int i = 0; i < c.count(); ++i) {
    if (SameTextCaseBlind(Heap::str(static_cast<WORD>(c.entry(i) + tab::kText)), given)) {
      Notify(c, KTN_ADDFAILED);
      return -2;
    }
  }
  const ShownText shown = ShowText(given, c.style() & KTS_NOPREFIX);
  HLOCAL e;
  {
    auto ds = Ds();
    e = LocalAlloc(LPTR, static_cast<UINT>(tab::kText + shown.text.size() + 1));
  }
  if (!e) {
    Notify(c, KTN_ADDFAILED);
    return -2;
  }
  for (size_t i = 0; i <= shown.text.size(); ++i) {
    const WORD at = static_cast<WORD>(e + tab::kText + i);
    const BYTE ch = i < shown.text.size() ? static_cast<BYTE>(shown.text[i]) : 0;
    // One byte at a time: the text's bytes end the block.
    if (auto* p = static_cast<BYTE*>(HostPtrOf(MAKELP(Heap::Sel(), at), 1))) *p = ch;
  }
  Heap::set16(static_cast<WORD>(e + tab::kMnemonic), static_cast<WORD>(shown.mnemonic));
  const WORD n = c.count();
  const WORD first = c.get(ctl::kFirst);
  WORD at = index;
  if (!first) {
    Heap::set16(static_cast<WORD>(e + tab::kNext), e);
    Heap::set16(static_cast<WORD>(e + tab::kPrev), e);
    c.set(ctl::kFirst, e);
    at = 0;
  } else if (index >= n) {
    LinkBefore(e, first);  // appended: first stays first
    at = n;
  } else {
    LinkBefore(e, c.entry(index));
    if (index == 0) c.set(ctl::kFirst, e);
  }
  c.set(ctl::kCount, static_cast<WORD>(n + 1));
  Layout(c, c.get(ctl::kNormalFont));
  RedrawRange(c, at, 0xFFFF);
  return at;
}

LRESULT DeleteTab(const Control& c, WORD index) {
  const WORD n = c.count();
  if (index >= n) return -1;
  // The repaint covers where the tabs were as well as where they are now:
  // the last one leaves nothing behind.  Justified tabs all change length.
  const WORD from = (c.style() & KTS_TABS_JUSTIFIED) ? 0 : index;
  RECT before{};
  RangeArea(c, from, 0xFFFF, &before);
  const WORD e = c.entry(index);
  const WORD prev = Heap::u16(static_cast<WORD>(e + tab::kPrev));
  const WORD next = Heap::u16(static_cast<WORD>(e + tab::kNext));
  if (n == 1) {
    c.set(ctl::kFirst, 0);
    c.set(ctl::kSelected, 0xFFFF);
  } else {
    Heap::set16(static_cast<WORD>(prev + tab::kNext), next);
    Heap::set16(static_cast<WORD>(next + tab::kPrev), prev);
    if (c.get(ctl::kFirst) == e) c.set(ctl::kFirst, next);
    // A selection at or above the deleted index moves down by one, so the
    // selected tab at 0 going leaves none.
    const WORD sel = c.selected();
    if (sel != 0xFFFF && sel >= index) c.set(ctl::kSelected, static_cast<WORD>(sel == 0 ? 0xFFFF : sel - 1));
  }
  {
    auto ds = Ds();
    LocalFree(e);
  }
  c.set(ctl::kCount, static_cast<WORD>(n - 1));
  Layout(c, c.get(ctl::kNormalFont));
  RECT now{}, area = before;
  if (c.count() && RangeArea(c, from, 0xFFFF, &now)) {
    area = RECT{std::min(before.left, now.left), std::min(before.top, now.top),
                std::max(before.right, now.right), std::max(before.bottom, now.bottom)};
  }
  PaintControl(c, &area);
  return n - 1;
}

void DeleteAll(const Control& c) {
  while (c.count()) {
    const WORD e = c.entry(c.count() - 1);
    const WORD prev = Heap::u16(static_cast<WORD>(e + tab::kPrev));
    const WORD next = Heap::u16(static_cast<WORD>(e + tab::kNext));
    Heap::set16(static_cast<WORD>(prev + tab::kNext), next);
    Heap::set16(static_cast<WORD>(next + tab::kPrev), prev);
    auto ds = Ds();
    LocalFree(e);
    c.set(ctl::kCount, static_cast<WORD>(c.count() - 1));
  }
  c.set(ctl::kFirst, 0);
  c.set(ctl::kSelected, 0xFFFF);
  c.set(ctl::kHot, 0xFFFF);
}

bool WriteRect(LPARAM lParam, const RECT& r) {
  auto* p = static_cast<BYTE*>(HostPtrOf(static_cast<FARPTR>(lParam), 8));
  if (!p) return false;
  std::memcpy(p, &r, 8);
  return true;
}

// Selects `index` as the user does, redrawing the old and the new tab.
void SelectTab(const Control& c, WORD index) {
  const WORD old = c.selected();
  c.set(ctl::kSelected, index);
  if (old != 0xFFFF) RedrawRange(c, old, old);
  if (index != 0xFFFF && index != old) RedrawRange(c, index, index);
}

bool KeyDown(const Control& c, WPARAM vk) {
  if (vk == VK_UP || vk == VK_DOWN) {
    Notify(c, vk == VK_UP ? KTN_UPKEY : KTN_DOWNKEY);
    return true;
  }
  if (vk != VK_LEFT && vk != VK_RIGHT) return false;
  const WORD sel = c.selected();
  int found = -1;
  if (vk == VK_LEFT) {
    if (sel == 0xFFFF || sel == 0) return false;
    for (int i = sel - 1; i >= 0 && found < 0; --i) {
      if (!(Heap::u16(static_cast<WORD>(c.entry(i) + tab::kFlags)) & 1)) found = i;
    }
  } else {
    for (int i = sel == 0xFFFF ? 0 : sel + 1; i < c.count() && found < 0; ++i) {
      if (!(Heap::u16(static_cast<WORD>(c.entry(i) + tab::kFlags)) & 1)) found = i;
    }
  }
  if (found < 0) return false;
  SelectTab(c, static_cast<WORD>(found));
  c.set(ctl::kHot, static_cast<WORD>(found));
  Notify(c, KTN_SELCHANGE);
  Notify(c, KTN_TRACK);
  return true;
}

void Mouse(const Control& c, UINT msg, LPARAM lParam) {
  const POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                 static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
  c.set(ctl::kHot, 0xFFFF);
  for (int i = 0; i < c.count(); ++i) {
    const WORD e = c.entry(i);
    const RECT r = Heap::rect(static_cast<WORD>(e + tab::kTabRect));
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    const bool enabled = !(Heap::u16(static_cast<WORD>(e + tab::kFlags)) & 1);
    if (msg == WM_LBUTTONDOWN && enabled) {
      SelectTab(c, static_cast<WORD>(i));
      if (GetFocus() != c.hwnd) SetFocus(c.hwnd);
      Notify(c, KTN_SELCHANGE);
    }
    c.set(ctl::kHot, static_cast<WORD>(i));
  }
  Notify(c, KTN_TRACK);
}

LRESULT EnableTabs(const Control& c, bool enable, LPARAM lParam) {
  const WORD n = c.count();
  if (!n) return 0;
  const WORD first = LOWORD(lParam) == 0xFFFF ? 0 : LOWORD(lParam);
  const WORD last = HIWORD(lParam) == 0xFFFF ? static_cast<WORD>(n - 1) : std::min<WORD>(HIWORD(lParam), static_cast<WORD>(n - 1));
  bool changed = false;
  for (int i = first; i <= last; ++i) {
    const WORD at = static_cast<WORD>(c.entry(i) + tab::kFlags);
    const WORD f = Heap::u16(at);
    const WORD nf = enable ? (f & ~1) : (f | 1);
    if (nf != f) Heap::set16(at, nf), changed = true;
  }
  if (changed) RedrawRange(c, first, last);
  return 0;
}

bool InPage(const Control& c, LPARAM lParam) {
  POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))), static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
  ScreenToClient(c.hwnd, &pt);
  const RECT page = PageRect(c);
  return pt.x >= page.left && pt.x < page.right && pt.y >= page.top && pt.y < page.bottom;
}

LRESULT TabMessage(const Control& c, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WORD index = static_cast<WORD>(wParam);
  const bool valid = index < c.count();
  const WORD e = valid ? c.entry(index) : 0;
  switch (msg) {
    case KTM_ADDTAB: return InsertTab(c, 0xFFFF, lParam);
    case KTM_INSERTTAB: return InsertTab(c, index, lParam);
    case KTM_DELETETAB: return DeleteTab(c, index);
    case KTM_GETCOUNT: return c.count();
    case KTM_GETSEL: return c.selected();
    case KTM_GETDATA: return valid ? static_cast<LRESULT>(Heap::u32(static_cast<WORD>(e + tab::kData))) : -1;
    case KTM_SETDATA:
      if (!valid) return -1;
      Heap::set32(static_cast<WORD>(e + tab::kData), static_cast<DWORD>(lParam));
      return 0;
    case KTM_GETTEXTLEN: return valid ? static_cast<LRESULT>(Heap::str(static_cast<WORD>(e + tab::kText)).size()) : -1;
    case KTM_GETTEXT: {
      if (!valid) return -1;
      const std::string t = Heap::str(static_cast<WORD>(e + tab::kText));
      auto* p = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(lParam), static_cast<DWORD>(t.size() + 1)));
      if (!p) return -1;
      std::memcpy(p, t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case KTM_DELETEALL:
      DeleteAll(c);
      Layout(c, c.get(ctl::kNormalFont));
      RedrawStrip(c);
      return 0;
    case KTM_SETSEL: {
      if (index != 0xFFFF && !valid) return -1;
      SelectTab(c, index);
      return c.selected();
    }
    case KTM_SETHEIGHT:
      c.set(ctl::kFixedDepth, index);
      Layout(c, c.get(ctl::kNormalFont));
      RedrawStrip(c);
      return 0;
    case KTM_GETPAGERECT: return WriteRect(lParam, PageRect(c)) ? 0 : -1;
    case KTM_ENABLETABS: return EnableTabs(c, wParam != 0, lParam);
    case KTM_GETTABRECT:
    case KTM_GETTEXTRECT: {
      if (!valid) return -1;
      const RECT r = Heap::rect(static_cast<WORD>(e + (msg == KTM_GETTABRECT ? tab::kTabRect : tab::kTextRect)));
      return WriteRect(lParam, r) ? 0 : -1;
    }
    case KTM_HITTEST: return static_cast<WORD>(c.hot());
    case KTM_FINDTAB: {
      std::string t;
      if (!ReadFarString(static_cast<FARPTR>(lParam), &t)) return 0xFFFF;
      for (int i = 0; i < c.count(); ++i) {
        if (SameTextCaseBlind(Heap::str(static_cast<WORD>(c.entry(i) + tab::kText)), t)) return i;
      }
      return 0xFFFF;
    }
    default: return 0;  // the rest at or above WM_USER do nothing
  }
}

}  // namespace

LRESULT TabsWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    HLOCAL rec;
    {
      auto ds = Ds();
      rec = LocalAlloc(LPTR, ctl::kSize);
    }
    if (!rec) return FALSE;
    SetWindowWord(h, 0, rec);
    return DefWindowProc(h, msg, wParam, lParam);
  }
  const Control c = ControlOf(h);
  if (!c.rec) return DefWindowProc(h, msg, wParam, lParam);
  if (msg >= WM_USER) return TabMessage(c, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CREATESTRUCT)));
      DWORD style = cs ? static_cast<DWORD>(cs->style) : static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      const DWORD side = style & 0x0F;
      // Exactly one side, or the top.
      if (side != KTS_TABS_TOP && side != KTS_TABS_LEFT && side != KTS_TABS_BOTTOM && side != KTS_TABS_RIGHT) {
        style = (style & ~0x0Fu) | KTS_TABS_TOP;
      }
      Heap::set32(static_cast<WORD>(c.rec + ctl::kStyle), style);
      c.set(ctl::kOwner, GetParent(h));
      c.setState(c.state() & ~0x07);
      c.set(ctl::kSelected, 0xFFFF);
      c.set(ctl::kHot, 0xFFFF);
      RebuildShared();
      Layout(c, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
      return 0;
    }
    case WM_NCDESTROY: {
      DeleteAll(c);
      for (WORD f : {c.get(ctl::kNormalFont), c.get(ctl::kBoldFont)}) {
        if (f) DeleteObject(f);
      }
      {
        auto ds = Ds();
        LocalFree(c.rec);
      }
      SetWindowWord(h, 0, 0);
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_GETDLGCODE: return 0x2001;  // a button that wants the arrow keys
    case WM_ERASEBKGND: return 1;
    case WM_SHOWWINDOW: return 0;
    case WM_SETFONT:
      Layout(c, static_cast<HFONT>(wParam));
      if (lParam) RedrawStrip(c);
      return 0;
    case WM_GETFONT: return c.get(ctl::kNormalFont);
    case WM_SIZE: {
      const LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      Layout(c, c.get(ctl::kNormalFont));
      RedrawAll(c);
      return r;
    }
    case WM_ENABLE:
      c.setState(wParam ? (c.state() & ~kStateDisabled) : (c.state() | kStateDisabled));
      RedrawRange(c, 0, 0xFFFF);
      return 0;
    case WM_SETREDRAW: {
      const bool wasOff = c.state() & kStateNoRedraw;
      if (!wParam) {
        c.setState(c.state() | kStateNoRedraw);
      } else {
        c.setState(c.state() & ~kStateNoRedraw);
        if (wasOff) RedrawAll(c);
      }
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_SYSCOLORCHANGE: RebuildShared(); return 0;
    case WM_NCHITTEST:
      if (InPage(c, lParam)) return HTTRANSPARENT;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_PAINT: controls::TakePaint(h); PaintControl(c, nullptr); return 0;
    case WM_KEYDOWN:
      if (KeyDown(c, wParam)) return 0;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      Mouse(c, msg, lParam);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      FocusMark(c, msg == WM_SETFOCUS);
      Notify(c, msg == WM_SETFOCUS ? KTN_SETFOCUS : KTN_KILLFOCUS);
      return DefWindowProc(h, msg, wParam, lParam);
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace pcv::tabs
