// The dialog editors' interfaces: control information records, the style
// dialog and the style as text.
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/kernel/thunks.h"
#include "platform/resource/resource.h"
#include "ui/tabs/editor.h"
#include "ui/tabs/internal.h"

namespace pcv::tabs {

using namespace win16;

namespace {

struct EditorArgs {
  HWND owner = 0;
  HGLOBAL style = 0;
  FARPROC strToId = nullptr;
  FARPROC idToStr = nullptr;
};
EditorArgs& Args() { return DllData<EditorArgs>(KtrTabsModule()); }

HINSTANCE Inst() { return SharedObjects().instance; }

void PutString(BYTE* at, UINT id, int size) { LoadString(Inst(), id, reinterpret_cast<LPSTR>(at), size); }
void Put16(BYTE* at, WORD v) { at[0] = static_cast<BYTE>(v), at[1] = static_cast<BYTE>(v >> 8); }
void Put32(BYTE* at, DWORD v) { Put16(at, static_cast<WORD>(v)), Put16(at + 2, static_cast<WORD>(v >> 16)); }

// Version, one type, class (20), title (94), 10 reserved bytes, then the
// type: type, width, height, style, description (22) [, bitmap, cursor].
HGLOBAL ControlInfo(DWORD size, WORD version, int titleLimit, DWORD style, UINT descrString) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!h) return 0;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return 0;
  }
  Put16(p + 0, version);
  Put16(p + 2, 1);
  PutString(p + 4, 0, 20);
  PutString(p + 24, 1, titleLimit);
  BYTE* type = p + 128;
  Put16(type + 0, 0);
  Put16(type + 2, 100);
  Put16(type + 4, 100);
  Put32(type + 6, style);
  PutString(type + 10, descrString, 22);
  GlobalUnlock(h);
  return h;
}

// The side by the order the text uses: left, right, top, else bottom.
int SideIndex(DWORD style) {
  if (style & KTS_TABS_LEFT) return 0;
  if (style & KTS_TABS_RIGHT) return 1;
  if (style & KTS_TABS_TOP) return 2;
  return 3;
}

constexpr int kSideIds[] = {102, 103, 104, 105};
constexpr DWORD kSideBits[] = {KTS_TABS_LEFT, KTS_TABS_RIGHT, KTS_TABS_TOP, KTS_TABS_BOTTOM};
struct BitBox {
  int id;
  DWORD bit;
};
constexpr BitBox kLowBoxes[] = {{101, KTS_TABS_JUSTIFIED}, {106, KTS_TABS_SORTED}, {124, KTS_NOPREFIX}};
constexpr BitBox kHighBoxes[] = {{120, 0x10000000}, {121, 0x08000000}, {122, 0x00020000}, {123, 0x00010000}};

