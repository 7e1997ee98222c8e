// A PC with the socket library, the X server stand-in, the tab control and
// VSUI's module, and the steps a test task takes to bring the dialog
// engine up the way VSUI does.
#pragma once

#include <sstream>
#include <string>

#include "platform/dialog/test_keys.h"
#include "platform/resource/resource.h"
#include "ui/config/conflib.h"
#include "ui/tabs/ktrtabs.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/ui_classes.h"
#include "ui/vsui/window_procs.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::vsui::testing {

class VsuiTest : public pcv::xktr::testing::XktrTest {
 protected:
  void SetUp() override {
    XktrTest::SetUp();
    installModule(tabs::KtrTabsModule());
    installModule(VsuiModule());
  }

 public:
  // In a task: the socket library, the configuration session, VSUI's
  // resources, classes and the tab control, and the engine bound to them.
  static HINSTANCE StartEngine() {
    Start();
    EXPECT_EQ(ui::OpenConfigService(), 0);
    EXPECT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    const HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\VSUI.EXE");
    EXPECT_GE(inst, 32);
    EXPECT_EQ(RegisterUiClasses(inst), 1);
    InitDialogEngine(inst, LoadAccelerators(inst, MAKEINTRESOURCE(1002)));
    return inst;
  }

  // Runs every waiting message, then the queue, until both are empty.
  static void Settle() {
    for (int round = 0; round < 50; ++round) {
      MSG m{};
      bool any = false;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        any = true;
        HWND top = ModalTop();
        if (!top || !IsDialogMessage(top, &m)) {
          TranslateMessage(&m);
          DispatchMessage(&m);
        }
      }
      if (QueuedMessageCount()) {
        any = true;
        DispatchQueuedMessages();
      }
      if (!any) return;
    }
  }

  static void Type(const std::string& keys) {
    std::istringstream in(keys);
    std::string token;
    while (in >> token) {
      dialog::testing::Press(token);
      Settle();
    }
  }

  static std::string Text(HWND w) {
    char buf[1100] = "";
    GetWindowText(w, buf, sizeof buf);
    return buf;
  }

  // The server's value of a key, as its reply shows it.
  static std::string Value(const char* key) {
    char* text = nullptr;
    if (ui::GetConfigString(key, &text) != 0) return "<error>";
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
  }

  static void Stop() {
    CloseAllDialogs();
    XktrTest::StopServer();
    vostsock::VKCLEANUP();
  }
};

}  // namespace pcv::vsui::testing
