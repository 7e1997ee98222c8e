// The clipboard's state, per PC.
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"

namespace pcv::clipboard {

using namespace win16;

namespace {

struct Entry {
  UINT format = 0;
  HANDLE data = 0;  // 0: promised, rendered on demand
};

struct ClipboardState {
  bool watching = false;
  bool open = false;
  HWND openWindow = 0;
  Task* openTask = nullptr;
  HWND owner = 0;
  std::vector<Entry> entries;  // in the order they were set
};

ClipboardState& State() {
  auto& s = Pc::current().state<ClipboardState>();
  if (!s.watching) {
    s.watching = true;
    // A task that ends with the clipboard open closes it.
    Pc::current().scheduler().onTaskExit([](Task& t) {
      auto& st = Pc::current().state<ClipboardState>();
      if (st.open && st.openTask == &t) st.open = false, st.openWindow = 0, st.openTask = nullptr;
    });
  }
  return s;
}

bool OpenedByCaller(const ClipboardState& s) {
  return s.open && s.openTask == Pc::current().scheduler().current();
}

// Bitmaps and palettes are GDI objects; the rest are global blocks.
void FreeData(UINT format, HANDLE h) {
  if (!h) return;
  if (format == CF_BITMAP || format == CF_PALETTE) DeleteObject(h);
  else GlobalFree(h);
}

Entry* FindEntry(ClipboardState& s, UINT format) {
  for (Entry& e : s.entries) {
    if (e.format == format) return &e;
  }
  return nullptr;
}

}  // namespace

}  // namespace pcv::clipboard

namespace win16 {

using pcv::clipboard::State;

BOOL OpenClipboard(HWND hwnd) {
  auto& s = State();
  if (s.open) return FALSE;
  s.open = true;
  s.openWindow = hwnd;
  s.openTask = pcv::Pc::current().scheduler().current();
  return TRUE;
}

BOOL CloseClipboard() {
  auto& s = State();
  if (!pcv::clipboard::OpenedByCaller(s)) return FALSE;
  s.open = false;
  s.openWindow = 0;
  s.openTask = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& s = State();
  if (!pcv::clipboard::OpenedByCaller(s)) return FALSE;
  if (s.owner && IsWindow(s.owner)) SendMessage(s.owner, WM_DESTROYCLIPBOARD, 0, 0);
  for (const auto& e : s.entries) pcv::clipboard::FreeData(e.format, e.data);
  s.entries.clear();
  s.owner = s.openWindow;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& s = State();
  if (!format) return 0;
  // The owner renders a promised format while another program has the
  // clipboard open: that is allowed without opening it.
  const bool rendering = data && s.owner && pcv::clipboard::FindEntry(s, format) &&
                         !pcv::clipboard::FindEntry(s, format)->data;
  if (!pcv::clipboard::OpenedByCaller(s) && !rendering) return 0;
  if (auto* e = pcv::clipboard::FindEntry(s, format)) {
    if (e->data != data) pcv::clipboard::FreeData(format, e->data);
    e->data = data;
  } else {
    s.entries.push_back({format, data});
  }
  return data ? data : 0;
}

HANDLE GetClipboardData(UINT format) {
  auto& s = State();
  if (!pcv::clipboard::OpenedByCaller(s)) return 0;
  auto* e = pcv::clipboard::FindEntry(s, format);
  if (!e) return 0;
  if (!e->data && s.owner && IsWindow(s.owner)) {
    SendMessage(s.owner, WM_RENDERFORMAT, format, 0);
    e = pcv::clipboard::FindEntry(s, format);
  }
  return e ? e->data : 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  return pcv::clipboard::FindEntry(State(), format) ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  auto& s = State();
  if (!pcv::clipboard::OpenedByCaller(s)) return 0;
  if (!format) return s.entries.empty() ? 0 : s.entries.front().format;
  for (size_t i = 0; i + 1 < s.entries.size(); ++i) {
    if (s.entries[i].format == format) return s.entries[i + 1].format;
  }
  return 0;
}

int CountClipboardFormats() { return static_cast<int>(State().entries.size()); }

// Registered formats are global atoms (0xC000 and up); the same name,
// case-blind, gives the same number.
UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name) return 0;
  return GlobalAddAtom(name);
}

int GetClipboardFormatName(UINT format, LPSTR buf, int size) {
  if (format < 0xC000 || !buf || size <= 0) return 0;
  return static_cast<int>(GlobalGetAtomName(static_cast<ATOM>(format), buf, size));
}

HWND GetClipboardOwner() {
  auto& s = State();
  return s.owner && IsWindow(s.owner) ? s.owner : 0;
}

HWND GetOpenClipboardWindow() {
  auto& s = State();
  return s.open ? s.openWindow : 0;
}

}  // namespace win16
