// EDIT: single- and multi-line edit controls.  The text lives here, not in
// the window's own text: WM_SETTEXT and WM_GETTEXT go through it.  Lines of
// a multi-line control are separated by "\r\n".
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::controls {

using namespace win16;

namespace {

struct Edit {
  std::string text;
  size_t selStart = 0, selEnd = 0;  // selEnd is the caret
  size_t limit = 30000;             // Win16's default
  bool modified = false;
  char password = 0;
  HFONT font = 0;
  std::string undo;
  bool canUndo = false;
  size_t scroll = 0;   // a single-line control's first character shown
  bool tracking = false;  // the mouse button went down in the control
};

// The left and top margins of the text in the client area.
constexpr int kMarginX = 2, kMarginY = 1;

struct EditState {
  std::map<HWND, Edit> edits;
};

Edit& Of(HWND h) { return Pc::current().state<EditState>().edits[h]; }
DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

std::string Shown(HWND h, const Edit& e) {
  if (e.password && !(Style(h) & ES_MULTILINE)) return std::string(e.text.size(), e.password);
  return e.text;
}

// Text measured in the control's font, on a DC of its client area.
struct Measure {
  Measure(HWND h, HFONT font) : dc(ClientDc(h)) {
    if (dc && font) SelectObject(dc, font);
    TEXTMETRIC tm{};
    if (dc) GetTextMetrics(dc, &tm);
    lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
  }
  ~Measure() { ReleaseClientDc(dc); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int width(const std::string& s, size_t from, size_t to) const {
    if (to <= from) return 0;
    if (!dc) return static_cast<int>(8 * (to - from));
    return LOWORD(GetTextExtent(dc, s.c_str() + from, static_cast<INT>(to - from)));
  }
  HDC dc;
  int lineHeight = 16;
};

// Offsets of the lines' starts.
std::vector<size_t> LineStarts(HWND h, const Edit& e) {
  std::vector<size_t> starts{0};
  if (!(Style(h) & ES_MULTILINE)) return starts;
  for (size_t p = e.text.find("\r\n"); p != std::string::npos; p = e.text.find("\r\n", p + 2)) starts.push_back(p + 2);
  return starts;
}

size_t LineOf(const std::vector<size_t>& starts, size_t pos) {
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

size_t LineEnd(const Edit& e, const std::vector<size_t>& starts, size_t line) {
  return line + 1 < starts.size() ? starts[line + 1] - 2 : e.text.size();
}

size_t LineLength(HWND h, const Edit& e, size_t line) {
  auto starts = LineStarts(h, e);
  if (line >= starts.size()) return 0;
  return LineEnd(e, starts, line) - starts[line];
}

// The offset in the text nearest to x (client coordinates) on one line:
// a click past a character's middle goes after it.
size_t ColumnAt(const Measure& m, const std::string& shown, size_t from, size_t to, int x) {
  for (size_t p = from; p < to; ++p) {
    const int left = m.width(shown, from, p), right = m.width(shown, from, p + 1);
    if (x < (left + right) / 2) return p;
  }
  return to;
}

// The text offset under a point of the client area.
size_t PosAt(HWND h, const Edit& e, int x, int y) {
  Measure m(h, e.font);
  const std::string shown = Shown(h, e);
  auto starts = LineStarts(h, e);
  size_t line = 0;
  if (Style(h) & ES_MULTILINE) {
    const int row = y < kMarginY ? 0 : (y - kMarginY) / m.lineHeight;
    line = std::min<size_t>(static_cast<size_t>(row), starts.size() - 1);
  }
  const size_t from = (Style(h) & ES_MULTILINE) ? starts[line] : std::min(e.scroll, shown.size());
  const int dx = x - kMarginX;
  if (dx < 0 && !(Style(h) & ES_MULTILINE)) {
    // Left of the text of a scrolled field: one character back, so dragging
    // there scrolls.
    return from ? from - 1 : 0;
  }
  return ColumnAt(m, shown, from, LineEnd(e, starts, line), dx);
}

// Scrolls a single-line field so the caret shows and puts the caret where
// the text offset selEnd is drawn.
void PlaceCaret(HWND h, Edit& e) {
  Measure m(h, e.font);
  const std::string shown = Shown(h, e);
  const size_t caret = std::min(e.selEnd, shown.size());
  int x = 0, y = kMarginY;
  if (Style(h) & ES_MULTILINE) {
    auto starts = LineStarts(h, e);
    const size_t line = LineOf(starts, caret);
    x = m.width(shown, starts[line], caret);
    y += static_cast<int>(line) * m.lineHeight;
  } else {
    RECT client{};
    GetClientRect(h, &client);
    const int room = std::max(1, client.right - 2 * kMarginX - 1);
    e.scroll = std::min(e.scroll, shown.size());
    if (caret < e.scroll) e.scroll = caret;
    // A caret past the right edge brings the text left until it shows.
    while (e.scroll < caret && m.width(shown, e.scroll, caret) > room) ++e.scroll;
    // Text scrolled away with room now to its right comes back.
    while (e.scroll > 0 && m.width(shown, e.scroll - 1, shown.size()) <= room) --e.scroll;
    x = m.width(shown, e.scroll, caret);
  }
  SetCaretPos(kMarginX + x, y);
}

void Paint(HWND h) {
  Edit& e = Of(h);
  const bool hid = HideCaret(h);
  PlaceCaret(h, e);
  {
    ControlPaint paint(h, e.font, CTLCOLOR_EDIT);
    const HDC dc = paint.dc;
    if (dc) {
      const RECT r = paint.rect;
      if (Style(h) & WS_BORDER) {
        // The frame is the non-client border of a real control; here it is
        // drawn on the client edge.
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
      const std::string shown = Shown(h, e);
      const bool multi = Style(h) & ES_MULTILINE;
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      int y = kMarginY;
      size_t lineStart = multi ? 0 : std::min(e.scroll, shown.size());
      for (;;) {
        size_t end = multi ? shown.find("\r\n", lineStart) : std::string::npos;
        const std::string line = shown.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
        TextOut(dc, kMarginX, y, line.c_str(), static_cast<INT>(line.size()));
        // The selection shown inverted while the control has the focus.
        const size_t a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
        const size_t lineEnd = lineStart + line.size();
        if (GetFocus() == h && a < b && a < lineEnd && b > lineStart) {
          const size_t from = std::max(a, lineStart) - lineStart, to = std::min(b, lineEnd) - lineStart;
          const int x0 = kMarginX + LOWORD(GetTextExtent(dc, line.c_str(), static_cast<INT>(from)));
          const int x1 = kMarginX + LOWORD(GetTextExtent(dc, line.c_str(), static_cast<INT>(to)));
          RECT sel{static_cast<INT>(x0), static_cast<INT>(y), static_cast<INT>(x1), static_cast<INT>(y + tm.tmHeight)};
          InvertRect(dc, &sel);
        }
        if (end == std::string::npos) break;
        lineStart = end + 2;
        y += tm.tmHeight;
      }
    }
  }
  if (hid) ShowCaret(h);
}

// A change the user or EM_REPLACESEL makes: EN_UPDATE before it shows,
// EN_CHANGE after.
void Changed(HWND h) {
  Notify(h, EN_UPDATE);
  if (!IsWindow(h)) return;
  Paint(h);
  Notify(h, EN_CHANGE);
}

// Replaces the selection; false (and EN_MAXTEXT) when the limit is in the way.
bool Replace(HWND h, Edit& e, std::string with) {
  const DWORD style = Style(h);
  if (style & ES_UPPERCASE) for (char& c : with) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (style & ES_LOWERCASE) for (char& c : with) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!(style & ES_MULTILINE)) {
    auto cut = with.find_first_of("\r\n");
    if (cut != std::string::npos) with.resize(cut);
  }
  const size_t a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
  if (e.text.size() - (b - a) + with.size() > e.limit) {
    Notify(h, EN_MAXTEXT);
    return false;
  }
  e.undo = e.text;
  e.canUndo = true;
  e.text = e.text.substr(0, a) + with + e.text.substr(b);
  e.selStart = e.selEnd = a + with.size();
  return true;
}

void SetSel(Edit& e, int start, int end) {
  const size_t n = e.text.size();
  // Win16: a start of -1 removes the selection; an end of -1 (or past the
  // text) runs to the end.
  if (start < 0) {
    e.selStart = e.selEnd = std::min(e.selEnd, n);
    return;
  }
  e.selStart = std::min<size_t>(static_cast<size_t>(start), n);
  e.selEnd = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
}

std::string Selected(const Edit& e) {
  const size_t a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
  return e.text.substr(a, b - a);
}

// WM_COPY: the selection as CF_TEXT.  A password field gives nothing away.
bool CopyToClipboard(HWND h, const Edit& e) {
  if (e.password && !(Style(h) & ES_MULTILINE)) return false;
  const std::string text = Selected(e);
  if (text.empty()) return false;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
  if (!g) return false;
  auto* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(g);
  if (!OpenClipboard(h)) {
    GlobalFree(g);
    return false;
  }
  EmptyClipboard();
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
  return true;
}

// The CF_TEXT on the clipboard, read no further than its block.
bool ClipboardText(HWND h, std::string* out) {
  out->clear();
  if (!OpenClipboard(h)) return false;
  HANDLE g = GetClipboardData(CF_TEXT);
  const char* p = g ? static_cast<const char*>(GlobalLock(g)) : nullptr;
  if (p) {
    const DWORD size = GlobalSize(g);
    out->assign(p, strnlen(p, size));
    GlobalUnlock(g);
  }
  CloseClipboard();
  return p != nullptr;
}

void Edited(HWND h, Edit& e, const std::string& with) {
  if (Replace(h, e, with)) {
    e.modified = true;
    Changed(h);
  }
}

void Clipboard(HWND h, Edit& e, UINT msg) {
  const bool readOnly = Style(h) & ES_READONLY;
  switch (msg) {
    case WM_COPY: CopyToClipboard(h, e); break;
    case WM_CUT:
      if (!readOnly && CopyToClipboard(h, e)) Edited(h, e, "");
      break;
    case WM_CLEAR:
      if (!readOnly && e.selStart != e.selEnd) Edited(h, e, "");
      break;
    case WM_PASTE: {
      std::string t;
      if (!readOnly && ClipboardText(h, &t) && (!t.empty() || e.selStart != e.selEnd)) Edited(h, e, t);
      break;
    }
    default: break;
  }
}

// The caret one line up or down, at the same distance from the left.
size_t LineMove(HWND h, const Edit& e, size_t caret, int by) {
  auto starts = LineStarts(h, e);
  const size_t line = LineOf(starts, caret);
  if ((by < 0 && line == 0) || (by > 0 && line + 1 >= starts.size())) return caret;
  const size_t to = by < 0 ? line - 1 : line + 1;
  Measure m(h, e.font);
  const std::string shown = Shown(h, e);
  const int x = m.width(shown, starts[line], caret);
  return ColumnAt(m, shown, starts[to], LineEnd(e, starts, to), x);
}

bool KeyDown(HWND h, Edit& e, WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  size_t caret = e.selEnd;
  const size_t n = e.text.size();
  auto starts = LineStarts(h, e);
  switch (vk) {
    case VK_LEFT:
      caret = caret ? caret - 1 : 0;
      if (caret && e.text.compare(caret - 1, 2, "\r\n") == 0) --caret;
      break;
    case VK_RIGHT:
      caret = std::min(caret + 1, n);
      if (caret < n && e.text.compare(caret - 1, 2, "\r\n") == 0) ++caret;
      break;
    case VK_UP: caret = LineMove(h, e, caret, -1); break;
    case VK_DOWN: caret = LineMove(h, e, caret, +1); break;
    case VK_HOME: caret = ctrl ? 0 : starts[LineOf(starts, caret)]; break;
    case VK_END: caret = ctrl ? n : LineEnd(e, starts, LineOf(starts, caret)); break;
    case VK_INSERT:
      if (shift) Clipboard(h, e, WM_PASTE);
      else if (ctrl) Clipboard(h, e, WM_COPY);
      return true;
    case VK_DELETE: {
      if (shift) {
        Clipboard(h, e, WM_CUT);
        return true;
      }
      if (Style(h) & ES_READONLY) return true;
      if (e.selStart == e.selEnd) {
        if (e.selEnd >= n) return true;
        e.selEnd = e.selEnd + 1;
      }
      if (Replace(h, e, "")) {
        e.modified = true;
        Changed(h);
      }
      return true;
    }
    default: return false;
  }
  e.selEnd = caret;
  if (!shift) e.selStart = caret;
  Paint(h);
  return true;
}

void Char(HWND h, Edit& e, WPARAM ch) {
  // Ctrl+C, Ctrl+V and Ctrl+X arrive as their control characters.
  if (ch == 0x03 || ch == 0x16 || ch == 0x18) {
    Clipboard(h, e, ch == 0x03 ? WM_COPY : ch == 0x16 ? WM_PASTE : WM_CUT);
    return;
  }
  if (Style(h) & ES_READONLY) return;
  std::string with;
  if (ch == VK_BACK) {
    if (e.selStart == e.selEnd) {
      if (!e.selStart) return;
      e.selStart = e.selStart - 1;
      if (e.selStart && e.text.compare(e.selStart - 1, 2, "\r\n") == 0) --e.selStart;
    }
  } else if (ch == '\r') {
    if (!(Style(h) & ES_MULTILINE)) return;
    with = "\r\n";
  } else if (ch < 0x20 && ch != '\t') {
    return;
  } else {
    with.assign(1, static_cast<char>(ch));
  }
  if (Replace(h, e, with)) {
    e.modified = true;
    Changed(h);
  }
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Edit& e = Of(h);
      e = Edit{};
      if (Style(h) & ES_PASSWORD) e.password = '*';
      auto* cs = static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CREATESTRUCT)));
      if (cs && cs->lpszName) ReadFarString(cs->lpszName, &e.text);
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      // A caret left behind would be drawn into whatever window gets the handle next.
      if (pcv::user::CurrentCaret().owner == h) DestroyCaret();
      Pc::current().state<EditState>().edits.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((Style(h) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      Edit& e = Of(h);
      std::string t;
      if (lParam) ReadFarString(static_cast<FARPTR>(lParam), &t);
      e.text = t;  // the limit holds for typing only
      e.selStart = e.selEnd = 0;
      e.modified = false;
      e.canUndo = false;
      Changed(h);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!wParam) return 0;
      const Edit& e = Of(h);
      auto* buf = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(lParam), wParam));
      if (!buf) return 0;
      const size_t n = std::min<size_t>(e.text.size(), wParam - 1u);
      std::memcpy(buf, e.text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Of(h).text.size());
    case WM_SETFONT:
      Of(h).font = wParam;
      if (lParam) Paint(h);
      return 0;
    case WM_GETFONT: return Of(h).font;
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: Paint(h); return 0;
    case WM_SETFOCUS:
      CreateCaret(h, 0, 1, FontHeight(h, Of(h).font));
      Paint(h);
      ShowCaret(h);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (pcv::user::CurrentCaret().owner == h) DestroyCaret();
      Paint(h);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      if (!IsWindow(h)) return 0;
      Edit& e = Of(h);
      e.selEnd = PosAt(h, e, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      if (!(wParam & MK_SHIFT)) e.selStart = e.selEnd;
      e.tracking = true;
      SetCapture(h);
      Paint(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      Edit& e = Of(h);
      if (!e.tracking || !(wParam & MK_LBUTTON)) return 0;
      const size_t pos = PosAt(h, e, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      if (pos != e.selEnd) {
        e.selEnd = pos;
        Paint(h);
      }
      return 0;
    }
    case WM_LBUTTONUP: EndDrag(Of(h).tracking); return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      Clipboard(h, Of(h), msg);
      return 0;
    case WM_KEYDOWN:
      if (KeyDown(h, Of(h), wParam)) return 0;
      break;
    case WM_CHAR:
      Char(h, Of(h), wParam);
      return 0;
    case EM_GETSEL: {
      const Edit& e = Of(h);
      return MAKELONG(static_cast<WORD>(std::min(e.selStart, e.selEnd)), static_cast<WORD>(std::max(e.selStart, e.selEnd)));
    }
    case EM_SETSEL: {
      Edit& e = Of(h);
      SetSel(e, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      Paint(h);
      return 0;
    }
    case EM_REPLACESEL: {
      Edit& e = Of(h);
      std::string t;
      ReadFarString(static_cast<FARPTR>(lParam), &t);
      if (Replace(h, e, t)) {
        e.modified = true;
        Changed(h);
      }
      return 0;
    }
    case EM_GETMODIFY: return Of(h).modified ? TRUE : FALSE;
    case EM_SETMODIFY: Of(h).modified = wParam != 0; return 0;
    case EM_LIMITTEXT: Of(h).limit = wParam ? wParam : 0xFFFF; return 0;
    case EM_CANUNDO: return Of(h).canUndo ? TRUE : FALSE;
    case EM_UNDO: {
      Edit& e = Of(h);
      if (!e.canUndo) return FALSE;
      std::swap(e.text, e.undo);
      e.selStart = e.selEnd = std::min(e.selEnd, e.text.size());
      Changed(h);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER: Of(h).canUndo = false; return 0;
    case EM_SETPASSWORDCHAR: Of(h).password = static_cast<char>(wParam); Paint(h); return 0;
    case EM_GETPASSWORDCHAR: return static_cast<BYTE>(Of(h).password);
    case EM_SETREADONLY: {
      const DWORD st = Style(h);
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
      return TRUE;
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(LineStarts(h, Of(h)).size());
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_LINEINDEX: {
      const Edit& e = Of(h);
      auto starts = LineStarts(h, e);
      const size_t line = static_cast<int16_t>(wParam) < 0 ? LineOf(starts, e.selEnd) : wParam;
      return line < starts.size() ? static_cast<LRESULT>(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR: {
      const Edit& e = Of(h);
      const size_t pos = static_cast<int16_t>(wParam) < 0 ? e.selEnd : wParam;
      return static_cast<LRESULT>(LineOf(LineStarts(h, e), std::min(pos, e.text.size())));
    }
    case EM_LINELENGTH: {
      const Edit& e = Of(h);
      auto starts = LineStarts(h, e);
      const size_t pos = static_cast<int16_t>(wParam) < 0 ? e.selEnd : wParam;
      return static_cast<LRESULT>(LineLength(h, e, LineOf(starts, std::min(pos, e.text.size()))));
    }
    case EM_GETLINE: {
      // The buffer's first word gives its size; the line is not terminated.
      const Edit& e = Of(h);
      auto* size = static_cast<WORD*>(HostPtrOf(static_cast<FARPTR>(lParam), 2));
      if (!size) return 0;
      auto starts = LineStarts(h, e);
      if (wParam >= starts.size()) return 0;
      const size_t n = std::min<size_t>(LineLength(h, e, wParam), *size);
      auto* buf = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(lParam), static_cast<DWORD>(std::max<size_t>(n, 2))));
      if (!buf) return 0;
      std::memcpy(buf, e.text.data() + starts[wParam], n);
      return static_cast<LRESULT>(n);
    }
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void RegisterEdit() { RegisterControlClass("EDIT", EditProc, 6, CS_DBLCLKS); }

}  // namespace pcv::controls
