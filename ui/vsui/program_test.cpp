// Parts of VSUI's start-up that stand alone: the connection file handed
// over by a second instance, and the user's X defaults file.
#include "ui/vsui/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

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
    StartEngine();
    Opened().clear();
    SetOpenConnectionFile(RecordOpen);
    InstallMainLoopHandlers();
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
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
