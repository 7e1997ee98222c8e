#include "ui/starter/vsstart.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace pcv::vsstart {

namespace {

using namespace win16;

inline constexpr const char kErrorTitle[] = "PC-Vosta vsstart error";

int StarterMain(HINSTANCE instance, HINSTANCE, LPSTR argument, int) {
  const std::string arg = argument ? argument : "";
  if (HWND ui = FindWindow("KTR_VSuimain", "PC-Vosta")) {
    if (arg.empty()) {
      // Shown where it is, at its size, and restored when minimised.
      ShowWindow(ui, SW_SHOWNA);
      ShowWindow(ui, SW_RESTORE);
      return 0;
    }
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT,
                                static_cast<DWORD>(arg.size() + 1));
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
      if (block) GlobalFree(block);
      MessageBox(0, "Unable to allocate global memory.", kErrorTitle, MB_OK | MB_ICONEXCLAMATION);
      return 0;
    }
    std::memcpy(p, arg.c_str(), arg.size() + 1);
    GlobalUnlock(block);
    // The receiver frees the block.
    SendMessage(ui, WM_VSUI_STARTARG, 0, static_cast<LPARAM>(block));
    return 0;
  }
  char path[144] = "";
  GetModuleFileName(instance, path, sizeof path);
  std::string line = path;
  const size_t slash = line.rfind('\\');
  line = (slash == std::string::npos ? std::string() : line.substr(0, slash + 1)) + "vsui.exe";
  if (!arg.empty()) line += " " + arg;
  const UINT result = WinExec(line.c_str(), SW_SHOWNORMAL);
  if (result < 32) {
    char text[400];
    std::snprintf(text, sizeof text, "Unable to start PC-Vosta: %s.\nError is %u.", line.c_str(),
                  result);
    MessageBox(0, text, kErrorTitle, MB_OK | MB_ICONEXCLAMATION);
  }
  return 0;
}

const ModuleDef kVsstart{.name = "VSSTART",
                         .fileName = "VSSTART.EXE",
                         .kind = ModuleKind::Program,
                         .winMain = StarterMain};
ModuleRegistration kRegistration(kVsstart);

}  // namespace

const ModuleDef& VsstartModule() {
  return kVsstart;
}

}  // namespace pcv::vsstart
