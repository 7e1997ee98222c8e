// BUTTON: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons.  The window bytes hold the state word (check state
// in bits 0-1, pushed 0x04, focus 0x08, mouse captured 0x40) and the font.
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace pcv::controls {

using namespace win16;

namespace {

constexpr int kStateWord = 0;
constexpr int kFontWord = 2;
constexpr WORD kCheckMask = 0x0003;
constexpr WORD kCaptured = 0x0040;

DWORD Kind(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0x0F; }
WORD State(HWND h) { return GetWindowWord(h, kStateWord); }
void SetState(HWND h, WORD s) { SetWindowWord(h, kStateWord, s); }

bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}
bool IsPush(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }

void PaintPush(HWND h, HDC dc, const RECT& r, WORD state, bool isDefault) {
  const int frame = isDefault ? 2 : 1;
  FillRect(dc, &r, SysBrush(COLOR_WINDOW));
  // The black border with its corner pixels left out.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  SelectObject(dc, black);
  for (int i = 0; i < frame; ++i) {
    PatBlt(dc, r.left + 1, r.top + i, r.right - r.left - 2, 1, PATCOPY);
    PatBlt(dc, r.left + 1, r.bottom - 1 - i, r.right - r.left - 2, 1, PATCOPY);
    PatBlt(dc, r.left + i, r.top + 1, 1, r.bottom - r.top - 2, PATCOPY);
    PatBlt(dc, r.right - 1 - i, r.top + 1, 1, r.bottom - r.top - 2, PATCOPY);
  }
  RECT face{static_cast<INT>(r.left + frame), static_cast<INT>(r.top + frame),
            static_cast<INT>(r.right - frame), static_cast<INT>(r.bottom - frame)};
  FillRect(dc, &face, SysBrush(COLOR_BTNFACE));
  const bool pushed = state & BST_PUSHED;
  if (pushed) {
    SelectObject(dc, SysBrush(COLOR_BTNSHADOW));
    PatBlt(dc, face.left, face.top, face.right - face.left, 1, PATCOPY);
    PatBlt(dc, face.left, face.top, 1, face.bottom - face.top, PATCOPY);
  } else {
    SelectObject(dc, SysBrush(COLOR_BTNHIGHLIGHT));
    PatBlt(dc, face.left, face.top, face.right - face.left - 1, 2, PATCOPY);
    PatBlt(dc, face.left, face.top, 2, face.bottom - face.top - 1, PATCOPY);
    SelectObject(dc, SysBrush(COLOR_BTNSHADOW));
    PatBlt(dc, face.left, face.bottom - 2, face.right - face.left, 2, PATCOPY);
    PatBlt(dc, face.right - 2, face.top, 2, face.bottom - face.top, PATCOPY);
  }
  std::string text = WindowText(h);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(h) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
  RECT tr = face;
  if (pushed) OffsetBy(&tr, 1, 1);
  DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (state & BST_FOCUS) {
    RECT fr{static_cast<INT>(face.left + 3), static_cast<INT>(face.top + 3),
            static_cast<INT>(face.right - 3), static_cast<INT>(face.bottom - 3)};
    DrawFocusRect(dc, &fr);
  }
}

void PaintCheck(HWND h, HDC dc, const RECT& r, WORD state, DWORD kind, DWORD style) {
  HBRUSH bg = ControlBrush(h, dc, CTLCOLOR_BTN);
  FillRect(dc, &r, bg);
  constexpr int box = 13;
  const bool leftText = style & BS_LEFTTEXT;
  const int bx = leftText ? r.right - box : r.left;
  const int by = r.top + (r.bottom - r.top - box) / 2;
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  const WORD check = state & kCheckMask;
  if (IsRadio(kind)) {
    Ellipse(dc, bx, by, bx + box - 1, by + box - 1);
    if (check) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      Ellipse(dc, bx + 3, by + 3, bx + box - 4, by + box - 4);
    }
  } else {
    Rectangle(dc, bx, by, bx + box, by + box);
    if (state & BST_PUSHED) {
      RECT in{static_cast<INT>(bx + 1), static_cast<INT>(by + 1), static_cast<INT>(bx + box - 1),
              static_cast<INT>(by + box - 1)};
      FrameRect(dc, &in, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (check == 2) {
      RECT in{static_cast<INT>(bx + 1), static_cast<INT>(by + 1), static_cast<INT>(bx + box - 1),
              static_cast<INT>(by + box - 1)};
      FillRect(dc, &in, SysBrush(COLOR_BTNSHADOW));
    } else if (check == 1) {
      MoveTo(dc, bx, by);
      LineTo(dc, bx + box, by + box);
      MoveTo(dc, bx + box - 1, by);
      LineTo(dc, bx - 1, by + box);
    }
  }
  std::string text = WindowText(h);
  RECT tr{static_cast<INT>(leftText ? r.left : r.left + box + 4), r.top,
          static_cast<INT>(leftText ? r.right - box - 4 : r.right), r.bottom};
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (state & BST_FOCUS) {
    RECT calc = tr;
    DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    const int th = calc.bottom - calc.top;
    RECT fr{static_cast<INT>(tr.left - 1), static_cast<INT>(tr.top + (tr.bottom - tr.top - th) / 2 - 1),
            static_cast<INT>(calc.right + 1), 0};
    fr.bottom = static_cast<INT>(fr.top + th + 2);
    DrawFocusRect(dc, &fr);
  }
}

void PaintGroup(HWND h, HDC dc, const RECT& r) {
  HBRUSH bg = ControlBrush(h, dc, CTLCOLOR_BTN);
  std::string text = WindowText(h);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int half = tm.tmHeight / 2;
  RECT box{r.left, static_cast<INT>(r.top + half), r.right, r.bottom};
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (!text.empty()) {
    RECT tr{static_cast<INT>(r.left + 8), r.top, r.right, static_cast<INT>(r.top + tm.tmHeight)};
    RECT calc = tr;
    DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    RECT clear{static_cast<INT>(tr.left - 2), tr.top, static_cast<INT>(calc.right + 2), tr.bottom};
    FillRect(dc, &clear, bg);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &tr, DT_LEFT | DT_SINGLELINE);
  }
}

void PaintOwner(HWND h, HDC dc, const RECT& r, WORD state, UINT action) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DRAWITEMSTRUCT));
  auto* di = static_cast<DRAWITEMSTRUCT*>(GlobalLock(mem));
  if (!di) return;
  di->CtlType = ODT_BUTTON;
  di->CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  di->itemAction = action;
  di->itemState = static_cast<UINT>(((state & BST_PUSHED) ? ODS_SELECTED : 0) |
                                    ((state & BST_FOCUS) ? ODS_FOCUS : 0) |
                                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED));
  di->hwndItem = h;
  di->hDC = dc;
  di->rcItem = r;
  SendMessage(GetParent(h), WM_DRAWITEM, di->CtlID, static_cast<LPARAM>(FarPtrOf(di)));
  GlobalUnlock(mem);
  GlobalFree(mem);
}

