#include "platform/user/paint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/golden.h"

namespace {

using namespace win16;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

using PaintTest = pcv::user::testing::UserTest;

std::string PaintName(UINT m) {
  switch (m) {
    case WM_PAINT:
      return "PAINT";
    case WM_ERASEBKGND:
      return "ERASE";
    case WM_NCPAINT:
      return "NCPAINT";
    case WM_USER:
      return "USER";
    case WM_TIMER:
      return "TIMER";
    default:
      return "";
  }
}

// Records the painting messages as "<text>:<name>", the paint with its
// rectangle; leaves the work to DefWindowProc.
LRESULT PaintTraceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const std::string name = PaintName(m);
  if (!name.empty()) {
    char text[32] = "";
    GetWindowText(h, text, sizeof text);
    std::string line = std::string(text) + ":" + name;
    if (m == WM_PAINT) {
      RECT r{};
      if (GetUpdateRect(h, &r, FALSE)) {
        line += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                std::to_string(r.right) + "," + std::to_string(r.bottom);
      }
    }
    Trace().push_back(line);
  }
  return DefWindowProc(h, m, w, l);
}

// A class of DefWindowProc with a background brush.
void RegisterBrushClass(const char* name, HBRUSH background) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  RegisterClass(&wc);
}

// Takes and dispatches every message waiting, as a main loop would.
void Drain() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

struct Windows {
  HWND parent = 0, child = 0;
};

Windows MakePair(DWORD parentStyle) {
  RegisterProc("PT", PaintTraceProc, 0, 0);
  Windows w;
  w.parent = CreateWindow("PT", "P", WS_POPUP | WS_VISIBLE | parentStyle, 10, 10, 200, 100, 0, 0, 0,
                          nullptr);
  w.child = CreateWindow("PT", "C", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 50, 30, w.parent, 0,
                         0, nullptr);
  UpdateWindow(w.parent);
  Trace().clear();
  return w;
}

struct OrderCase {
  const char* name;
  DWORD parentStyle;
  std::function<void(const Windows&)> act;
  Strings want;  // what the action sends at once, "--", then what the loop gets
};

