// The back-end DLL shell: the exports WEP, NETENTRY, INITNET, CLOSENET and
// AUXENTRY that the socket library binds by name, over one back end's
// handlers.  A back end's DLL is
//
//   const ModuleDef kDll = DllShell<kBackEnd>::Module("NBHPARPA", "NBHPARPA.DLL");
//
// with kBackEnd.dll = &kDll.  The shell's state (current record, use count,
// busy byte, own text buffer) is the DLL's data: one copy for every task.
#pragma once

#include <memory>
#include <vector>

#include "netback/shell/backend.h"

namespace pcv::net {

struct DllShellData {
  FARPTR record = 0;   // the record of the first INITNET
  int16_t useCount = 0;
  BYTE busy = 0;
  win16::HGLOBAL ownTextBlock = 0;  // the shell's own 50-byte text buffer
  std::shared_ptr<void> backEndState;
};

// The shell's work, for any back end.
WORD ShellInitNet(const BackEnd& b, FARPTR record);
WORD ShellNetEntry(const BackEnd& b);
WORD ShellAuxEntry(const BackEnd& b, FARPTR record);
void ShellCloseNet(const BackEnd& b);
int ShellWep(const BackEnd& b);
DllShellData& ShellData(const BackEnd& b);

template <const BackEnd& B>
struct DllShell {
  // NB<type>.1
  static int WEP(int) { return ShellWep(B); }
  // NB<type>.2
  static WORD NETENTRY() { return ShellNetEntry(B); }
  // NB<type>.3
  static WORD INITNET(FARPTR record) { return ShellInitNet(B, record); }
  // NB<type>.4
  static void CLOSENET() { ShellCloseNet(B); }
  // NB<type>.5
  static WORD AUXENTRY(FARPTR record) { return ShellAuxEntry(B, record); }
  static int LibMain(win16::HINSTANCE, WORD, WORD, win16::LPSTR) { return 1; }

  static std::vector<ExportRow> Exports() {
    return {
        {1, "WEP", PCV_PROC(WEP)},
        {2, "NETENTRY", PCV_PROC(NETENTRY)},
        {3, "INITNET", PCV_PROC(INITNET)},
        {4, "CLOSENET", PCV_PROC(CLOSENET)},
        {5, "AUXENTRY", PCV_PROC(AUXENTRY)},
    };
  }

  // The DLL: its module name and file name over the shell's entries.
  static ModuleDef Module(const char* name, const char* fileName) {
    return {.name = name,
            .fileName = fileName,
            .kind = ModuleKind::Library,
            .exports = Exports(),
            .libMain = LibMain,
            .wep = WEP};
  }
};

// The socket library's view of the exports.
using InitNetProc = WORD (*)(FARPTR record);
using NetEntryProc = WORD (*)();
using CloseNetProc = void (*)();

}  // namespace pcv::net
