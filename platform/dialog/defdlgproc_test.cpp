#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/test_keys.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "platform/user/test_windows.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::dialog::testing::Press;

const pcv::resource::ResourceScript kScript{R"rc(
#define IDOK 1
#define IDCANCEL 2
1 DIALOG 0, 0, 100, 50
STYLE WS_POPUP | WS_VISIBLE
CLASS "OwnDialog"
BEGIN
    PUSHBUTTON "OK", IDOK, 4, 30, 40, 14
    PUSHBUTTON "Cancel", IDCANCEL, 50, 30, 40, 14
    EDITTEXT 201, 4, 4, 60, 12
END

2 DIALOG 8, 8, 160, 80
STYLE WS_POPUP | WS_CAPTION
FONT 8, "MS Sans Serif"
BEGIN
    DEFPUSHBUTTON "OK", IDOK, 4, 60, 40, 14
    PUSHBUTTON "Other", 3, 50, 60, 40, 14
    CONTROL "", 300, "Missing Class", WS_CHILD, 1, 1, 10, 10
END

3 DIALOG 8, 8, 160, 80
STYLE WS_POPUP | WS_CAPTION
FONT 8, "MS Sans Serif"
BEGIN
    DEFPUSHBUTTON "OK", IDOK, 4, 60, 40, 14
    PUSHBUTTON "Other", 3, 50, 60, 40, 14
    EDITTEXT 201, 4, 4, 60, 12
END
)rc"};

const pcv::ModuleDef kDefDlgTest{.name = "DEFDLGT", .fileName = "DEFDLGT.DLL",
                                 .kind = pcv::ModuleKind::Library, .resources = &kScript};
pcv::ModuleRegistration reg(kDefDlgTest);

struct Seen {
  std::vector<std::string> log;
  LPARAM initParam = 0;
  HBRUSH brush = 0;
};
Seen& Got() {
  static Seen s;
  return s;
}

LRESULT OwnClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) Got().log.push_back("class:INITDIALOG");
  return DefDlgProc(h, msg, wParam, lParam);
}

BOOL ModalProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Got().log.push_back("proc:INITDIALOG");
      Got().initParam = lParam;
      // The user presses Enter once the loop runs: the focused OK button.
      Press("ENTER");
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) EndDialog(dlg, 7);
      return TRUE;
    case WM_CTLCOLOR:
      return static_cast<BOOL>(Got().brush);
    case WM_USER + 50:
      SetWindowLong(dlg, DWL_MSGRESULT, 0x12345678);
      return TRUE;
    default: return FALSE;
  }
}

class DefDlgProcTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kDefDlgTest);
    Got() = Seen{};
  }
  static HINSTANCE Load() { return LoadLibrary("C:\\WINDOWS\\DEFDLGT.DLL"); }
  static void RegisterOwnClass(HINSTANCE inst) {
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnClassProc;
    wc.cbWndExtra = DLGWINDOWEXTRA + 4;
    wc.hInstance = inst;
    wc.lpszClassName = "OwnDialog";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
};

TEST_F(DefDlgProcTest, DialogBox_PrivateClassModalLoopAndResult) {
  spawn("T", [&] {
    HINSTANCE inst = Load();
    RegisterOwnClass(inst);
    pcv::user::testing::RegisterTraceClass(inst, "Owner");
    HWND owner = CreateWindow("Owner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, inst, nullptr);
    EXPECT_EQ(DialogBoxParam(inst, MAKEINTRESOURCE(1), owner, ModalProc, 42), 7);
    EXPECT_TRUE(IsWindowEnabled(owner));  // enabled again after the loop
    DestroyWindow(owner);
  });
  run();
  EXPECT_EQ(Got().initParam, 42);
  // The class procedure sees WM_INITDIALOG first and hands it on.
  EXPECT_EQ(Got().log, (std::vector<std::string>{"class:INITDIALOG", "proc:INITDIALOG"}));
}

TEST_F(DefDlgProcTest, DefDlgProc_MsgResultBrushAndExtraBytes) {
  spawn("T", [&] {
    HINSTANCE inst = Load();
    RegisterOwnClass(inst);
    Got().brush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(1), 0, ModalProc);
    ASSERT_NE(dlg, 0);
    EXPECT_EQ(SendMessage(dlg, WM_USER + 50, 0, 0), 0x12345678);
    EXPECT_EQ(SendMessage(dlg, WM_USER + 51, 0, 0), 0);  // not handled: DefWindowProc
    // WM_CTLCOLOR answers the brush itself, not DWL_MSGRESULT.
    HWND edit = GetDlgItem(dlg, 201);
    EXPECT_EQ(SendMessage(dlg, WM_CTLCOLOR, 0, MAKELONG(edit, CTLCOLOR_EDIT)), Got().brush);
    // The class's own bytes follow the dialog's.
    SetWindowLong(dlg, DLGWINDOWEXTRA, 0x0BADF00D);
    EXPECT_EQ(GetWindowLong(dlg, DLGWINDOWEXTRA), 0x0BADF00D);
    EXPECT_NE(GetWindowLong(dlg, DWL_DLGPROC), 0);
    DestroyWindow(dlg);
  });
  run();
}

