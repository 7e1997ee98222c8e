// MDI as a frame program uses it: children made with WM_MDICREATE, listed in
// the Window menu, arranged, stepped through with Ctrl+F6 and closed with
// Ctrl+F4; pictures of the arrangements in testdata/.
#include "platform/mdi/mdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/user/paint.h"
#include "testsupport/golden.h"
#include "testsupport/pc_fixture.h"

namespace win16 {
// Rectangles compared and printed by the checks below.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& o, const RECT& r) {
  return o << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}
}  // namespace win16

namespace {

using namespace win16;

constexpr UINT kFirstChild = 10000;
HWND g_client = 0;
std::vector<std::string> g_trace;
std::vector<DWORD> g_sizes;  // WM_SIZE lParams a child heard

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && w == 100) g_trace.push_back("frame: own command");
  return DefFrameProc(h, g_client, m, w, l);
}

LRESULT DocProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE && w == SIZE_RESTORED) g_sizes.push_back(static_cast<DWORD>(l));
  if (m == WM_MDIACTIVATE) {
    char t[32] = "";
    GetWindowText(h, t, sizeof t);
    g_trace.push_back(std::string(t) + (w ? " on" : " off"));
  }
  return DefMDIChildProc(h, m, w, l);
}

// A block of PC memory holding a record and its strings.
class Far {
 public:
  explicit Far(DWORD size) : h_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)) {
    host_ = static_cast<BYTE*>(GlobalLock(h_));
    far_ = GlobalLockFar(h_);
  }
  ~Far() {
    GlobalUnlock(h_);
    GlobalUnlock(h_);
    GlobalFree(h_);
  }
  template <class T>
  T* at(DWORD off) {
    return reinterpret_cast<T*>(host_ + off);
  }
  FARPTR far(DWORD off = 0) const { return far_ + off; }
  FARPTR str(DWORD off, const char* s) {
    std::strcpy(reinterpret_cast<char*>(host_ + off), s);
    return far(off);
  }

 private:
  HGLOBAL h_;
  BYTE* host_ = nullptr;
  FARPTR far_ = 0;
};

class MdiTest : public pcv::testing::PcFixture {
 protected:
  struct App {
    HWND frame = 0;
    HMENU windowMenu = 0;
  };

