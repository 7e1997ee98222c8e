// Program Manager and Notepad as programs of the PC: a second task talks
// DDE with Program Manager as the installer and the launchers do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/mdi/mdi.h"
#include "platform/shell/group_file.h"
#include "platform/user/user.h"
#include "testsupport/golden.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;

// The client side of a conversation, kept by its window procedure.
struct Conversation {
  HWND me = 0;
  HWND server = 0;
  bool initiating = false;
  WORD lastAck = 0;
  std::string data;  // the text of the last WM_DDE_DATA
  bool gotData = false;
};
Conversation g_dde;

std::string AtomText(ATOM a) {
  char buf[128] = "";
  GlobalGetAtomName(a, buf, sizeof buf);
  return buf;
}

LRESULT ClientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD lp = static_cast<DWORD>(l);
  if (m == WM_DDE_ACK && g_dde.initiating) {
    g_dde.server = static_cast<HWND>(w);
    EXPECT_EQ(AtomText(LOWORD(lp)), "PROGMAN");
    GlobalDeleteAtom(LOWORD(lp));
    GlobalDeleteAtom(HIWORD(lp));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HWND StartClient() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "ddeClass";
  RegisterClass(&wc);
  g_dde = {};
  g_dde.me = CreateWindow("ddeClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  return g_dde.me;
}

// By broadcast, as the installer initiates.
HWND Initiate() {
  ATOM a = GlobalAddAtom("PROGMAN");
  g_dde.initiating = true;
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, g_dde.me, MAKELONG(a, a));
  g_dde.initiating = false;
  GlobalDeleteAtom(a);
  return g_dde.server;
}

// Waits for the server's WM_DDE_ACK or WM_DDE_DATA, taking DDE messages only.
void WaitReply() {
  MSG m;
  while (GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST)) {
    const DWORD lp = static_cast<DWORD>(m.lParam);
    if (m.message == WM_DDE_ACK && m.wParam == g_dde.server) {
      g_dde.lastAck = LOWORD(lp);
      return;
    }
    if (m.message == WM_DDE_DATA && m.wParam == g_dde.server) {
      HGLOBAL h = LOWORD(lp);
      const auto* p = static_cast<const BYTE*>(GlobalLock(h));
      EXPECT_EQ(p[2] | (p[3] << 8), 1);   // CF_TEXT
      EXPECT_TRUE((p[1] << 8) & 0x2000);  // fRelease: ours to free
      g_dde.data = reinterpret_cast<const char*>(p + 4);
      g_dde.gotData = true;
      GlobalUnlock(h);
      GlobalFree(h);
      GlobalDeleteAtom(HIWORD(lp));
      return;
    }
    DispatchMessage(&m);
  }
}

// Posts one command block and waits for its acknowledgement; the
// acknowledgement hands the block back, and the client frees it.
bool Execute(const std::string& cmd) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(cmd.size() + 1));
  std::memcpy(GlobalLock(block), cmd.c_str(), cmd.size() + 1);
  GlobalUnlock(block);
  EXPECT_TRUE(PostMessage(g_dde.server, WM_DDE_EXECUTE, g_dde.me, MAKELONG(0, block)));
  WaitReply();
  EXPECT_EQ(GlobalFree(block), 0);
  return g_dde.lastAck & 0x8000;
}

// The group's listing, or "" when the server acknowledged negatively.
std::string Request(const std::string& item) {
  g_dde.gotData = false;
  EXPECT_TRUE(PostMessage(g_dde.server, WM_DDE_REQUEST, g_dde.me,
                          MAKELONG(1, GlobalAddAtom(item.c_str()))));
  WaitReply();
  return g_dde.gotData ? g_dde.data : "";
}

void Terminate() {
  PostMessage(g_dde.server, WM_DDE_TERMINATE, g_dde.me, 0);
  MSG m;
  GetMessage(&m, 0, WM_DDE_TERMINATE, WM_DDE_TERMINATE);
  EXPECT_EQ(m.wParam, g_dde.server);
}

void CloseProgman() {
  if (HWND p = FindWindow("PROGMAN", nullptr)) PostMessage(p, WM_CLOSE, 0, 0);
}

class ProgmanTest : public pcv::testing::PcFixture {
 protected:
  std::vector<uint8_t> fileBytes(const std::string& dosPath) {
    std::string s = readFile(dosPath);
    return {s.begin(), s.end()};
  }
  // Starts Program Manager; it runs until asked to close.
  void startProgman() {
    spawn("launcher", [] { EXPECT_GT(WinExec("PROGMAN", SW_SHOWNORMAL), 32u); });
  }
  // A second PC on the same folder: the machine restarted.
  void reboot() {
    pcv::PcConfig c;
    c.root = root_;
    c.virtualTime = true;
    pc_.reset();
    pc_ = std::make_unique<pcv::Pc>(c);
  }
};

