#include "ui/vsui/ui_classes.h"

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"
#include "ui/vsui/window_procs.h"

namespace pcv::vsui {

int RegisterUiClasses(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = MAINWNDPROC;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, "ICON_PCVosta");
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = "PCVosta_Menu";
  wc.lpszClassName = kMainClass;
  if (!RegisterClass(&wc)) return 0;
  wc.hIcon = 0;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kSubClass;
  return RegisterClass(&wc) ? 1 : 0;
}

void UnregisterUiClasses(HINSTANCE instance) {
  UnregisterClass(kMainClass, instance);
  UnregisterClass(kSubClass, instance);
}

}  // namespace pcv::vsui
