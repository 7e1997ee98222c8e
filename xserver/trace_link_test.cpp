// The server's side of the tracer's direct link, seen from a tracer window
// of the test's own while the server relays PC clients to an Xvfb: the
// report blocks, their codes and marks, and the tracer's commands.
#include "xserver/trace_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "testsupport/xvfb.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xktr::testing {
namespace {

struct Report {
  uint16_t code = 0;  // client * 100 + kind
  std::string data;
  bool marked = false;  // '~' after the data, the block big enough
};

struct FakeTracer {
  int hellos = 0;
  int gones = 0;
  bool hold = false;  // takes no messages meanwhile
  bool done = false;  // its task ends
  bool renew = false;  // its window goes, and a new one comes
  std::vector<Report> reports;
  // The reports of one client, by kind (10-13).
  std::vector<Report> of(uint16_t client, uint16_t kind) const {
    std::vector<Report> out;
    for (const Report& r : reports)
      if (r.code == client * 100 + kind) out.push_back(r);
    return out;
  }
  std::string bytes(uint16_t client, uint16_t kind) const {
    std::string all;
    for (const Report& r : of(client, kind)) all += r.data;
    return all;
  }
} g_tracer;

LRESULT TracerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COMMAND || wParam != 4096) return DefWindowProc(hwnd, msg, wParam, lParam);
  const WORD code = LOWORD(static_cast<DWORD>(lParam));
  if (code == 2000) ++g_tracer.hellos;
  if (code == 2005) ++g_tracer.gones;
  if (code != 2001) return 0;
  const HGLOBAL block = HIWORD(static_cast<DWORD>(lParam));
  const DWORD size = GlobalSize(block);
  const auto* p = static_cast<const BYTE*>(GlobalLock(block));
  EXPECT_NE(p, nullptr);
  if (!p) return 0;
  Report r;
  uint16_t n = 0;
  std::memcpy(&n, p, 2);
  std::memcpy(&r.code, p + 4, 2);
  r.marked = size >= 10u + n && p[9 + n] == '~';
  if (size >= 8u + n) r.data.assign(reinterpret_cast<const char*>(p + 8), n);
  g_tracer.reports.push_back(r);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), 0) << "the tracer frees the block";
  return 0;
}

void Command(WORD code, WORD argument = 0) {
  PostMessage(FindWindow("KTR-ZEB-Server", nullptr), WM_COMMAND, 4096, MAKELONG(code, argument));
  for (int i = 0; i < 20; ++i) Yield();
}

// ListFonts "*", up to 65535 names: a reply of many reports' worth.
const std::string kListFonts("\61\0\3\0\377\377\1\0*\0\0\0", 12);