void Paint(HWND h, UINT action = ODA_DRAWENTIRE) {
  if (!IsWindowVisible(h)) return;
  HDC dc = ClientDc(h);
  if (!dc) return;
  if (HFONT f = GetWindowWord(h, kFontWord)) SelectObject(dc, f);
  RECT r{};
  GetClientRect(h, &r);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  const DWORD kind = style & 0x0F;
  const WORD state = State(h);
  if (IsPush(kind)) PaintPush(h, dc, r, state, kind == BS_DEFPUSHBUTTON);
  else if (kind == BS_GROUPBOX) PaintGroup(h, dc, r);
  else if (kind == BS_OWNERDRAW) PaintOwner(h, dc, r, state, action);
  else PaintCheck(h, dc, r, state, kind, style);
  ReleaseClientDc(dc);
}

void SetPushed(HWND h, bool pushed) {
  WORD s = State(h);
  const WORD n = pushed ? (s | BST_PUSHED) : (s & ~BST_PUSHED);
  if (n == s) return;
  SetState(h, n);
  Paint(h, ODA_SELECT);
}

// An auto radio button checked by a click unchecks the other radio buttons
// of its group.
void UncheckGroup(HWND h) {
  HWND parent = GetParent(h);
  if (!parent) return;
  HWND first = h;
  for (HWND p = h; p; p = GetWindow(p, GW_HWNDPREV)) {
    first = p;
    if (GetWindowLong(p, GWL_STYLE) & WS_GROUP) break;
  }
  for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c != first && (GetWindowLong(c, GWL_STYLE) & WS_GROUP)) break;
    if (c == h) continue;
    if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(c, BM_SETCHECK, 0, 0);
  }
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD kind = Kind(h);
  switch (msg) {
    case WM_CREATE:
      SetState(h, 0);
      return 0;
    case WM_GETDLGCODE:
      switch (kind) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_PAINT:
      TakePaint(h);
      Paint(h);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      Paint(h);
      return r;
    }
    case WM_ENABLE:
      Paint(h);
      return 0;
    case WM_SETFONT:
      SetWindowWord(h, kFontWord, wParam);
      if (lParam) Paint(h);
      return 0;
    case WM_GETFONT: return GetWindowWord(h, kFontWord);
    case WM_SETFOCUS:
      SetState(h, State(h) | BST_FOCUS);
      Paint(h, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      SetState(h, State(h) & ~(BST_FOCUS | kCaptured));
      if (GetCapture() == h) ReleaseCapture();
      SetPushed(h, false);
      Paint(h, ODA_FOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX) return 0;
      SetCapture(h);
      SetState(h, State(h) | kCaptured);
      if (GetFocus() != h) SetFocus(h);
      SetPushed(h, true);
      return 0;
    case WM_MOUSEMOVE:
      if (State(h) & kCaptured) {
        RECT r{};
        GetClientRect(h, &r);
        const INT x = static_cast<INT>(LOWORD(lParam)), y = static_cast<INT>(HIWORD(lParam));
        SetPushed(h, x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      }
      return 0;
    case WM_LBUTTONUP:
      if (State(h) & kCaptured) {
        const bool inside = State(h) & BST_PUSHED;
        SetState(h, State(h) & ~kCaptured);
        ReleaseCapture();
        SetPushed(h, false);
        if (inside) ClickButton(h);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
        SetPushed(h, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && (State(h) & BST_PUSHED)) {
        SetPushed(h, false);
        ClickButton(h);
        return 0;
      }
      break;
    case BM_GETCHECK: return State(h) & kCheckMask;
    case BM_SETCHECK: {
      WORD n = static_cast<WORD>(wParam) & kCheckMask;
      if (n == 2 && kind != BS_3STATE && kind != BS_AUTO3STATE) n = 1;
      if (!IsRadio(kind) && !IsCheck(kind)) return 0;
      const WORD s = State(h);
      if ((s & kCheckMask) != n) {
        SetState(h, static_cast<WORD>((s & ~kCheckMask) | n));
        Paint(h, ODA_SELECT);
      }
      // A radio button checked is the one its group reaches by Tab.
      if (IsRadio(kind)) {
        DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
        SetWindowLong(h, GWL_STYLE, static_cast<LONG>(n ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP)));
      }
      return 0;
    }
    case BM_GETSTATE: return State(h) & (kCheckMask | BST_PUSHED | BST_FOCUS);
    case BM_SETSTATE:
      SetPushed(h, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      const DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>((st & 0xFFFF0000u) | (wParam & 0xFFFF)));
      if (lParam) Paint(h);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void ClickButton(HWND h) {
  const DWORD kind = Kind(h);
  const WORD check = State(h) & kCheckMask;
  if (kind == BS_AUTOCHECKBOX) SendMessage(h, BM_SETCHECK, check ? 0 : 1, 0);
  else if (kind == BS_AUTO3STATE) SendMessage(h, BM_SETCHECK, (check + 1) % 3, 0);
  else if (kind == BS_AUTORADIOBUTTON) {
    SendMessage(h, BM_SETCHECK, 1, 0);
    UncheckGroup(h);
  }
  if (IsWindow(h)) Notify(h, BN_CLICKED);
}

void RegisterButton() { RegisterControlClass("BUTTON", ButtonProc, 4, CS_DBLCLKS); }

}  // namespace pcv::controls
