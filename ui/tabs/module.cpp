// The KTRTABS library: its exports, start-up and exit, and the drawing
// objects all its controls share.
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "ui/tabs/editor.h"
#include "ui/tabs/internal.h"

namespace pcv::tabs {

using namespace win16;

namespace {

int LibMain(HINSTANCE inst, WORD, WORD, LPSTR);
int Wep(int);

const resource::ResourceScript kResources{R"rc(
#define IDOK 1
#define IDCANCEL 2
STRINGTABLE
BEGIN
    0, "KTR Tabs"
    1, "KTR Tabs Custom Control"
    3, "Left"
    4, "Right"
    5, "Top"
    6, "Bottom"
    7, "KTS_TABS_LEFT | "
    8, "KTS_TABS_RIGHT | "
    9, "KTS_TABS_TOP | "
    10, "KTS_TABS_BOTTOM | "
    11, "KTS_TABS_JUSTIFIED | "
    12, "KTS_TABS_SORTED | "
    13, "KTS_COLOR_BTNFACE | "
    14, "KTS_NOPREFIX | "
END

1 DIALOG 20, 20, 209, 120
STYLE DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
CAPTION "KTR Tabs Styles"
FONT 8, "MS Sans Serif"
BEGIN
    GROUPBOX "Orientation", -1, 6, 4, 62, 64
    AUTORADIOBUTTON "&Left", 102, 12, 16, 50, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "&Right", 103, 12, 28, 50, 10
    AUTORADIOBUTTON "&Top", 104, 12, 40, 50, 10
    AUTORADIOBUTTON "&Bottom", 105, 12, 52, 50, 10
    GROUPBOX "Color Behind Tabs", -1, 74, 4, 82, 40
    AUTORADIOBUTTON "&Window Background", 107, 80, 16, 74, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "Button &Face", 108, 80, 28, 74, 10
    GROUPBOX "Basic Styles", -1, 6, 72, 100, 44
    AUTOCHECKBOX "&Visible", 120, 12, 84, 44, 10, WS_GROUP | WS_TABSTOP
    AUTOCHECKBOX "&Disabled", 121, 12, 98, 44, 10, WS_TABSTOP
    AUTOCHECKBOX "&Group", 122, 58, 84, 44, 10, WS_TABSTOP
    AUTOCHECKBOX "T&abstop", 123, 58, 98, 44, 10, WS_TABSTOP
    GROUPBOX "Miscellaneous", -1, 112, 48, 92, 50
    AUTOCHECKBOX "&Justify Tabs", 101, 118, 58, 80, 10, WS_GROUP | WS_TABSTOP
    AUTOCHECKBOX "&Sort Tabs", 106, 118, 70, 80, 10, WS_TABSTOP
    AUTOCHECKBOX "No &Prefix", 124, 118, 82, 80, 10, WS_TABSTOP
    DEFPUSHBUTTON "OK", IDOK, 162, 6, 42, 14, WS_GROUP | WS_TABSTOP
    PUSHBUTTON "&Cancel", IDCANCEL, 162, 24, 42, 14, WS_TABSTOP
END
)rc"};

const ModuleDef kKtrTabs{
    .name = "KTRTABS",
    .fileName = "KTRTABS.DLL",
    .kind = ModuleKind::Library,
    .exports = {{1, "WEP", PCV_PROC(Wep)},
                {2, "HCTLINFO", PCV_PROC(HCTLINFO)},
                {3, "FSHOWCTLSTYLEDLG", PCV_PROC(FSHOWCTLSTYLEDLG)},
                {4, "FCTLSTYLEDLGPROC", PCV_PROC(FCTLSTYLEDLGPROC)},
                {5, "WTRANSLATECTLFLAGS", PCV_PROC(WTRANSLATECTLFLAGS)},
                {6, "LISTCLASSES", PCV_PROC(LISTCLASSES)},
                {7, "RWINFO", PCV_PROC(RWINFO)},
                {8, "RWSTYLE", PCV_PROC(RWSTYLE)},
                {9, "RWSTYLEDLGPROC", PCV_PROC(RWSTYLEDLGPROC)},
                {10, "RWFLAGS", PCV_PROC(RWFLAGS)},
                {11, "TABSWNDPROC", PCV_PROC(TabsWndProc)}},
    .imports = {"USER", "GDI"},
    .libMain = LibMain,
    .wep = Wep,
    .heapSize = 8192,
    .resources = &kResources};
ModuleRegistration kRegistration(kKtrTabs);

// Registers "KTR Tabs" (the name is string 0); a library whose class
// cannot be registered refuses to load.
int LibMain(HINSTANCE inst, WORD, WORD, LPSTR) {
  SharedObjects().instance = inst;
  char name[32] = "";
  if (LoadString(inst, 0, name, sizeof name) <= 0) return 0;
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TabsWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 2;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
  return RegisterClass(&wc) ? 1 : 0;
}

int Wep(int) {
  FreeShared();
  return 1;
}

}  // namespace

const ModuleDef& KtrTabsModule() { return kKtrTabs; }

Shared& SharedObjects() { return DllData<Shared>(kKtrTabs); }

WORD Heap::Sel() { return SharedObjects().instance; }

WORD Heap::u16(WORD at) {
  auto* p = static_cast<const BYTE*>(HostPtrOf(MAKELP(Sel(), at), 2));
  return p ? static_cast<WORD>(p[0] | (p[1] << 8)) : 0;
}
void Heap::set16(WORD at, WORD v) {
  if (auto* p = static_cast<BYTE*>(HostPtrOf(MAKELP(Sel(), at), 2))) {
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8);
  }
}
DWORD Heap::u32(WORD at) { return u16(at) | (static_cast<DWORD>(u16(static_cast<WORD>(at + 2))) << 16); }
void Heap::set32(WORD at, DWORD v) {
  set16(at, static_cast<WORD>(v));
  set16(static_cast<WORD>(at + 2), static_cast<WORD>(v >> 16));
}
RECT Heap::rect(WORD at) {
  return RECT{static_cast<INT>(u16(at)), static_cast<INT>(u16(static_cast<WORD>(at + 2))),
              static_cast<INT>(u16(static_cast<WORD>(at + 4))), static_cast<INT>(u16(static_cast<WORD>(at + 6)))};
}
void Heap::setRect(WORD at, const RECT& r) {
  set16(at, static_cast<WORD>(r.left));
  set16(static_cast<WORD>(at + 2), static_cast<WORD>(r.top));
  set16(static_cast<WORD>(at + 4), static_cast<WORD>(r.right));
  set16(static_cast<WORD>(at + 6), static_cast<WORD>(r.bottom));
}
std::string Heap::str(WORD at) {
  std::string s;
  ReadFarString(MAKELP(Sel(), at), &s);
  return s;
}

