// The dialog engine's module state, one copy per program instance: the
// instance's table rows and control lists, and what the engine keeps
// between calls.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/user/user.h"
#include "ui/vsui/dialog_table.h"

namespace pcv::vsui {

struct EngineState {
  bool built = false;
  std::array<DialogRow, kDialogRows + 1> rows{};
  std::vector<std::vector<ControlRow>> controls;  // per row, ended by an id 0 row
  std::vector<std::vector<TabRow>> tabRows;       // per CF_TABS row, in list order
  HINSTANCE instance = 0;
  HACCEL accelerators = 0;
  ATOM dialogAtom = 0, acceleratorAtom = 0;
  bool threeD = false;
  bool fontsTaken = false;
  HFONT dialogFont = 0;
  HFONT lightFont = 0;
  std::vector<HWND> modal;  // the modal stack, top last
  WORD nextCommandNumber = 1;
  HelpCommand help = nullptr;
  HoverHook hover = nullptr;
  std::array<HBRUSH, 8> colorBrushes{};
  // The pending message of the message dialogs.
  char* messageText = nullptr;
  MessageResult messageCallback = nullptr;
  DWORD messageValue = 0;
  MessageResult afterClose = nullptr;
  HHOOK menuHook = 0;
  void (*serverRunning)() = nullptr;
};

EngineState& Engine();

// A control row's callback, or without one its kind's default store when
// the row has a key.
int16_t CallControl(DialogRow* dialog, ControlRow* control, WORD notification);

}  // namespace pcv::vsui