TEST_F(PaintTest, PaintOrder_PostsBeforePaintsAndTheRdwFlags) {
  const RECT part{5, 5, 15, 15};
  const std::vector<OrderCase> cases = {
      {"a post comes before the paint",
       0,               [&](const Windows& w) {
         InvalidateRect(w.parent, &part, FALSE);
         PostMessage(w.parent, WM_USER, 0, 0);
       },                                                                                        {"--", "P:USER", "P:PAINT 5,5,15,15"}              },
      {"UpdateWindow paints at once",
       0,               [&](const Windows& w) {
         InvalidateRect(w.parent, &part, TRUE);
         UpdateWindow(w.parent);
       },                                                                                        {"P:PAINT 5,5,15,15", "P:ERASE", "--"}             },
      {"ValidateRect takes back the whole",
       0,               [&](const Windows& w) {
         InvalidateRect(w.parent, &part, TRUE);
         ValidateRect(w.parent, nullptr);
       },                                                                                        {"--"}                                             },
      {"ValidateRect takes back a part",
       0,               [&](const Windows& w) {
         InvalidateRect(w.parent, &part, FALSE);
         const RECT left{0, 0, 10, 100};
         ValidateRect(w.parent, &left);
       },                                                                                        {"--", "P:PAINT 10,5,15,15"}                       },
      {"the parent's invalidation reaches the child",
       0,               [&](const Windows& w) {
         const RECT over{25, 25, 30, 30};
         InvalidateRect(w.parent, &over, FALSE);
       },                                                                                        {"--", "P:PAINT 25,25,30,30", "C:PAINT 4,4,9,9"}   },
      {"WS_CLIPCHILDREN keeps the child out",
       WS_CLIPCHILDREN, [&](const Windows& w) {
         const RECT over{25, 25, 30, 30};
         InvalidateRect(w.parent, &over, FALSE);
       },                                                                          {"--", "P:PAINT 25,25,30,30"}                      },
      {"RDW_ALLCHILDREN reaches it all the same",
       WS_CLIPCHILDREN, [&](const Windows& w) {
         const RECT over{25, 25, 30, 30};
         RedrawWindow(w.parent, &over, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
       },                                                                          {"--", "P:PAINT 25,25,30,30", "C:PAINT 4,4,9,9"}   },
      {"RDW_NOCHILDREN leaves it",
       0,               [&](const Windows& w) {
         RedrawWindow(w.parent, nullptr, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
       },                                                                                        {"--", "P:PAINT 0,0,200,100"}                      },
      {"RDW_INTERNALPAINT: a paint with nothing to paint",
       0,               [&](const Windows& w) { RedrawWindow(w.parent, nullptr, 0, RDW_INTERNALPAINT); },
       {"--", "P:PAINT"}                                                                                                                                     },
      {"RDW_NOINTERNALPAINT takes it back",
       0,               [&](const Windows& w) {
         RedrawWindow(w.parent, nullptr, 0, RDW_INTERNALPAINT);
         RedrawWindow(w.parent, nullptr, 0, RDW_NOINTERNALPAINT);
       },                                                                                        {"--"}                                             },
      {"RDW_ERASENOW erases, the paint waits",
       0,               [&](const Windows& w) {
         RedrawWindow(w.child, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
       },                                                                                        {"C:ERASE", "--", "C:PAINT 0,0,48,28"}             },
      {"RDW_FRAME: the frame before the erase",
       0,               [&](const Windows& w) {
         RedrawWindow(w.child, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
       },                                                                                        {"C:PAINT 0,0,48,28", "C:NCPAINT", "C:ERASE", "--"}},
      {"RDW_VALIDATE with RDW_NOFRAME",
       0,               [&](const Windows& w) {
         RedrawWindow(w.child, nullptr, 0, RDW_INVALIDATE | RDW_FRAME);
         RedrawWindow(w.child, nullptr, 0, RDW_VALIDATE | RDW_NOFRAME);
       },                                                                                        {"--"}                                             },
      {"parents paint before children",
       0,               [&](const Windows& w) {
         InvalidateRect(w.child, nullptr, FALSE);
         InvalidateRect(w.parent, &part, FALSE);
       },                                                                                        {"--", "P:PAINT 5,5,15,15", "C:PAINT 0,0,48,28"}   },
      {"a hidden window gets no paint",
       0,               [&](const Windows& w) {
         ShowWindow(w.child, SW_HIDE);
         Trace().clear();
         InvalidateRect(w.child, nullptr, TRUE);
       },                                                                                        {"--", "P:PAINT 20,20,70,50", "P:ERASE"}           }, // the uncovered part of the parent
  };
  spawn("T", [&] {
    for (const OrderCase& c : cases) {
      Windows w = MakePair(c.parentStyle);
      c.act(w);
      Trace().push_back("--");
      Drain();
      EXPECT_EQ(Trace(), c.want) << c.name;
      DestroyWindow(w.parent);
    }
  });
  run();
}

TEST_F(PaintTest, PaintSource_OnlyTheCallersWindowsAndOnlyInRange) {
  HWND other = 0;
  bool made = false, checked = false;
  spawn("A", [&] {
    RegisterProc("PT", PaintTraceProc, 0, 0);
    other = CreateWindow("PT", "A", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    made = true;
    while (!checked) Yield();
    Drain();
  });
  spawn("B", [&] {
    while (!made) Yield();
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // A's window is A's to paint
    RegisterProc("PT", PaintTraceProc, 0, 0);
    HWND mine = CreateWindow("PT", "B", WS_POPUP | WS_VISIBLE, 100, 0, 50, 50, 0, 0, 0, nullptr);
    EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(m.hwnd, mine);
    // Not removed: it stays until the window is validated.
    ASSERT_TRUE(PeekMessage(&m, mine, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ValidateRect(mine, nullptr);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    checked = true;
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"A:PAINT 0,0,50,50", "A:ERASE"}));
}

// A program that validates by itself and never calls BeginPaint.
LRESULT ValidatingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    Trace().push_back("PAINT");
    ValidateRect(h, nullptr);
    return 0;
  }
  if (m == WM_NCPAINT) Trace().push_back("NCPAINT");
  return DefWindowProc(h, m, w, l);
}

TEST_F(PaintTest, PaintSource_AFrameIsDrawnForAProgramThatValidatesItself) {
  spawn("T", [&] {
    RegisterProc("VAL", ValidatingProc, 0, 0);
    HWND w =
        CreateWindow("VAL", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    Drain();  // ends: nothing stays pending
    EXPECT_EQ(Trace(), (Strings{"NCPAINT", "PAINT"}));
    Trace().clear();
    RedrawWindow(w, nullptr, 0, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    ValidateRect(w, nullptr);  // the client only: the frame still waits
    Drain();
    EXPECT_EQ(Trace(), (Strings{"NCPAINT"}));
    DestroyWindow(w);
  });
  run();
}

// What shows of a window, through the clip box and pixels drawn with GetDC.
TEST_F(PaintTest, GetDC_ClippedToWhatShows) {
  spawn("T", [&] {
    RegisterProc("PT", PaintTraceProc, 0, 0);
    HWND back = CreateWindow("PT", "back", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200,
                             0, 0, 0, nullptr);
    HWND kid =
        CreateWindow("PT", "kid", WS_CHILD | WS_VISIBLE, 150, 150, 100, 100, back, 0, 0, nullptr);
    HWND front =
        CreateWindow("PT", "front", WS_POPUP | WS_VISIBLE, 100, 0, 200, 50, 0, 0, 0, nullptr);
    Drain();
    HDC screen = GetDC(0);
    const COLORREF frontWas = GetPixel(screen, 150, 10), kidWas = GetPixel(screen, 160, 160);
    HDC dc = GetDC(back);
    EXPECT_EQ(GetDCOrg(dc), MAKELONG(0, 0));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_TRUE(PtVisible(dc, 50, 10));
    EXPECT_FALSE(PtVisible(dc, 150, 10));   // under "front"
    EXPECT_FALSE(PtVisible(dc, 160, 160));  // the child, cut out by WS_CLIPCHILDREN
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 200, 200};
    FillRect(dc, &all, red);
    ReleaseDC(back, dc);
    HDC kidDc = GetDC(kid);
    EXPECT_EQ(GetDCOrg(kidDc), MAKELONG(150, 150));
    EXPECT_EQ(GetClipBox(kidDc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 50);  // the parent's client area ends there
    EXPECT_EQ(box.bottom, 50);
    ReleaseDC(kid, kidDc);
    EXPECT_EQ(GetPixel(screen, 50, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(screen, 150, 10), frontWas);  // "front" and the child keep theirs
    EXPECT_EQ(GetPixel(screen, 160, 160), kidWas);
    ReleaseDC(0, screen);
    // The window DC starts at the window's corner and takes the frame too.
    HDC wdc = GetWindowDC(front);
    EXPECT_EQ(GetDCOrg(wdc), MAKELONG(100, 0));
    EXPECT_EQ(ReleaseDC(front, wdc), 1);
    EXPECT_EQ(ReleaseDC(front, wdc), 0);  // not twice
    DeleteObject(red);
  });
  run();
}

LRESULT SiblingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProc(h, m, w, l);
}

TEST_F(PaintTest, GetDC_ClipSiblingsOnlyWhenAsked) {
  spawn("T", [&] {
    RegisterProc("S", SiblingProc, 0, 0);
    HWND p = CreateWindow("S", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0, nullptr);
    // Each new child goes on top of the ones before.
    HWND clipped = CreateWindow("S", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, 100, p,
                                0, 0, nullptr);
    HWND loose = CreateWindow("S", "", WS_CHILD | WS_VISIBLE, 100, 100, 100, 100, p, 0, 0, nullptr);
    CreateWindow("S", "", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, p, 0, 0, nullptr);
    HDC a = GetDC(clipped);
    EXPECT_FALSE(PtVisible(a, 60, 60));  // under the sibling on top
    EXPECT_TRUE(PtVisible(a, 10, 10));
    ReleaseDC(clipped, a);
    HDC b = GetDC(loose);
    EXPECT_TRUE(PtVisible(b, 10, 10));  // no WS_CLIPSIBLINGS: draws over the sibling above
    ReleaseDC(loose, b);
    Drain();
  });
  run();
}

TEST_F(PaintTest, OwnDc_KeepsItsAttributesCommonDcsStartAfresh) {
  spawn("T", [&] {
    RegisterProc("OWN", SiblingProc, CS_OWNDC, 0);
    RegisterProc("COMMON", SiblingProc, 0, 0);
    HWND own = CreateWindow("OWN", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    HWND common =
        CreateWindow("COMMON", "", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, 0, 0, 0, nullptr);
    HDC a = GetDC(own);
    SetTextColor(a, RGB(1, 2, 3));
    ReleaseDC(own, a);
    MoveWindow(own, 5, 5, 50, 50, TRUE);
    HDC b = GetDC(own);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
    EXPECT_EQ(GetDCOrg(b), MAKELONG(5, 5));  // followed the window
    PAINTSTRUCT ps;
    InvalidateRect(own, nullptr, FALSE);
    EXPECT_EQ(BeginPaint(own, &ps), a);
    EndPaint(own, &ps);
    HDC c = GetDC(common);
    SetTextColor(c, RGB(1, 2, 3));
    ReleaseDC(common, c);
    HDC d = GetDC(common);
    EXPECT_EQ(GetTextColor(d), RGB(0, 0, 0));
    ReleaseDC(common, d);
    DestroyWindow(own);
    EXPECT_EQ(WindowFromDC(a), 0);  // went with its window
    Drain();
  });
  run();
}

LRESULT KeepBackgroundProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) return 1;  // "erased": nothing drawn
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    Trace().push_back("fErase=" + std::to_string(ps.fErase));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(PaintTest, EraseBackground_ClassBrushesAndSystemColours) {
  spawn("T", [&] {
    RegisterBrushClass("FACE", static_cast<HBRUSH>(COLOR_BTNFACE + 1));
    RegisterBrushClass("NONE", 0);
    RegisterProc("KEEP", KeepBackgroundProc, 0, 0);
    HWND face = CreateWindow("FACE", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, 0, 0, 0, nullptr);
    HWND none = CreateWindow("NONE", "", WS_POPUP | WS_VISIBLE, 50, 0, 40, 40, 0, 0, 0, nullptr);
    HWND keep = CreateWindow("KEEP", "", WS_POPUP | WS_VISIBLE, 100, 0, 40, 40, 0, 0, 0, nullptr);
    HDC screen = GetDC(0);
    const COLORREF before = GetPixel(screen, 60, 10);
    Drain();
    EXPECT_EQ(GetPixel(screen, 10, 10), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(screen, 60, 10), before);  // no brush: left as it was
    EXPECT_EQ(Trace(), (Strings{"fErase=0"}));
    // A new scheme repaints: the face colour follows.
    const int which[] = {COLOR_BTNFACE};
    const COLORREF green[] = {RGB(0, 128, 0)};
    SetSysColors(1, which, green);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0, 128, 0));
    Drain();
    EXPECT_EQ(GetPixel(screen, 10, 10), RGB(0, 128, 0));
    ReleaseDC(0, screen);
    DestroyWindow(face);
    DestroyWindow(none);
    DestroyWindow(keep);
  });
  run();
}

TEST_F(PaintTest, Exposure_MovedAndHiddenWindowsUncoverWhatWasBelow) {
  spawn("T", [&] {
    RegisterProc("PT", PaintTraceProc, 0, 0);
    HWND back = CreateWindow("PT", "back", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    HWND top = CreateWindow("PT", "top", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100, 0, 0, 0, nullptr);
    Drain();
    Trace().clear();
    MoveWindow(top, 70, 60, 100, 100, TRUE);
    RECT r;
    ASSERT_TRUE(GetUpdateRect(back, &r, FALSE));
    EXPECT_EQ(r.left, 50);  // the strip the move uncovered
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    Drain();
    ShowWindow(top, SW_HIDE);
    Drain();
    HDC screen = GetDC(0);
    EXPECT_EQ(GetPixel(screen, 120, 120), GetSysColor(COLOR_BACKGROUND));  // the desktop
    ReleaseDC(0, screen);
    EXPECT_EQ(Trace(), (Strings{"top:PAINT 0,0,100,100", "top:ERASE", "back:PAINT 50,50,100,100",
                                "back:ERASE", "back:PAINT 70,60,100,100", "back:ERASE"}));
  });
  run();
}

TEST_F(PaintTest, CtlColor_DefaultsToTheWindowColours) {
  spawn("T", [&] {
    RegisterProc("S", SiblingProc, 0, 0);
    HWND w = CreateWindow("S", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    HDC dc = GetDC(w);
    SetTextColor(dc, RGB(9, 9, 9));
    const LRESULT b = SendMessage(w, WM_CTLCOLOR, dc, MAKELONG(w, CTLCOLOR_STATIC));
    EXPECT_EQ(static_cast<HBRUSH>(b), pcv::user::SysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(static_cast<HBRUSH>(SendMessage(w, WM_CTLCOLOR, dc, MAKELONG(w, CTLCOLOR_SCROLLBAR))),
              pcv::user::SysColorBrush(COLOR_SCROLLBAR));
    ReleaseDC(w, dc);
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(99), 0u);
  });
  run();
}

// Frames and captions, compared with reviewed pictures in testdata/
// (PCV_UPDATE_GOLDEN=1 writes them anew, to be looked at before committing).
void ExpectGolden(const std::string& name, const RECT& r) {
  pcv::testing::ExpectGolden(__FILE__, name,
                             pcv::display::RECT16{r.left, r.top, r.right, r.bottom});
}

TEST_F(PaintTest, Frames_ActiveAndInactiveCaptions) {
  spawn("T", [&] {
    RegisterBrushClass("FRAME", static_cast<HBRUSH>(COLOR_WINDOW + 1));
    HWND a = CreateWindow("FRAME", "Inactive", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 220, 90, 0,
                          0, 0, nullptr);
    HWND b = CreateWindow("FRAME", "Active window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 110, 220,
                          90, 0, 0, 0, nullptr);
    HWND c = CreateWindowEx(WS_EX_DLGMODALFRAME, "FRAME", "Dialog",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 250, 10, 160, 80, 0, 0,
                            0, nullptr);
    HWND d = CreateWindow("FRAME", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 250, 110, 60, 40, 0, 0, 0,
                          nullptr);
    SetActiveWindow(b);
    Drain();
    EXPECT_TRUE(pcv::user::FrameActive(b));
    EXPECT_FALSE(pcv::user::FrameActive(a));
    RECT r;
    GetWindowRect(a, &r);
    ExpectGolden("frame_inactive", r);
    GetWindowRect(b, &r);
    ExpectGolden("frame_active", r);
    ExpectGolden("frames_all", RECT{0, 0, 420, 210});
    // A new title repaints the caption at once.
    SetWindowText(b, "Renamed");
    GetWindowRect(b, &r);
    ExpectGolden("frame_renamed", r);
    (void)c;
    (void)d;
  });
  run();
}

class LargeFontsTest : public PaintTest {
 protected:
  void configure(pcv::PcConfig& c) override { c.settings["display.dpi"] = "120"; }
};

TEST_F(LargeFontsTest, SystemMetrics_FollowTheDpiAndMatchTheClientArea) {
  spawn("T", [&] {
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 24);
    EXPECT_EQ(GetSystemMetrics(SM_CXSIZE), 22);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 22);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    RegisterProc("S", SiblingProc, 0, 0);
    HWND w = CreateWindow("S", "t", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
    RECT c;
    GetClientRect(w, &c);
    const int f = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(c.right, 300 - 2 * f);
    EXPECT_EQ(c.bottom, 200 - 2 * f - (GetSystemMetrics(SM_CYCAPTION) - 1));
  });
  run();
}

TEST_F(PaintTest, SystemMetrics_At96Dpi) {
  spawn("T", [&] {
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    EXPECT_EQ(GetSystemMetrics(SM_CXSIZE), 18);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 18);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_MOUSEPRESENT), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 600 - 19);
    EXPECT_EQ(GetSystemMetrics(1000), 0);
  });
  run();
}

}  // namespace