BOOL StyleDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* block = static_cast<BYTE*>(GlobalLock(Args().style));
      if (!block) return FALSE;
      DWORD style;
      std::memcpy(&style, block + kStyleOffset, 4);
      GlobalUnlock(Args().style);
      CheckRadioButton(dlg, 102, 105, kSideIds[SideIndex(style)]);
      CheckRadioButton(dlg, 107, 108, (style & KTS_COLOR_BTNFACE) ? 108 : 107);
      for (const BitBox& b : kLowBoxes) CheckDlgButton(dlg, b.id, (style & b.bit) ? 1 : 0);
      for (const BitBox& b : kHighBoxes) CheckDlgButton(dlg, b.id, (style & b.bit) ? 1 : 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        auto* block = static_cast<BYTE*>(GlobalLock(Args().style));
        if (block) {
          DWORD style;
          std::memcpy(&style, block + kStyleOffset, 4);
          DWORD high = style & 0xFFFF0000u;
          for (const BitBox& b : kHighBoxes) {
            high &= ~b.bit;
            if (IsDlgButtonChecked(dlg, b.id)) high |= b.bit;
          }
          DWORD low = KTS_TABS_BOTTOM;
          for (int i = 0; i < 3; ++i) {
            if (IsDlgButtonChecked(dlg, kSideIds[i])) {
              low = kSideBits[i];
              break;
            }
          }
          if (IsDlgButtonChecked(dlg, 108)) low |= KTS_COLOR_BTNFACE;
          for (const BitBox& b : kLowBoxes) {
            if (IsDlgButtonChecked(dlg, b.id)) low |= b.bit;
          }
          style = high | low;
          std::memcpy(block + kStyleOffset, &style, 4);
          GlobalUnlock(Args().style);
        }
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

BOOL ShowStyleDialog(HWND owner, HGLOBAL style, FARPROC strToId, FARPROC idToStr, DLGPROC proc) {
  Args() = EditorArgs{owner, style, strToId, idToStr};
  const int r = DialogBoxParam(Inst(), MAKEINTRESOURCE(1), owner, proc, 0);
  return r == 1 ? 1 : 0;
}

UINT StyleText(DWORD style, LPSTR buffer, UINT size) {
  if (!buffer || !size) return 0;
  buffer[0] = 0;
  UINT len = 0;
  auto piece = [&](UINT id) {
    if (len + 1 >= size) return;
    len += static_cast<UINT>(LoadString(Inst(), id, buffer + len, static_cast<INT>(size - len)));
  };
  piece(SideIndex(style) == 0 ? 7 : SideIndex(style) == 1 ? 8 : SideIndex(style) == 2 ? 9 : 10);
  if (style & KTS_TABS_JUSTIFIED) piece(11);
  if (style & KTS_TABS_SORTED) piece(12);
  if (style & KTS_COLOR_BTNFACE) piece(13);
  if (style & KTS_NOPREFIX) piece(14);
  // The last piece's "| " goes: the text ends with its name and one blank.
  len = len >= 2 ? len - 2 : 0;
  buffer[len] = 0;
  return len;
}

}  // namespace

HGLOBAL HCTLINFO() { return ControlInfo(512, 64, 94, 0x54000001, 0); }

HGLOBAL RWINFO() { return ControlInfo(560, 256, 22, 0x50000001, 1); }

BOOL FSHOWCTLSTYLEDLG(HWND owner, HGLOBAL style, FARPROC strToId, FARPROC idToStr) {
  return ShowStyleDialog(owner, style, strToId, idToStr, FCTLSTYLEDLGPROC);
}

BOOL RWSTYLE(HWND owner, HGLOBAL style, FARPROC strToId, FARPROC idToStr) {
  return ShowStyleDialog(owner, style, strToId, idToStr, RWSTYLEDLGPROC);
}

BOOL FCTLSTYLEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return StyleDialogProc(dlg, msg, wParam, lParam);
}

BOOL RWSTYLEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return StyleDialogProc(dlg, msg, wParam, lParam);
}

UINT WTRANSLATECTLFLAGS(DWORD style, LPSTR buffer, UINT size) { return StyleText(style, buffer, size); }

HINSTANCE RWFLAGS(DWORD style, LPSTR buffer, UINT size) {
  StyleText(style, buffer, size);
  return Inst();
}

// Class count, then the class: far addresses of RWINFO, RWSTYLE and
// RWFLAGS, and the class name (20 bytes).
HGLOBAL LISTCLASSES(LPSTR, UINT, FARPROC, FARPROC) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 34);
  if (!h) return 0;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return 0;
  }
  Put16(p, 1);
  Put32(p + 2, ThunkOf(reinterpret_cast<FARPROC>(&RWINFO)));
  Put32(p + 6, ThunkOf(reinterpret_cast<FARPROC>(&RWSTYLE)));
  Put32(p + 10, ThunkOf(reinterpret_cast<FARPROC>(&RWFLAGS)));
  PutString(p + 14, 0, 20);
  GlobalUnlock(h);
  return h;
}

}  // namespace pcv::tabs
