#include "ui/common/ui_helpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::ui {
namespace {

using namespace pcv::vostsock;
using HelpersTest = pcv::vostsock::testing::VostsockTest;

TEST(Strings, HelpersOnEdgeCases) {
  EXPECT_EQ(DupString(nullptr), nullptr);
  EXPECT_EQ(DupString(""), nullptr);
  char* v = DupString("x");
  EXPECT_STREQ(v, "x");
  ReplaceString(&v, "");
  ASSERT_NE(v, nullptr) << "an empty text is copied";
  EXPECT_STREQ(v, "");
  ReplaceString(&v, nullptr);
  EXPECT_EQ(v, nullptr);
  ReplaceString(&v, "y");
  EXPECT_EQ(FreeString(&v), 0);
  EXPECT_EQ(v, nullptr);

  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"  a b \t\n", "a b"}, {"   ", ""}, {"", ""}, {"a", "a"}};
  for (const Trim& t : trims) {
    char buf[32];
    std::strcpy(buf, t.in);
    TrimBlanks(buf);
    EXPECT_STREQ(buf, t.out) << '"' << t.in << '"';
  }

  struct Has {
    const char* text;
    int result;
  } has[] = {{nullptr, 0}, {"", 0}, {"   ", 0}, {"?", 0}, {" a", 1}, {"??", 1}};
  for (const Has& h : has) EXPECT_EQ(HasText(h.text), h.result) << (h.text ? h.text : "null");

  struct Part {
    const char* path;
    const char* name;
  } parts[] = {
      {"C:FILE.TXT", "FILE.TXT"},
      {"C:\\DIR\\FILE.TXT", "FILE.TXT"},
      {"a/b\\c/d", "d"},
      {"a/b\\c", "b\\c"},  // after the last '/', whatever follows
      {"plain", "plain"},
      {"dir\\", ""},
  };
  for (const Part& p : parts) EXPECT_STREQ(FileNamePart(p.path), p.name) << p.path;
}

TEST_F(HelpersTest, ConnectLocalService_WaitsForAServiceThatAppears) {
  spawn("late", [&] {
    Start();
    for (int i = 0; i < 5; ++i) Yield();
    INT l = Listener("later");
    INT n = VKACCEPT(l, nullptr, nullptr);
    char c = 0;
    EXPECT_EQ(VKRECV(n, &c, 1, 0), 1);
    EXPECT_EQ(c, 'x');
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    EXPECT_EQ(ConnectLocalService("later", 0), -1) << "no tries left";
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH) << "the connect's error, not the close's";
    EXPECT_EQ(ConnectLocalService(std::string(108, 'n').c_str(), 5), -1);
    INT s = ConnectLocalService("later", 30);
    ASSERT_GE(s, 0);
    // Left non-blocking.
    char c;
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    EXPECT_EQ(VKSEND(s, "x", 1, 0), 1);
    VKCLEANUP();
  });
  run();
}

