// Small stand-ins of system pieces the product calls: the 3-D controls
// library ZEB3DV2 (which only gives dialogs the button-face colour), WinHelp (which records its
// calls) and the common file dialogs of COMMDLG (dialogs of our own, or a
// scripted answer).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace win16 {

// --- ZEB3DV2 ---
BOOL Ctl3dRegister(HINSTANCE inst);
BOOL Ctl3dUnregister(HINSTANCE inst);
BOOL Ctl3dAutoSubclass(HINSTANCE inst);
BOOL Ctl3dSubclassDlg(HWND dialog, WORD flags);
BOOL Ctl3dSubclassCtl(HWND control);
BOOL Ctl3dColorChange();
BOOL Ctl3dEnabled();
WORD Ctl3dGetVer();
// The "3-D look only" dialog procedure: texts, buttons and the dialog
// itself are drawn on the button face; otherwise the dialog behaves as
// with DefDlgProc alone.
BOOL Ctl3dDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// --- WinHelp ---
constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003,
               HELP_CONTENTS = 0x0003, HELP_HELPONHELP = 0x0004, HELP_SETINDEX = 0x0005,
               HELP_SETCONTENTS = 0x0005, HELP_CONTEXTPOPUP = 0x0008, HELP_FORCEFILE = 0x0009,
               HELP_KEY = 0x0101, HELP_COMMAND = 0x0102, HELP_PARTIALKEY = 0x0105,
               HELP_MULTIKEY = 0x0201, HELP_SETWINPOS = 0x0203;
BOOL WinHelp(HWND hwnd, LPCSTR file, UINT command, DWORD data);

// --- COMMDLG ---
#pragma pack(push, 1)
// The Win16 record, 72 bytes; strings are far pointers.
struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  FARPTR lpstrFilter;
  FARPTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  FARPTR lpstrFile;
  DWORD nMaxFile;
  FARPTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  FARPTR lpstrInitialDir;
  FARPTR lpstrTitle;
  DWORD Flags;
  UINT nFileOffset;
  UINT nFileExtension;
  FARPTR lpstrDefExt;
  LPARAM lCustData;
  DWORD lpfnHook;
  FARPTR lpTemplateName;
};
#pragma pack(pop)
static_assert(sizeof(OPENFILENAME) == 72);

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4,
                OFN_NOCHANGEDIR = 0x8, OFN_SHOWHELP = 0x10, OFN_NOVALIDATE = 0x100,
                OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                FNERR_BUFFERTOOSMALL = 0x3003, FNERR_INVALIDFILENAME = 0x3002;

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError();

}  // namespace win16

namespace pcv::stubs {

struct HelpCall {
  std::string file;
  win16::UINT command = 0;
  win16::DWORD data = 0;
  std::string key;  // for the commands whose data is a string
};
const std::vector<HelpCall>& WinHelpLog();

// A scripted user for the file dialogs: called with the dialog's title and
// whether it saves; a path answers as if typed and confirmed, nullopt
// cancels.  Without a handler the dialog itself runs.
using FileDialogHandler = std::function<std::optional<std::string>(const std::string& title, bool save)>;
void SetFileDialogHandler(FileDialogHandler handler);

const ModuleDef& Zeb3dModule();
const ModuleDef& CommdlgModule();

}  // namespace pcv::stubs