TEST_F(ProgmanTest, Dde_GroupsMadeChangedAndListedFromASecondTask) {
  startProgman();
  spawn("installer", [&] {
    StartClient();
    ASSERT_NE(Initiate(), 0);
    EXPECT_EQ(g_dde.server, FindWindow("PROGMAN", nullptr));
    EXPECT_TRUE(Execute("[CreateGroup(PC-Vosta)]"));
    EXPECT_TRUE(Execute("[ShowGroup(PC-Vosta,1)]"));
    EXPECT_TRUE(
        Execute("[AddItem(C:\\VOSTA\\VSSTART.EXE C:\\VOSTA\\ICON0000.XIC,\"Host "
                "A\",C:\\VOSTA\\VSUI.EXE,6)]"));
    EXPECT_TRUE(Execute(
        "[AddItem(NOTEPAD.EXE C:\\VOSTA\\README.TXT,Read Me,NOTEPAD.EXE,0,0,0,C:\\VOSTA)]"));
    // ReplaceItem takes the item out; the next AddItem goes in its place.
    EXPECT_TRUE(
        Execute("[ReplaceItem(\"Host A\")][AddItem(C:\\VOSTA\\VSSTART.EXE "
                "C:\\VOSTA\\ICON0001.XIC,\"Host B\",C:\\VOSTA\\VSUI.EXE,7)]"));
    EXPECT_FALSE(Execute("[DeleteItem(No such item)]"));
    EXPECT_FALSE(Execute("[Frobnicate(1)]"));
    EXPECT_FALSE(Execute("not a command"));
    EXPECT_EQ(Request("PC-Vosta"),
              "\"PC-Vosta\",C:\\WINDOWS\\PCVOSTA.GRP,2\r\n"
              "\"Host B\",\"C:\\VOSTA\\VSSTART.EXE "
              "C:\\VOSTA\\ICON0001.XIC\",\"\",\"C:\\VOSTA\\VSUI.EXE\",0,0,7,0,0\r\n"
              "\"Read Me\",\"NOTEPAD.EXE "
              "C:\\VOSTA\\README.TXT\",\"C:\\VOSTA\",\"NOTEPAD.EXE\",0,0,0,0,0\r\n");
    // A group that does not exist is answered with a negative acknowledgement.
    EXPECT_EQ(Request("Nothing"), "");
    EXPECT_EQ(g_dde.lastAck, 0);
    EXPECT_TRUE(Execute("[CreateGroup(Other)][DeleteGroup(Other)]"));
    // A group file's offsets are 16-bit: an item that would not fit is refused.
    EXPECT_TRUE(Execute("[CreateGroup(Big)][AddItem(" + std::string(20000, 'A') + ".EXE)]"));
    EXPECT_FALSE(Execute("[AddItem(" + std::string(40000, 'B') + ".EXE)]"));
    EXPECT_NE(Request("Big").find(",1\r\n"), std::string::npos);
    EXPECT_TRUE(Execute("[DeleteGroup(Big)]"));
    EXPECT_EQ(Request("Groups"), "PC-Vosta\r\n");
    Terminate();
    // The file on disk is the group, as a reader of .GRP files finds it.
    char path[128] = "";
    GetPrivateProfileString("Groups", "Group1", "", path, sizeof path, "PROGMAN.INI");
    EXPECT_STREQ(path, "C:\\WINDOWS\\PCVOSTA.GRP");
    CloseProgman();
  });
  run();
  auto g = pcv::shell::ParseGroupFile(fileBytes("C:\\WINDOWS\\PCVOSTA.GRP"));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->name, "PC-Vosta");
  ASSERT_EQ(g->items.size(), 2u);
  EXPECT_EQ(g->items[0].name, "Host B");
  EXPECT_EQ(g->items[0].iconIndex, 7);
  EXPECT_EQ(g->items[1].workDir, "C:\\VOSTA");
  EXPECT_FALSE(std::filesystem::exists(hostPath("C:\\WINDOWS\\OTHER.GRP")));
  EXPECT_EQ(readFile("C:\\WINDOWS\\PROGMAN.INI").find("Group2"), std::string::npos);
}

