// Parts of VSUI's start-up that stand alone: the connection file handed
// over by a second instance, and the user's X defaults file.
#include "ui/vsui/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "socket/client/sockclient.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

// VSUI's engine and main window up, with the main loop's handlers.
void OpenMainWindow() {
  VsuiTest::StartEngine();
  InstallMainLoopHandlers();
  ASSERT_EQ(OpenDialog(DG_MAIN), 1);
  VsuiTest::Settle();
}

std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}
int RecordOpen(const char* path) {
  Opened().push_back(path);
  return 0;
}

TEST_F(VsuiTest, HandedOverFile_CopiedAtOnceOpenedFromTheQueue) {
  spawnServer();
  spawn("ui", [] {
    Opened().clear();
    SetOpenConnectionFile(RecordOpen);
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    const std::string name = "C:\\PCVOSTA\\USER\\ICON0003.XIC";
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, static_cast<DWORD>(name.size() + 1));
    std::strcpy(static_cast<char*>(GlobalLock(block)), name.c_str());
    GlobalUnlock(block);
    const int queued = QueuedMessageCount();
    SendMessage(DialogAt(DG_MAIN)->window, WM_VSUI_OPENFILE, 0, static_cast<LPARAM>(block));
    EXPECT_TRUE(Opened().empty()) << "never opened inside the window procedure";
    EXPECT_EQ(GlobalSize(block), 0u) << "the receiver freed the block at once";
    EXPECT_EQ(QueuedMessageCount(), queued + 1);
    DispatchQueuedMessages();
    EXPECT_EQ(Opened(), std::vector<std::string>{name});
    Stop();
  });
  run();
}

int clicks = 0;
void CountClick(const QueuedMessage&) {
  ++clicks;
}

// A window message that arrives while a configuration request waits for its
// reply is only queued; the main loop's select still wakes for it after the
// request, and the queue's dispatch handles it.
TEST_F(VsuiTest, MessageDuringARequest_HandledWhenTheLoopDispatches) {
  spawnServer();
  spawn("ui", [] {
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    clicks = 0;
    SetQueuedHandler(WM_LBUTTONDOWN, CountClick);
    const int queued = QueuedMessageCount();
    PostMessage(DialogAt(DG_MAIN)->window, WM_LBUTTONDOWN, 0, 0);
    int16_t flags = -1;
    EXPECT_EQ(ui::GetConfigInt("wui-ui-flags", &flags), 0) << "the request is not cut short";
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(QueuedMessageCount(), queued + 1) << "queued inside the request";
    EXPECT_EQ(clicks, 0);
    const DWORD before = GetTickCount();
    sockclient::TIMEVAL t{5, 0};
    vostsock::SocketSet none;
    EXPECT_EQ(sockclient::select(128, &none, &none, nullptr, &t), -1);
    EXPECT_EQ(sockclient::sockerrno(), sockclient::kEINTR);
    EXPECT_LT(GetTickCount() - before, 1000u) << "the loop's select woke at once";
    DispatchQueuedMessages();
    EXPECT_EQ(clicks, 1);
    Stop();
  });
  run();
}

// A server block: a count word, then the words it is given.
HGLOBAL ColormapBlock(const std::vector<WORD>& words) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(words.size() * 2));
  std::memcpy(GlobalLock(block), words.data(), words.size() * 2);
  GlobalUnlock(block);
  return block;
}

std::vector<WORD> HeldColormap() {
  const int32_t h = Program().colormap;
  if (h <= 0) return {};
  const auto* w = static_cast<const WORD*>(GlobalLock(static_cast<HGLOBAL>(h)));
  std::vector<WORD> words(w, w + 1 + w[0] * 3);
  GlobalUnlock(static_cast<HGLOBAL>(h));
  return words;
}

TEST_F(VsuiTest, Colormap_CopiedAtOnceBoundedByTheServersBlock) {
  spawnServer();
  spawn("ui", [] {
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    HWND main = DialogAt(DG_MAIN)->window;
    struct Case {
      std::vector<WORD> sent;  // empty: wParam 0
      int32_t held;            // kColormapNotDelivered, or 1 for a block
      std::vector<WORD> copy;
    } cases[] = {
        {{2, 0xFF, 0x80, 0x00, 0x10, 0x20, 0x30}, 1, {2, 0xFF, 0x80, 0x00, 0x10, 0x20, 0x30}},
        // The count says more than the (32-byte) block holds: only what it holds.
        {{100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1,
         {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {{}, kColormapNotDelivered, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sent.empty() ? 0 : c.sent[0]);
      const HGLOBAL block = c.sent.empty() ? 0 : ColormapBlock(c.sent);
      MSG m;
      while (PeekMessage(&m, 0, 0x441, 0x441, PM_REMOVE)) {
      }
      SendMessage(main, WM_VSUI_COLORMAP, block, 0);
      if (c.held == kColormapNotDelivered) {
        EXPECT_EQ(Program().colormap, kColormapNotDelivered);
      } else {
        EXPECT_GT(Program().colormap, 0);
        EXPECT_NE(Program().colormap, static_cast<int32_t>(block)) << "a block of our own";
        EXPECT_EQ(HeldColormap(), c.copy);
      }
      if (block) EXPECT_NE(GlobalSize(block), 0u) << "the server's block stays the server's";
      EXPECT_TRUE(PeekMessage(&m, 0, 0x441, 0x441, PM_REMOVE)) << "the loop is woken";
      if (block) GlobalFree(block);
    }
    Stop();
  });
  run();
}

TEST_F(VsuiTest, XResources_LiteralValueReplacesTheDefaultsOnlyWhenWritten) {
  writeFile("C:\\PCVOSTA\\USER\\XDEFAULT", "old: 1\r\n");
  const auto blocker = hostPath("C:\\PCVOSTA\\USER\\XRES.TMP");
  spawnServer();
  spawn("ui", [&] {
    StartEngine();
    Program().installDir = "C:\\PCVOSTA\\";
    // The temporary file cannot be made: the old defaults stay untouched.
    std::filesystem::create_directory(blocker);
    ui::SetConfigString("xserver-initial-x-resources", "a: 1\\nb: 2");
    ui::ApplyConfig();
    EXPECT_EQ(PrepareInitialXResources(), "");
    EXPECT_EQ(Value("xserver-initial-x-resources"), "a: 1\\nb: 2");
    std::filesystem::remove(blocker);
    EXPECT_EQ(PrepareInitialXResources(), "C:\\PCVOSTA\\user\\xdefault.");
    ui::ApplyConfig();
    EXPECT_EQ(Value("xserver-initial-x-resources"), "#include \"C:\\PCVOSTA\\user\\xdefault.\"");
    // The include form names the file; a bare name is taken from the
    // installation directory and gets its dot.
    EXPECT_EQ(PrepareInitialXResources(), "C:\\PCVOSTA\\user\\xdefault.");
    ui::SetConfigString("xserver-initial-x-resources", "#include \"user\\mine\"");
    ui::ApplyConfig();
    EXPECT_EQ(PrepareInitialXResources(), "C:\\PCVOSTA\\user\\mine.");
    Stop();
  });
  run();
  EXPECT_EQ(readFile("C:\\PCVOSTA\\USER\\XDEFAULT"), "a: 1\r\nb: 2\r\nold: 1\r\n");
}

}  // namespace
}  // namespace pcv::vsui