  App makeFrame() {
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "FRAME";
    RegisterClass(&wc);
    wc.lpfnWndProc = DocProc;
    wc.lpszClassName = "DOC";
    RegisterClass(&wc);
    App app;
    HMENU bar = CreateMenu();
    app.windowMenu = CreatePopupMenu();
    AppendMenu(app.windowMenu, MF_STRING, 100, "&Tile");
    AppendMenu(bar, MF_POPUP, app.windowMenu, "&Window");
    app.frame = CreateWindow("FRAME", "Tracer", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400,
                             300, 0, bar, 0, nullptr);
    Far ccs(sizeof(CLIENTCREATESTRUCT));
    *ccs.at<CLIENTCREATESTRUCT>(0) = CLIENTCREATESTRUCT{app.windowMenu, kFirstChild};
    RECT rc;
    GetClientRect(app.frame, &rc);
    g_client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                            rc.right, rc.bottom, app.frame, static_cast<HMENU>(1), 0,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(ccs.far())));
    EXPECT_NE(g_client, 0);
    ShowWindow(app.frame, SW_SHOWNORMAL);
    return app;
  }

  HWND newChild(const char* title, DWORD style = 0, int x = CW_USEDEFAULT, int cx = CW_USEDEFAULT) {
    Far mcs(sizeof(MDICREATESTRUCT) + 64);
    auto* r = mcs.at<MDICREATESTRUCT>(0);
    r->szClass = mcs.str(sizeof(MDICREATESTRUCT), "DOC");
    r->szTitle = mcs.str(sizeof(MDICREATESTRUCT) + 8, title);
    r->x = r->y = static_cast<INT>(x);
    r->cx = r->cy = static_cast<INT>(cx);
    r->style = style;
    return static_cast<HWND>(
        SendMessage(g_client, WM_MDICREATE, 0, static_cast<LPARAM>(mcs.far())));
  }

  static std::vector<std::string> menuItems(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char buf[64] = "";
      GetMenuString(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
      const UINT st = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      std::string s = (st & MF_SEPARATOR) ? std::string("-") : std::string(buf);
      if (st & MF_CHECKED) s += " *";
      if (!(st & MF_SEPARATOR) && GetMenuItemID(menu, i) >= kFirstChild)
        s += " #" + std::to_string(GetMenuItemID(menu, i) - kFirstChild);
      out.push_back(s);
    }
    return out;
  }

  static HWND active() {
    return LOWORD(static_cast<DWORD>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)));
  }

  static RECT placeOf(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT pts[2] = {
        {r.left,  r.top   },
        {r.right, r.bottom}
    };
    MapWindowPoints(0, g_client, pts, 2);
    return RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  }

  // A key press with Ctrl held, through the frame's loop: TranslateMDISysAccel first.
  static void ctrlKey(BYTE vk, BYTE scan) {
    pcv::user::InjectKey(VK_CONTROL, 0x1D, true);
    pcv::user::InjectKey(vk, scan, true);
    pcv::user::InjectKey(vk, scan, false);
    pcv::user::InjectKey(VK_CONTROL, 0x1D, false);
    pump();
  }

  static void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (TranslateMDISysAccel(g_client, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  void golden(const std::string& name) { pcv::testing::ExpectGolden(__FILE__, name, 400, 300); }

  void SetUp() override {
    PcFixture::SetUp();
    g_trace.clear();
    g_client = 0;
  }
};

TEST_F(MdiTest, Children_CreatedListedTiledAndSteppedByKeys) {
  spawn("tracer", [&] {
    App app = makeFrame();
    HWND a = newChild("Events");
    HWND b = newChild("Requests");
    HWND c = newChild("Replies");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(GetDlgCtrlID(a), static_cast<int>(kFirstChild));
    EXPECT_EQ(GetDlgCtrlID(c), static_cast<int>(kFirstChild + 2));
    EXPECT_EQ(active(), c);
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(menuItems(app.windowMenu),
              (std::vector<std::string>{"&Tile", "-", "&1 Events #0", "&2 Requests #1",
                                        "&3 Replies * #2"}));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Events on", "Events off", "Requests on",
                                                 "Requests off", "Replies on"}));

    // Vertical tiling of three: three columns side by side, the active one first.
    SendMessage(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    RECT area;
    GetClientRect(g_client, &area);
    const INT third = static_cast<INT>(area.right / 3), two = static_cast<INT>(area.right * 2 / 3);
    EXPECT_EQ(placeOf(c), (RECT{0, 0, third, area.bottom}));
    EXPECT_EQ(placeOf(b), (RECT{third, 0, two, area.bottom}));
    EXPECT_EQ(placeOf(a), (RECT{two, 0, area.right, area.bottom}));
    pump();
    golden("mdi_tiled");

    // Ctrl+F6 steps on to the next child, leaving the last one at the bottom;
    // Ctrl+Shift+F6 would go back.
    g_trace.clear();
    ctrlKey(VK_F6, 0x40);
    EXPECT_EQ(active(), b);
    ctrlKey(VK_F6, 0x40);
    EXPECT_EQ(active(), a);
    ctrlKey(VK_F6, 0x40);
    EXPECT_EQ(active(), c);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Replies off", "Requests on", "Requests off",
                                                 "Events on", "Events off", "Replies on"}));
    ctrlKey(VK_F6, 0x40);
    EXPECT_EQ(active(), b);
    pump();
    EXPECT_TRUE(pcv::user::FrameActive(b));
    EXPECT_FALSE(pcv::user::FrameActive(c));
    golden("mdi_tiled_second_active");

    // The Window menu's entry activates its child.
    SendMessage(app.frame, WM_COMMAND, kFirstChild, 0);
    EXPECT_EQ(active(), a);
    SendMessage(app.frame, WM_COMMAND, 100, 0);
    EXPECT_EQ(g_trace.back(), "frame: own command");

    // Ctrl+F4 closes the active child; the next one takes over, the last
    // child takes the free id and the list closes up.
    ctrlKey(VK_F4, 0x3E);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_NE(active(), 0);
    EXPECT_EQ(GetDlgCtrlID(c), static_cast<int>(kFirstChild));
    EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirstChild + 1));
    const HWND now = active();
    EXPECT_EQ(menuItems(app.windowMenu),
              (std::vector<std::string>{
                  "&Tile", "-", std::string("&1 Replies") + (now == c ? " *" : "") + " #0",
                  std::string("&2 Requests") + (now == b ? " *" : "") + " #1"}));
    DestroyWindow(app.frame);
  });
  run();
}