TEST_F(DefDlgProcTest, CreateDialog_MissingControlClassFailsTheDialog) {
  spawn("T", [&] {
    HINSTANCE inst = Load();
    EXPECT_EQ(CreateDialog(inst, MAKEINTRESOURCE(2), 0, ModalProc), 0);
    EXPECT_EQ(CreateDialog(inst, MAKEINTRESOURCE(99), 0, ModalProc), 0);  // no such template
  });
  run();
}

BOOL QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(DefDlgProcTest, DefId_TemplateDefaultSetDefIdAndFocusMovesTheLook) {
  spawn("T", [&] {
    HINSTANCE inst = Load();
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(3), 0, QuietProc);
    ASSERT_NE(dlg, 0);
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    SendMessage(dlg, DM_SETDEFID, 3, 0);
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(3, DC_HASDEFID));
    auto kind = [&](int id) { return GetWindowLong(GetDlgItem(dlg, id), GWL_STYLE) & 0x0F; };
    EXPECT_EQ(kind(3), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(IDOK), BS_PUSHBUTTON);
    // A focused push button shows as the default while it has the focus.
    SendMessage(dlg, WM_NEXTDLGCTL, GetDlgItem(dlg, IDOK), TRUE);
    EXPECT_EQ(kind(IDOK), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(3), BS_PUSHBUTTON);
    SendMessage(dlg, WM_NEXTDLGCTL, GetDlgItem(dlg, 201), TRUE);
    EXPECT_EQ(kind(3), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(IDOK), BS_PUSHBUTTON);
    DestroyWindow(dlg);
  });
  run();
}

TEST_F(DefDlgProcTest, DlgItemInt_ParsesAndRefuses) {
  struct Row {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  };
  const Row rows[] = {
      {"123", FALSE, 123, TRUE},      {"  42", FALSE, 42, TRUE},   {"-5", TRUE, static_cast<UINT>(-5), TRUE},
      {"-5", FALSE, 0, FALSE},        {"65535", FALSE, 65535, TRUE}, {"65536", FALSE, 0, FALSE},
      {"32768", TRUE, 0, FALSE},      {"12x", FALSE, 0, FALSE},    {"", FALSE, 0, FALSE},
  };
  spawn("T", [&] {
    HINSTANCE inst = Load();
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(3), 0, QuietProc);
    ASSERT_NE(dlg, 0);
    for (const Row& r : rows) {
      SetDlgItemText(dlg, 201, r.text);
      BOOL ok = 2;
      EXPECT_EQ(static_cast<UINT>(GetDlgItemInt(dlg, 201, &ok, r.isSigned)), r.value) << r.text;
      EXPECT_EQ(ok, r.ok) << r.text;
    }
    SetDlgItemInt(dlg, 201, static_cast<UINT>(-7), TRUE);
    char buf[16];
    GetDlgItemText(dlg, 201, buf, sizeof buf);
    EXPECT_STREQ(buf, "-7");
    // Dialog units follow the dialog font: 4 horizontal units a character.
    RECT r{0, 0, 4, 8};
    MapDialogRect(dlg, &r);
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HFONT font = static_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
    ASSERT_NE(font, 0);
    SelectObject(dc, font);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    EXPECT_EQ(r.right, tm.tmAveCharWidth);
    EXPECT_EQ(r.bottom, tm.tmHeight);
    DestroyWindow(dlg);
  });
  run();
}

TEST_F(DefDlgProcTest, ParseTemplate_TruncatedTemplateIsRefused) {
  spawn("T", [&] {
    HINSTANCE inst = Load();
    const auto* raw = pcv::resource::RawResource(inst, MAKEINTRESOURCE(3), MAKEINTRESOURCE(pcv::resource::RT_DIALOG));
    ASSERT_NE(raw, nullptr);
    pcv::dialog::DialogTemplate t;
    ASSERT_TRUE(pcv::dialog::ParseTemplate(raw->data(), raw->size(), &t));
    EXPECT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.face, "MS Sans Serif");
    EXPECT_EQ(t.items[2].className, "EDIT");
    for (size_t cut = 0; cut < raw->size(); cut += 7) {
      EXPECT_FALSE(pcv::dialog::ParseTemplate(raw->data(), cut, &t)) << cut;
    }
    EXPECT_EQ(DialogBoxIndirect(inst, 0, 0, QuietProc), -1);  // no block
  });
  run();
}

}  // namespace