// Brushes of button face, shadow, highlight and window; pens of shadow and
// highlight; with stock fallbacks when one cannot be made.
void RebuildShared() {
  FreeShared();
  Shared& s = SharedObjects();
  auto brush = [](int color, int fallback) {
    HBRUSH b = CreateSolidBrush(GetSysColor(color));
    return b ? b : static_cast<HBRUSH>(GetStockObject(fallback));
  };
  auto pen = [](int color, int fallback) {
    HPEN p = CreatePen(PS_SOLID, 0, GetSysColor(color));
    return p ? p : static_cast<HPEN>(GetStockObject(fallback));
  };
  s.face = brush(COLOR_BTNFACE, WHITE_BRUSH);
  s.shadow = brush(COLOR_BTNSHADOW, BLACK_BRUSH);
  s.highlight = brush(COLOR_BTNHIGHLIGHT, WHITE_BRUSH);
  s.window = brush(COLOR_WINDOW, WHITE_BRUSH);
  s.shadowPen = pen(COLOR_BTNSHADOW, BLACK_PEN);
  s.highlightPen = pen(COLOR_BTNHIGHLIGHT, WHITE_PEN);
  s.blackPen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  s.blackBrush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  s.text = GetSysColor(COLOR_BTNTEXT);
  s.shadowColor = GetSysColor(COLOR_BTNSHADOW);
  s.faceColor = GetSysColor(COLOR_BTNFACE);
}

void FreeShared() {
  Shared& s = SharedObjects();
  for (HGDIOBJ o : {s.face, s.shadow, s.highlight, s.window, s.shadowPen, s.highlightPen}) {
    if (o) DeleteObject(o);  // stock objects ignore it
  }
  const HINSTANCE inst = s.instance;
  s = Shared{};
  s.instance = inst;
}

}  // namespace pcv::tabs