// The server relaying to an Xvfb, and a tracer: a window of its class in a
// task of its own, taking its messages as they come unless held.
class TraceLinkTest : public XktrTest {
 protected:
  void SetUp() override {
    XktrTest::SetUp();
    if (xvfb_.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    pc().config().settings["xktr.host-display"] = xvfb_.display();
    g_tracer = {};
    spawnServer();
    spawn("tracer", [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = TracerProc;
      wc.lpszClassName = "KTR-ZEB-ZEBTrace";
      ASSERT_TRUE(RegisterClass(&wc));
      HWND w = CreateWindow("KTR-ZEB-ZEBTrace", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
      ASSERT_NE(w, 0);
      while (!g_tracer.done) {
        if (g_tracer.renew) {
          DestroyWindow(w);
          w = CreateWindow("KTR-ZEB-ZEBTrace", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
          g_tracer.renew = false;
        }
        MSG m;
        while (!g_tracer.hold && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        Yield();
      }
      DestroyWindow(w);
    });
  }
  // Sends ListFonts; the whole reply.
  static std::string ListFonts(INT s) {
    Send(s, kListFonts);
    return ReadMessage(s, 32, 4, 4);
  }
  // Stops the server with the tracer still there to hear it.
  static void End() {
    StopServer();
    for (int i = 0; i < 40; ++i) Yield();
    g_tracer.done = true;
    VKCLEANUP();
  }
  pcv::testing::Xvfb xvfb_;
};

TEST_F(TraceLinkTest, ReportsCarryEachClientsCodeAndEveryByteBothWays) {
  std::vector<std::string> received(6);
  std::vector<std::string> sent(6);
  spawn("xclient", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    Command(1000);  // start
    EXPECT_EQ(g_tracer.hellos, 1);
    // Clients 1 to 6, one after the other: client 2 is released by the
    // tracer after its set-up, client 4 comes while the tracer is passive,
    // client 6 after the tracer stopped.
    for (int client = 1; client <= 6; ++client) {
      if (client == 4) Command(1004);
      if (client == 5) Command(1005);
      if (client == 6) Command(1001);
      INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
      ASSERT_GE(s, 0);
      received[client - 1] = ExchangeSetup(s);
      sent[client - 1] = std::string("l\0\13\0\0\0\0\0\0\0\0\0", 12);
      if (client == 2) Command(1002, 2);
      const std::string reply = ListFonts(s);
      sent[client - 1] += kListFonts;
      EXPECT_GT(reply.size(), 8u * 4096) << "many reports' worth";
      received[client - 1] += reply;
      VKCLOSESOCKET(s);
      for (int i = 0; i < 40; ++i) Yield();
    }
    // The server ends a link that is on: the tracer hears it once.
    Command(1000);
    End();
  });
  run();
  EXPECT_EQ(g_tracer.hellos, 2);
  EXPECT_EQ(g_tracer.gones, 1);

  for (const Report& r : g_tracer.reports) {
    EXPECT_TRUE(r.marked) << r.code;
    EXPECT_LE(r.data.size(), 4096u) << r.code;
  }
  // Client 3 is reported as code 310, then 312 (to the server) and 313 (to
  // the client) with every byte, then 311.
  for (uint16_t client : {1, 3, 5}) {
    SCOPED_TRACE(client);
    ASSERT_EQ(g_tracer.of(client, 10).size(), 1u);
    EXPECT_EQ(g_tracer.bytes(client, 12), sent[client - 1]);
    // Sizes first: a reply of that size is no message to print.
    const std::string reported = g_tracer.bytes(client, 13);
    EXPECT_EQ(reported.size(), received[client - 1].size());
    EXPECT_TRUE(reported == received[client - 1]);
    ASSERT_EQ(g_tracer.of(client, 11).size(), 1u);
    EXPECT_EQ(g_tracer.of(client, 11)[0].data, "");
  }
  size_t firstOf3 = 0, lastOf3 = 0;
  for (size_t i = 0; i < g_tracer.reports.size(); ++i) {
    if (g_tracer.reports[i].code / 100 != 3) continue;
    if (!firstOf3) firstOf3 = i + 1;
    lastOf3 = i + 1;
  }
  EXPECT_EQ(g_tracer.reports[firstOf3 - 1].code, 310);
  EXPECT_EQ(g_tracer.reports[lastOf3 - 1].code, 311);
  // Released after its set-up: client 2's ListFonts is not reported.
  EXPECT_EQ(g_tracer.of(2, 10).size(), 1u);
  EXPECT_EQ(g_tracer.bytes(2, 12), sent[1].substr(0, 12));
  EXPECT_TRUE(g_tracer.of(2, 11).empty());
  // Passive, then stopped: clients 4 and 6 are not reported at all.
  for (const Report& r : g_tracer.reports) EXPECT_NE(r.code / 100, 4);
  for (const Report& r : g_tracer.reports) EXPECT_NE(r.code / 100, 6);
}

TEST_F(TraceLinkTest, ATracerThatTakesNothingLosesReportsButHoldsNoClientUp) {
  std::string first, second;
  spawn("xclient", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    Command(1000);
    INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
    ASSERT_GE(s, 0);
    ExchangeSetup(s);
    for (int i = 0; i < 40; ++i) Yield();
    const size_t before = g_tracer.reports.size();
    // Held: its queue fills, and the client is served all the same.
    g_tracer.hold = true;
    first = ListFonts(s);
    g_tracer.hold = false;
    for (int i = 0; i < 40; ++i) Yield();
    EXPECT_LT(g_tracer.reports.size() - before, 10u) << "a full queue's worth, no more";
    // Taking messages again, it gets every report.
    const size_t again = g_tracer.reports.size();
    second = ListFonts(s);
    for (int i = 0; i < 40; ++i) Yield();
    std::string reported;
    for (size_t i = again; i < g_tracer.reports.size(); ++i) {
      if (g_tracer.reports[i].code == 113) reported += g_tracer.reports[i].data;
      if (g_tracer.reports[i].code == 112) {
        EXPECT_TRUE(g_tracer.reports[i].data == kListFonts);
      }
    }
    EXPECT_EQ(reported.size(), second.size());
    VKCLOSESOCKET(s);
    End();
  });
  run();
  // The held client got its whole reply: the same, but for its sequence number.
  EXPECT_GT(first.size(), 8u * 4096);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first.substr(4) == second.substr(4));
}

TEST_F(TraceLinkTest, TheLinkEndsWithTheTracerThatStartedIt) {
  spawn("xclient", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    Command(1000);
    // Client 1 is reported; the tracer goes (closed without stopping the
    // link) and another comes: client 2 is not reported to it, client 3 is
    // once it has started a link of its own.
    for (int client = 1; client <= 3; ++client) {
      if (client == 2) {
        g_tracer.renew = true;
        for (int i = 0; i < 20; ++i) Yield();
      }
      if (client == 3) Command(1000);
      INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
      ASSERT_GE(s, 0);
      ExchangeSetup(s);
      VKCLOSESOCKET(s);
      for (int i = 0; i < 40; ++i) Yield();
    }
    End();
  });
  run();
  EXPECT_EQ(g_tracer.of(1, 10).size(), 1u);
  EXPECT_EQ(g_tracer.of(1, 11).size(), 1u);
  for (const Report& r : g_tracer.reports) EXPECT_NE(r.code / 100, 2);
  EXPECT_EQ(g_tracer.of(3, 10).size(), 1u);
  EXPECT_EQ(g_tracer.of(3, 11).size(), 1u);
  EXPECT_EQ(g_tracer.hellos, 2);
}

}  // namespace
}  // namespace pcv::xktr::testing