TEST_F(ProgmanTest, Reboot_KeepsTheGroups) {
  startProgman();
  spawn("client", [&] {
    StartClient();
    ASSERT_NE(Initiate(), 0);
    EXPECT_TRUE(Execute("[CreateGroup(Main)][AddItem(NOTEPAD.EXE)]"));
    EXPECT_TRUE(Execute("[CreateGroup(PC-Vosta)][AddItem(C:\\VOSTA\\VSUI.EXE,PC-Vosta UI)]"));
    Terminate();
    CloseProgman();
  });
  run();
  reboot();
  startProgman();
  spawn("client", [&] {
    StartClient();
    ASSERT_NE(Initiate(), 0);
    EXPECT_EQ(Request("Groups"), "Main\r\nPC-Vosta\r\n");
    EXPECT_EQ(Request("Main"),
              "\"Main\",C:\\WINDOWS\\MAIN.GRP,1\r\n"
              "\"Notepad\",\"NOTEPAD.EXE\",\"\",\"NOTEPAD.EXE\",0,0,0,0,0\r\n");
    // No group is current after a start: AddItem needs a CreateGroup or ShowGroup.
    EXPECT_FALSE(Execute("[AddItem(X.EXE)]"));
    EXPECT_TRUE(Execute("[ShowGroup(PC-Vosta,1)][DeleteItem(PC-Vosta UI)]"));
    EXPECT_EQ(Request("PC-Vosta"), "\"PC-Vosta\",C:\\WINDOWS\\PCVOSTA.GRP,0\r\n");
    // Reload reads the files again: a change made behind Program Manager's back shows.
    const auto bytes = [] {
      pcv::shell::Group g;
      g.name = "Main";
      g.items.push_back({"Clock", "CLOCK.EXE", "", "CLOCK.EXE"});
      return pcv::shell::BuildGroupFile(g);
    }();
    HFILE f = _lcreat("C:\\WINDOWS\\MAIN.GRP", 0);
    _lwrite(f, bytes.data(), static_cast<UINT>(bytes.size()));
    _lclose(f);
    EXPECT_TRUE(Execute("[Reload(Main)]"));
    EXPECT_NE(Request("Main").find("\"Clock\""), std::string::npos);
    Terminate();
    CloseProgman();
  });
  run();
}

TEST_F(ProgmanTest, Execute_WithoutInitiateAndSentInitiateToTheWindow) {
  startProgman();
  spawn("launcher", [&] {
    StartClient();
    // As the VMS launcher does: the window found by class, a direct send.
    HWND pm = FindWindow("PROGMAN", nullptr);
    ASSERT_NE(pm, 0);
    ATOM a = GlobalAddAtom("PROGMAN");
    g_dde.initiating = true;
    SendMessage(pm, WM_DDE_INITIATE, g_dde.me, MAKELONG(a, a));
    g_dde.initiating = false;
    EXPECT_EQ(g_dde.server, pm);
    // Another application's name gets no answer.
    g_dde.server = 0;
    ATOM other = GlobalAddAtom("WINWORD");
    g_dde.initiating = true;
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, g_dde.me, MAKELONG(other, a));
    g_dde.initiating = false;
    EXPECT_EQ(g_dde.server, 0);
    GlobalDeleteAtom(other);
    GlobalDeleteAtom(a);
    g_dde.server = pm;
    EXPECT_TRUE(Execute("[CreateGroup(PC-Vosta)]"));
    CloseProgman();
  });
  run();
  EXPECT_TRUE(std::filesystem::exists(hostPath("C:\\WINDOWS\\PCVOSTA.GRP")));
}

// The installer's way in: nobody answers, so it starts Program Manager and
// initiates again at once; WinExec returns once the new program waits for
// messages, its window made.
TEST_F(ProgmanTest, Initiate_AfterWinExecOfProgmanIsAnswered) {
  spawn("installer", [&] {
    StartClient();
    EXPECT_EQ(Initiate(), 0);
    ASSERT_GT(WinExec("PROGMAN", SW_SHOWNORMAL), 32u);
    ASSERT_NE(Initiate(), 0);
    EXPECT_TRUE(Execute("[creategroup(PC-Vosta)]"));
    // A second start only brings the first one forward.
    ASSERT_GT(WinExec("PROGMAN", SW_SHOWNORMAL), 32u);
    EXPECT_EQ(FindWindow("PROGMAN", nullptr), g_dde.server);
    Terminate();
    CloseProgman();
  });
  run();
}

