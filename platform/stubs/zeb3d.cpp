// ZEB3DV2: the 3-D controls library.  Its entries succeed; its dialog
// procedure colours texts and buttons with the button face, and the
// controls otherwise keep their Windows 3.1 look.
#include <map>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/stubs/stubs.h"

namespace win16 {

namespace {
// The library's data: one copy for all tasks, gone when it unloads.
struct Zeb3dState {
  std::map<HINSTANCE, int> registered;
};
Zeb3dState& State() { return pcv::DllData<Zeb3dState>(pcv::stubs::Zeb3dModule()); }
}  // namespace

BOOL Ctl3dRegister(HINSTANCE inst) {
  ++State().registered[inst];
  return TRUE;
}

BOOL Ctl3dUnregister(HINSTANCE inst) {
  auto& r = State().registered;
  auto it = r.find(inst);
  if (it == r.end()) return FALSE;
  if (--it->second == 0) r.erase(it);
  return TRUE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE inst) { return State().registered.count(inst) ? TRUE : FALSE; }
BOOL Ctl3dSubclassDlg(HWND dialog, WORD) { return IsWindow(dialog) ? TRUE : FALSE; }
BOOL Ctl3dSubclassCtl(HWND control) { return IsWindow(control) ? TRUE : FALSE; }
BOOL Ctl3dColorChange() { return TRUE; }
BOOL Ctl3dEnabled() { return TRUE; }
WORD Ctl3dGetVer() { return 0x0231; }

BOOL Ctl3dDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The 3-D look's one visible part here: the dialog, its texts and its
  // buttons on the button face rather than the window colour.
  if (msg == WM_CTLCOLOR) {
    const WORD type = HIWORD(lParam);
    if (type != CTLCOLOR_DLG && type != CTLCOLOR_STATIC && type != CTLCOLOR_BTN) return FALSE;
    const HDC dc = static_cast<HDC>(wParam);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return static_cast<BOOL>(pcv::controls::SysBrush(COLOR_BTNFACE));
  }
  // TRUE for WM_INITDIALOG lets the dialog manager set the first focus.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace win16

namespace pcv::stubs {

namespace {
const ModuleDef kZeb3d{
    .name = "ZEB3DV2",
    .fileName = "ZEB3DV2.DLL",
    .kind = ModuleKind::Library,
    .exports = {{2, "CTL3DGETVER", PCV_PROC(win16::Ctl3dGetVer)},
                {3, "CTL3DSUBCLASSDLG", PCV_PROC(win16::Ctl3dSubclassDlg)},
                {4, "CTL3DSUBCLASSCTL", PCV_PROC(win16::Ctl3dSubclassCtl)},
                {6, "CTL3DCOLORCHANGE", PCV_PROC(win16::Ctl3dColorChange)},
                {12, "CTL3DREGISTER", PCV_PROC(win16::Ctl3dRegister)},
                {13, "CTL3DUNREGISTER", PCV_PROC(win16::Ctl3dUnregister)},
                {16, "CTL3DAUTOSUBCLASS", PCV_PROC(win16::Ctl3dAutoSubclass)},
                {18, "CTL3DENABLED", PCV_PROC(win16::Ctl3dEnabled)},
                {20, "CTL3DDIALOGPROC", PCV_PROC(win16::Ctl3dDialogProc)}},
    .systemDir = true};
ModuleRegistration kRegistration(kZeb3d);
}  // namespace

const ModuleDef& Zeb3dModule() { return kZeb3d; }

}  // namespace pcv::stubs