TEST_F(HelpersTest, SendToLocalService_YieldsBetweenAttempts) {
  std::string got;
  bool serviceStarted = false;
  spawn("client", [&] {
    Start();
    while (!serviceStarted) Yield();
    EXPECT_EQ(SendToLocalService("console", "\3", 1), 0);
    EXPECT_EQ(SendToLocalService("absent", "\3", 1), 1);
    VKCLEANUP();
  });
  // The service listens only after twelve turns of the client's: five
  // attempts of three tries give ten turns within the attempts, and the
  // four between them make the difference.
  spawn("console", [&] {
    Start();
    serviceStarted = true;
    for (int i = 0; i < 12; ++i) Yield();
    INT l = Listener("console");
    INT n = VKACCEPT(l, nullptr, nullptr);
    char buf[8];
    INT r;
    while ((r = VKRECV(n, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(r));
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(got, "\3");
}

TEST_F(HelpersTest, ReportError_CutsALongTextAndNeverWritesPastTheLine) {
  std::string sent;
  spawn("diag", [&] {
    Start();
    INT l = Listener("diaginput");
    INT n = VKACCEPT(l, nullptr, nullptr);
    char buf[512];
    INT r;
    while ((r = VKRECV(n, buf, sizeof buf, 0)) > 0) sent.append(buf, static_cast<size_t>(r));
    VKCLEANUP();
  });
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(ConnectDiagInput(), 1);
    std::string huge(5000, 'z');
    EXPECT_EQ(ReportError(REPORT_LOG, "%s", huge.c_str()), 0);
    ReportError(REPORT_LOG, "%s", "");
    CloseDiagInput();
    ReportError(REPORT_LOG, "lost without a word");
    VKCLEANUP();
  });
  run();
  ASSERT_EQ(sent.size(), static_cast<size_t>(kErrorLineSize - 1) + 6);
  EXPECT_EQ(sent.compare(0, 5, "%UI, "), 0);
  EXPECT_EQ(sent[kErrorLineSize - 2], '\n');
  EXPECT_EQ(sent.substr(kErrorLineSize - 1), "%UI, \n");
}

class PlacementTest : public pcv::testing::PcFixture {};

TEST_F(PlacementTest, CenterWindowAtCursor_CorrectsEachAxisOnce) {
  spawn("ui", [&] {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
      int cx, cy;  // window size
      int mx, my;  // cursor
      int x, y;    // expected position
    } cases[] = {
        {100, 50, sw / 2, sh / 2, sw / 2 - 50, sh / 2 - 25},  // centred on the cursor
        {100, 50, 10, 5, 0, 0},                               // negative: 0
        {100, 50, sw - 10, sh - 5, sw - 100, sh - 50},        // past the right and bottom edges
        // Wider than the screen, left edge at 50: moved left by the excess.
        {sw + 260, 50, (sw + 260) / 2 + 50, sh / 2, -260, sh / 2 - 25},
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Placed";
    RegisterClass(&wc);
    for (const Case& c : cases) {
      HWND w = CreateWindow("Placed", "", WS_POPUP, 1, 1, c.cx, c.cy, 0, 0, 0, nullptr);
      SetCursorPos(c.mx, c.my);
      CenterWindowAtCursor(w);
      RECT r;
      GetWindowRect(w, &r);
      EXPECT_EQ(r.left, c.x) << c.cx << "x" << c.cy << " at " << c.mx << "," << c.my;
      EXPECT_EQ(r.top, c.y);
      EXPECT_EQ(r.right - r.left, c.cx);
      CenterWindow(w);
      GetWindowRect(w, &r);
      EXPECT_EQ(r.left, sw / 2 - c.cx / 2);
      EXPECT_EQ(r.top, sh / 2 - c.cy / 2);
      DestroyWindow(w);
    }
  });
  run();
}

}  // namespace
}  // namespace pcv::ui

namespace {

using namespace win16;
using ExtentTest = pcv::testing::PcFixture;

TEST_F(ExtentTest, ListTextExtent_MeasuresInTheControlsFontAndWidensOnlyUpwards) {
  spawn("ui", [&] {
    HWND list = CreateWindow("LISTBOX", "", WS_POPUP | WS_HSCROLL, 0, 0, 200, 100, 0, 0, 0, nullptr);
    ASSERT_NE(list, 0);
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    HFONT bold = CreateFontIndirect(&lf);
    SendMessage(list, WM_SETFONT, bold, 0);
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    SelectObject(dc, bold);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const INT expect = LOWORD(GetTabbedTextExtent(dc, "Name\tValue", 10, 0, nullptr)) + tm.tmAveCharWidth;
    DeleteDC(dc);
    INT out = -1;
    EXPECT_EQ(pcv::ui::ListTextExtent(list, 0, &out, "Name\tValue"), expect);
    EXPECT_EQ(out, expect);
    // The light flag measures with the normal weight: narrower than bold.
    EXPECT_LT(pcv::ui::ListTextExtent(list, pcv::ui::kControlLightFont, nullptr, "Name\tValue"), expect);
    INT widest = 0;
    pcv::ui::WidenListExtent(list, 0, &widest, "Name\tValue");
    EXPECT_EQ(widest, expect);
    EXPECT_EQ(SendMessage(list, LB_GETHORIZONTALEXTENT, 0, 0), expect);
    pcv::ui::WidenListExtent(list, 0, &widest, "x");  // narrower: nothing changes
    EXPECT_EQ(widest, expect);
    EXPECT_EQ(SendMessage(list, LB_GETHORIZONTALEXTENT, 0, 0), expect);
    DestroyWindow(list);
    DeleteObject(bold);
  });
  run();
}

}  // namespace
