// Pages from 16-bit DIALOG templates: the template is read byte by byte
// from the locked resource, and the page's controls are made in the owner
// dialog, inside the tab control's page rectangle.
#include <cstdio>
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/template_reader.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/tab_set.h"

namespace pcv::vsui {

namespace {

using dialog::TemplateReader;

constexpr DWORD kVisible = 0x10000000;
constexpr BYTE kMnemonicOff = 0xFE;
const char* const kPredefined[] = {"Button", "Edit", "Static", "Listbox", "Scrollbar", "Combobox"};

// Copies a string of the template, at most `size` - 1 bytes.
void CopyString(TemplateReader& r, char* out, size_t size) {
  size_t n = 0;
  for (uint8_t c = r.u8(); r.ok() && c; c = r.u8()) {
    if (n + 1 < size) out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
}

void SkipString(TemplateReader& r) {
  for (uint8_t c = r.u8(); r.ok() && c; c = r.u8()) {
  }
}

}  // namespace

const uint8_t* ParseDialogItem(const uint8_t* item, const uint8_t* end, ItemFields* f, char* cls,
                               char* text, const uint8_t** creation) {
  if (!item || item >= end) return nullptr;
  TemplateReader r(item, static_cast<size_t>(end - item));
  f->x = static_cast<int16_t>(r.u16());
  f->y = static_cast<int16_t>(r.u16());
  f->cx = static_cast<int16_t>(r.u16());
  f->cy = static_cast<int16_t>(r.u16());
  f->id = r.u16();
  f->style = r.u32();
  if (item + r.offset() < end && (item[r.offset()] & 0x80)) {
    const uint8_t code = r.u8() & 0x0F;
    std::snprintf(cls, kItemClassMax, "%s", code < 6 ? kPredefined[code] : "");
  } else {
    CopyString(r, cls, kItemClassMax);
  }
  if (item + r.offset() < end && item[r.offset()] == 0xFF) {
    r.u8();
    std::snprintf(text, kItemTextMax, "#%d", r.u16());
  } else {
    CopyString(r, text, kItemTextMax);
  }
  const uint8_t count = r.u8();
  *creation = count ? item + r.offset() : nullptr;
  r.skip(count);
  if (!r.ok()) return nullptr;
  return item + r.offset();
}

int LoadPageTemplate(PageRecord* page) {
  HRSRC found =
      FindResource(page->instance, page->templateName, MAKEINTRESOURCE(resource::RT_DIALOG));
  if (!found) return 0;
  HGLOBAL res = LoadResource(page->instance, found);
  if (!res) return 0;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(res));
  const DWORD size = SizeofResource(page->instance, found);
  if (!bytes) {
    FreeResource(res);
    return 0;
  }
  TemplateReader r(bytes, size);
  const DWORD style = r.u32();
  page->items = r.u8();
  r.u16();  // x
  r.u16();  // y
  page->width = r.u16();
  page->height = r.u16();
  // The menu: 0xFF and a number, or a string.
  if (r.offset() < size && bytes[r.offset()] == 0xFF) {
    r.u8();
    r.u16();
  } else {
    SkipString(r);
  }
  SkipString(r);  // class
  SkipString(r);  // caption
  if (style & DS_SETFONT) {
    r.u16();
    SkipString(r);
  }
  if (!r.ok()) {
    UnlockResource(res);
    FreeResource(res);
    return 0;
  }
  page->resource = res;
  page->templateBase = bytes;
  page->templateSize = size;
  page->firstItem = bytes + r.offset();
  return 1;
}

void FreePageTemplate(PageRecord* page) {
  DestroyPageControls(page);
  if (page->resource) {
    UnlockResource(page->resource);
    FreeResource(page->resource);
  }
  page->resource = 0;
  page->templateBase = nullptr;
  page->firstItem = nullptr;
  page->templateSize = 0;
  page->items = 0;
}

HWND* PageWindows(PageRecord* page) {
  return page->windows ? static_cast<HWND*>(LocalLock(page->windows)) : nullptr;
}

int CreatePageControls(PageRecord* page, HWND owner, WORD areaId) {
  HWND area = IsWindow(owner) ? GetDlgItem(owner, areaId) : 0;
  if (!area || !page->firstItem) return 0;
  RECT size{0, 0, static_cast<INT>(page->width), static_cast<INT>(page->height)};
  MapDialogRect(owner, &size);
  POINT origin{0, 0};
  if (IsTabControl(area)) {
    const RECT pr = PageArea(owner, area);
    origin.x = pr.left + ((pr.right - pr.left) - size.right) / 2;
    origin.y = pr.top + ((pr.bottom - pr.top) - size.bottom) / 2;
  } else {
    RECT wr;
    GetWindowRect(area, &wr);
    origin = POINT{wr.left, wr.top};
    ScreenToClient(owner, &origin);
  }
  page->windows =
      LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<UINT>(page->items * sizeof(HWND)) + 2);
  if (!page->windows) return 0;
  const auto instance = static_cast<HINSTANCE>(GetWindowWord(owner, GWW_HINSTANCE));
  const HFONT font = static_cast<HFONT>(SendMessage(owner, WM_GETFONT, 0, 0));
  const uint8_t* end = page->templateBase + page->templateSize;
  const uint8_t* item = page->firstItem;
  HWND previous = area;
  for (WORD i = 0; i < page->items; ++i) {
    ItemFields f{};
    char cls[kItemClassMax], text[kItemTextMax];
    const uint8_t* creation = nullptr;
    const uint8_t* next = ParseDialogItem(item, end, &f, cls, text, &creation);
    if (!next) return 0;
    RECT r{static_cast<INT>(f.x), static_cast<INT>(f.y), static_cast<INT>(f.x + f.cx),
           static_cast<INT>(f.y + f.cy)};
    MapDialogRect(owner, &r);
    HWND c = CreateWindowEx(0, cls, text, f.style & ~kVisible, origin.x + r.left, origin.y + r.top,
                            r.right - r.left, r.bottom - r.top, owner, f.id, instance,
                            const_cast<uint8_t*>(creation));
    if (!c) return 0;
    static_cast<HWND*>(LocalLock(page->windows))[i] = c;
    LocalUnlock(page->windows);
    SetWindowPos(c, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = c;
    if (font) SendMessage(c, WM_SETFONT, font, 0);
    if (Engine().threeD) Ctl3dSubclassCtl(c);
    item = next;
  }
  return 1;
}

void DestroyPageControls(PageRecord* page) {
  if (!page->windows) return;
  auto* w = static_cast<HWND*>(LocalLock(page->windows));
  for (WORD i = 0; i < page->items; ++i) {
    if (w[i] && IsWindow(w[i])) DestroyWindow(w[i]);
  }
  LocalUnlock(page->windows);
  LocalFree(page->windows);
  page->windows = 0;
}

void ShowPageControls(PageRecord* page, bool show) {
  if (!page->windows) return;
  auto* w = static_cast<HWND*>(LocalLock(page->windows));
  for (WORD i = 0; i < page->items; ++i) {
    HWND c = w[i];
    if (!c) continue;
    if (!show) ShowWindow(c, SW_HIDE);
    const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
    const LRESULT wants = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    if ((code & (DLGC_BUTTON | DLGC_STATIC)) && !(code & wants) &&
        !(static_cast<DWORD>(GetWindowLong(c, GWL_STYLE)) & SS_NOPREFIX)) {
      char t[kItemTextMax];
      const int n = GetWindowText(c, t, sizeof t);
      bool changed = false;
      for (int k = 0; k < n; ++k) {
        const char from = show ? static_cast<char>(kMnemonicOff) : '&';
        if (t[k] == from) {
          t[k] = show ? '&' : static_cast<char>(kMnemonicOff);
          changed = true;
        }
      }
      if (changed) SetWindowText(c, t);
    }
    if (show) ShowWindow(c, SW_SHOWNA);
  }
  LocalUnlock(page->windows);
}

}  // namespace pcv::vsui