TEST_F(MdiTest, Click_ActivatesTheChildUnderIt) {
  spawn("tracer", [&] {
    makeFrame();
    HWND a = newChild("Left", 0, 0, 150);
    HWND b = newChild("Right", 0, 160, 150);
    ASSERT_EQ(active(), b);
    pump();
    // A click in the left child's client area, on the screen.
    POINT p{20, 40};
    ClientToScreen(a, &p);
    pcv::user::InjectMouse(p.x, p.y, MK_LBUTTON);
    pcv::user::InjectMouse(p.x, p.y, 0);
    pump();
    EXPECT_EQ(active(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), a);
    EXPECT_TRUE(pcv::user::FrameActive(a));
    EXPECT_FALSE(pcv::user::FrameActive(b));
  });
  run();
}

TEST_F(MdiTest, CascadeMaximizeIconsAndSetMenu) {
  spawn("tracer", [&] {
    App app = makeFrame();
    HWND a = newChild("One", 0, 10, 100);
    HWND b = newChild("Two", 0, 20, 100);
    SendMessage(g_client, WM_MDICASCADE, 0, 0);
    const int d = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
    EXPECT_EQ(placeOf(a).left, 0);
    EXPECT_EQ(placeOf(b).left, d);  // the active one last, on top
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), b);
    pump();
    golden("mdi_cascaded");

    // Maximised: the client area filled, the frame's title names the child;
    // another child activated takes the maximised state over.
    SendMessage(g_client, WM_MDIMAXIMIZE, b, 0);
    EXPECT_TRUE(IsZoomed(b));
    EXPECT_EQ(HIWORD(static_cast<DWORD>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0))), 1);
    char title[64] = "";
    GetWindowText(app.frame, title, sizeof title);
    EXPECT_STREQ(title, "Tracer - [Two]");
    RECT inner;
    GetClientRect(b, &inner);
    RECT area;
    GetClientRect(g_client, &area);
    EXPECT_EQ(inner.right, area.right);
    EXPECT_EQ(inner.bottom, area.bottom);
    SendMessage(g_client, WM_MDIACTIVATE, a, 0);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));
    GetWindowText(app.frame, title, sizeof title);
    EXPECT_STREQ(title, "Tracer - [One]");
    g_sizes.clear();
    SendMessage(g_client, WM_MDIRESTORE, a, 0);
    EXPECT_FALSE(IsZoomed(a));
    // Every WM_SIZE of the restore tells the restored size, never 0 by 0.
    ASSERT_FALSE(g_sizes.empty());
    for (DWORD sz : g_sizes) EXPECT_NE(sz, 0u);
    GetWindowText(app.frame, title, sizeof title);
    EXPECT_STREQ(title, "Tracer");

    // Minimised children line up along the bottom.
    SendMessage(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    SendMessage(b, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    SendMessage(g_client, WM_MDIICONARRANGE, 0, 0);
    EXPECT_TRUE(IsIconic(a) && IsIconic(b));
    EXPECT_EQ(placeOf(a).bottom, area.bottom);
    EXPECT_EQ(placeOf(a).top, placeOf(b).top);
    EXPECT_LT(placeOf(a).right, placeOf(b).right + 1);
    pump();
    golden("mdi_icons");

    // A new Window menu takes the list over.
    HMENU bar2 = CreateMenu();
    HMENU win2 = CreatePopupMenu();
    AppendMenu(bar2, MF_POPUP, win2, "&Window");
    const HMENU old =
        static_cast<HMENU>(SendMessage(g_client, WM_MDISETMENU, TRUE, MAKELONG(bar2, win2)));
    EXPECT_EQ(GetMenu(app.frame), bar2);
    EXPECT_NE(old, bar2);
    EXPECT_EQ(menuItems(app.windowMenu), (std::vector<std::string>{"&Tile"}));
    EXPECT_EQ(menuItems(win2).size(), 3u);
    DestroyWindow(app.frame);
  });
  run();
}

}  // namespace