// The group windows: an MDI child per group, listing its items; a double
// click runs an item.
TEST_F(ProgmanTest, GroupWindows_ShowTheGroupsAndRunTheirItems) {
  writeFile("C:\\VOSTA\\README.TXT", "hello\r\n");
  startProgman();
  spawn("client", [&] {
    StartClient();
    ASSERT_NE(Initiate(), 0);
    EXPECT_TRUE(
        Execute("[CreateGroup(Main)][AddItem(NOTEPAD.EXE C:\\VOSTA\\README.TXT,Read "
                "Me)][AddItem(PROGMAN.EXE)]"));
    EXPECT_TRUE(Execute("[CreateGroup(PC-Vosta)][AddItem(C:\\VOSTA\\VSUI.EXE,PC-Vosta UI)]"));
    EXPECT_TRUE(Execute("[ShowGroup(Main,1)]"));
    HWND pm = g_dde.server;
    HWND client = GetDlgItem(pm, 1);
    HWND main = 0, vosta = 0;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char t[32] = "";
      GetWindowText(h, t, sizeof t);
      if (std::string(t) == "Main") main = h;
      if (std::string(t) == "PC-Vosta") vosta = h;
    }
    ASSERT_TRUE(main && vosta);
    EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessage(client, WM_MDIGETACTIVE, 0, 0))), main);
    HWND list = GetWindow(main, GW_CHILD);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    // Ctrl+F6 at Program Manager steps to the next group.
    pcv::user::InjectKey(VK_CONTROL, 0x1D, true);
    pcv::user::InjectKey(VK_F6, 0x40, true);
    pcv::user::InjectKey(VK_F6, 0x40, false);
    pcv::user::InjectKey(VK_CONTROL, 0x1D, false);
    for (int i = 0; i < 4; ++i) Yield();
    EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessage(client, WM_MDIGETACTIVE, 0, 0))), vosta);
    EXPECT_TRUE(Execute("[ShowGroup(Main,1)]"));
    EXPECT_TRUE(Execute("[ShowGroup(PC-Vosta,2)]"));
    EXPECT_TRUE(IsIconic(vosta));
    SendMessage(pm, WM_COMMAND, 2, 0);    // Window, Tile: the icons keep their row
    for (int i = 0; i < 8; ++i) Yield();  // Program Manager paints
    pcv::testing::ExpectGolden(__FILE__, "progman_groups", 400, 300);
    // A double click on "Read Me" starts Notepad on the file.
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendMessage(main, WM_COMMAND, 1, MAKELONG(list, LBN_DBLCLK));
    for (int i = 0; i < 4 && !FindWindow("Notepad", nullptr); ++i) Yield();
    HWND np = FindWindow("Notepad", nullptr);
    EXPECT_NE(np, 0);
    EXPECT_TRUE(Execute("[DeleteGroup(PC-Vosta)]"));
    EXPECT_FALSE(IsWindow(vosta));
    Terminate();
    PostMessage(np, WM_CLOSE, 0, 0);
    CloseProgman();
  });
  run();
}

// A file past Notepad's limit is not opened cut short, where a save would
// lose its end.
TEST_F(ProgmanTest, Notepad_RefusesAFileTooLargeForIt) {
  writeFile("C:\\VOSTA\\BIG.TXT", std::string(50001, 'x'));
  spawn("ui", [&] {
    ASSERT_GT(WinExec("NOTEPAD.EXE C:\\VOSTA\\BIG.TXT", SW_SHOWNORMAL), 32u);
    HWND np = FindWindow("Notepad", nullptr);
    ASSERT_NE(np, 0);
    char title[64] = "";
    GetWindowText(np, title, sizeof title);
    EXPECT_STREQ(title, "Notepad - (Untitled)");
    EXPECT_EQ(GetWindowTextLength(GetWindow(np, GW_CHILD)), 0);
    PostMessage(np, WM_CLOSE, 0, 0);
  });
  run();
  ASSERT_FALSE(pcv::user::MessageBoxLog().empty());
  EXPECT_EQ(pcv::user::MessageBoxLog()[0].text.find("The BIG.TXT file is too large for Notepad."),
            0u);
  EXPECT_EQ(readFile("C:\\VOSTA\\BIG.TXT").size(), 50001u);
}

TEST_F(ProgmanTest, Notepad_OpensTheFileOfItsCommandLineAndEndsWhenAsked) {
  writeFile("C:\\VOSTA\\XDEFAULT.TXT", "*font: fixed\r\n");
  bool ended = false;
  pc().scheduler().onTaskExit([&](pcv::Task& t) { ended = ended || t.name == "NOTEPAD"; });
  spawn("ui", [&] {
    ASSERT_GT(WinExec("notepad C:\\VOSTA\\XDEFAULT.TXT", SW_SHOWNORMAL), 32u);
    HWND np = FindWindow("Notepad", nullptr);
    ASSERT_NE(np, 0);
    char title[64] = "";
    GetWindowText(np, title, sizeof title);
    EXPECT_STREQ(title, "Notepad - XDEFAULT.TXT");
    HWND edit = GetWindow(np, GW_CHILD);
    char text[64] = "";
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "*font: fixed\r\n");
    // A changed text is saved when the user says so.
    SetWindowText(edit, "*font: 9x15\r\n");
    SendMessage(edit, EM_SETMODIFY, TRUE, 0);
    pcv::user::ScriptMessageBox("Notepad", IDYES, 1);
    PostMessage(np, WM_CLOSE, 0, 0);
    while (IsWindow(np)) Yield();
  });
  run();
  EXPECT_TRUE(ended);
  EXPECT_EQ(readFile("C:\\VOSTA\\XDEFAULT.TXT"), "*font: 9x15\r\n");
}

}  // namespace
