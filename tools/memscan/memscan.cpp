// MEMSCAN.EXE: the DOS memory analyser.  One window whose list box shows how
// the global heap uses conventional memory, refreshed by "Update!", copied to
// the clipboard or saved as a text file.  TOOLHELP is loaded while all free
// conventional memory is held, so that the library itself does not land in
// the memory it measures.
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "platform/shell/program.h"
#include "platform/stubs/stubs.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"
#include "tools/list_text.h"
#include "tools/memscan/memory_report.h"

namespace pcv::memscan {
namespace {

using namespace win16;

constexpr int kListId = 101;
constexpr WORD kCmdSaveAs = 1001, kCmdExit = 1002, kCmdCopy = 2001, kCmdCopyAll = 2002,
               kCmdUpdate = 3001, kCmdAbout = 4001;

const resource::ResourceScript kResources{R"rc(
#define IDOK 1
#define IDCANCEL 2
MemscanMenu MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "Save &As...", 1001
        MENUITEM SEPARATOR
        MENUITEM "E&xit\tAlt+F4", 1002
    END
    POPUP "&Edit"
    BEGIN
        MENUITEM "&Copy\tCtrl+C", 2001
        MENUITEM "Copy &All\tCtrl+A", 2002
    END
    MENUITEM "&Update!", 3001
    POPUP "&Help"
    BEGIN
        MENUITEM "&About Memscan...", 4001
    END
END

MemscanAccel ACCELERATORS
BEGIN
    "^C", 2001
    "^A", 2002
    VK_RETURN, 3001, VIRTKEY
    VK_F4, 1002, VIRTKEY, ALT
END

AboutBox DIALOG 22, 17, 144, 84
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "About Memscan"
FONT 8, "MS Sans Serif"
BEGIN
    CTEXT "PC-Vosta", -1, 0, 6, 144, 8
    CTEXT "DOS Memory Analyzer", -1, 0, 18, 144, 8
    CTEXT "Displays Windows usage of 640K memory", -1, 0, 30, 144, 8
    CTEXT "Version 2.0", -1, 0, 42, 144, 8
    DEFPUSHBUTTON "OK", IDOK, 53, 60, 38, 14, WS_GROUP
END
)rc"};

using GlobalFirstFn = BOOL (*)(GLOBALENTRY*, WORD);
using GlobalNextFn = BOOL (*)(GLOBALENTRY*, WORD);
using ModuleFindHandleFn = HMODULE (*)(MODULEENTRY*, HMODULE);
using TaskFindHandleFn = HTASK (*)(TASKENTRY*, HTASK);

struct MemscanState {
  HINSTANCE toolhelp = 0;
  GlobalFirstFn globalFirst = nullptr;
  GlobalNextFn globalNext = nullptr;
  ModuleFindHandleFn moduleFindHandle = nullptr;
  TaskFindHandleFn taskFindHandle = nullptr;
  HWND list = 0;
  DWORD lastLowBlock = 0;  // GlobalDosAlloc's result for the newest held block
};

MemscanState& State() { return Pc::current().currentTask()->state_of<MemscanState>(); }

// Takes every free paragraph of conventional memory: blocks of 256 KB down to
// 128 bytes, each holding the previous block's handle in its first 4 bytes.
void GrabLowMemory() {
  MemscanState& s = State();
  s.lastLowBlock = 0;
  for (DWORD size = 0x40000; size >= 128;) {
    const DWORD block = GlobalDosAlloc(size);
    if (!block) {
      size /= 2;
      continue;
    }
    auto* p = static_cast<BYTE*>(MustHostPtr(MAKELONG(0, LOWORD(block)), 4));
    std::memcpy(p, &s.lastLowBlock, 4);
    s.lastLowBlock = block;
  }
}

void FreeLowMemory() {
  MemscanState& s = State();
  while (s.lastLowBlock) {
    const UINT sel = LOWORD(s.lastLowBlock);
    std::memcpy(&s.lastLowBlock, MustHostPtr(MAKELONG(0, sel), 4), 4);
    GlobalDosFree(sel);
  }
}

std::string OwnerName(uint16_t owner) {
  MemscanState& s = State();
  MODULEENTRY me{};
  me.dwSize = sizeof me;
  if (s.moduleFindHandle(&me, owner)) return me.szModule;
  TASKENTRY te{};
  te.dwSize = sizeof te;
  if (s.taskFindHandle(&te, owner)) return te.szModule;
  return "<Unknown>";
}

std::vector<HeapBlock> WalkHeap() {
  MemscanState& s = State();
  std::vector<HeapBlock> blocks;
  GLOBALENTRY e{};
  e.dwSize = sizeof e;
  for (BOOL ok = s.globalFirst(&e, GLOBAL_ALL); ok && blocks.size() < kMaxBlocks;
       ok = s.globalNext(&e, GLOBAL_ALL)) {
    if (e.dwBlockSize == 0 || e.dwAddress >= kConventionalTop) continue;
    const BlockKind kind = e.wType == GT_FREE   ? BlockKind::kFree
                           : e.wcPageLock != 0 ? BlockKind::kFixed
                                               : BlockKind::kMovable;
    blocks.push_back({e.hOwner, kind, e.dwAddress, e.dwBlockSize});
  }
  return blocks;
}

void ShowMemoryUsage() {
  HWND list = State().list;
  int oldCount = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  if (oldCount <= 0) oldCount = 1;
  const int oldTop = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  const std::vector<std::string> lines = BuildReport(WalkHeap(), OwnerName);
  for (const std::string& line : lines) tools::SendText(list, LB_ADDSTRING, 0, line);
  SendMessage(list, LB_SETTOPINDEX,
              KeptTopIndex(oldCount, oldTop, static_cast<int>(lines.size())), 0);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
}

// The selected lines, or all of them, each ending in CR LF, in one moveable
// block ending with a zero byte; 0 when there is nothing to take.
HGLOBAL CollectListText(bool all) {
  HWND list = State().list;
  std::vector<int> items;
  if (all) {
    const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) items.push_back(i);
  } else {
    const int n = static_cast<int>(SendMessage(list, LB_GETSELCOUNT, 0, 0));
    if (n > 0) {
      user::PcRecord sel(static_cast<uint32_t>(n) * sizeof(INT));
      const int got = static_cast<int>(
          SendMessage(list, LB_GETSELITEMS, n, static_cast<LPARAM>(sel.far())));
      for (int i = 0; i < got; ++i) items.push_back(sel.as<INT>()[i]);
    }
  }
  if (items.empty()) return 0;
  std::string text;
  for (int i : items) text += tools::ListText(list, i) + "\r\n";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
  if (!block) return 0;
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

void CopyReport(bool all) {
  HWND list = State().list;
  HGLOBAL block = CollectListText(all);
  if (!block) return;
  if (!OpenClipboard(list)) {
    GlobalFree(block);
    return;
  }
  if (!EmptyClipboard()) {
    CloseClipboard();
    GlobalFree(block);
    return;
  }
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
}

void SaveReport(HWND main) {
  HGLOBAL block = CollectListText(true);
  // The dialog's strings live in the PC's memory: filter, file name, title,
  // default extension.
  static const char kFilter[] = "Text Files (*.txt)\0*.txt\0";
  constexpr uint32_t kFile = sizeof kFilter + 1, kFileMax = 260, kTitle = kFile + kFileMax;
  user::PcRecord rec(kTitle + 16);
  auto* base = static_cast<char*>(rec.host());
  std::memcpy(base, kFilter, sizeof kFilter);
  base[sizeof kFilter] = '\0';
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = main;
  ofn.lpstrFilter = rec.far();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = rec.far() + kFile;
  ofn.nMaxFile = kFileMax;
  ofn.lpstrTitle = user::CopyString(rec, kTitle, "Save File");
  ofn.lpstrDefExt = user::CopyString(rec, kTitle + 10, "txt");
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  const char* file = base + kFile;
  if (GetSaveFileName(&ofn)) {
    std::string text;
    if (block) text = static_cast<const char*>(GlobalLock(block));
    const bool saved = shell::WriteDosFile(file, text);
    if (block) GlobalUnlock(block);
    // A report that could not be written says so rather than vanish.
    if (!saved)
      MessageBox(main, ("Cannot write the report to " + std::string(file) + ".").c_str(),
                 "Save File", MB_OK | MB_ICONEXCLAMATION);
  }
  if (block) GlobalFree(block);
}

BOOL AboutProc(HWND dialog, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (w == IDOK || w == IDCANCEL)) {
    EndDialog(dialog, TRUE);
    return TRUE;
  }
  return FALSE;
}

LRESULT MainWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  MemscanState& s = State();
  switch (m) {
    case WM_CREATE: {
      RECT rc;
      GetClientRect(h, &rc);
      s.list = CreateWindow("LISTBOX", "",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT,
                            0, 0, rc.right, rc.bottom, h, static_cast<HMENU>(kListId),
                            static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE)), nullptr);
      if (!s.list) return -1;
      SendMessage(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)),
                  0);
      SetFocus(s.list);
      ShowMemoryUsage();
      return 0;
    }
    case WM_SIZE:
      if (s.list)
        MoveWindow(s.list, 0, 0, LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l)),
                   TRUE);
      return 0;
    case WM_SETFOCUS:
      if (s.list) SetFocus(s.list);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      switch (w) {
        case kCmdSaveAs: SaveReport(h); return 0;
        case kCmdExit: PostMessage(h, WM_CLOSE, 0, 0); return 0;
        case kCmdCopy: CopyReport(false); return 0;
        case kCmdCopyAll: CopyReport(true); return 0;
        case kCmdUpdate: ShowMemoryUsage(); return 0;
        case kCmdAbout:
          DialogBox(static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE)), "AboutBox", h,
                    AboutProc);
          return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(h, m, w, l);
}

int MemscanMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int show) {
  MemscanState& s = State();
  GrabLowMemory();
  s.toolhelp = LoadLibrary("TOOLHELP.DLL");
  FreeLowMemory();
  if (s.toolhelp < 32) return 0;
  s.globalFirst = reinterpret_cast<GlobalFirstFn>(GetProcAddress(s.toolhelp, "GLOBALFIRST"));
  s.globalNext = reinterpret_cast<GlobalNextFn>(GetProcAddress(s.toolhelp, "GLOBALNEXT"));
  s.moduleFindHandle =
      reinterpret_cast<ModuleFindHandleFn>(GetProcAddress(s.toolhelp, "MODULEFINDHANDLE"));
  s.taskFindHandle =
      reinterpret_cast<TaskFindHandleFn>(GetProcAddress(s.toolhelp, "TASKFINDHANDLE"));
  if (!s.globalFirst || !s.globalNext || !s.moduleFindHandle || !s.taskFindHandle) {
    FreeLibrary(s.toolhelp);
    return 0;
  }
  if (!prev) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = inst;
    wc.hIcon = LoadIcon(inst, "MemscanIcon");
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = "MemscanMenu";
    wc.lpszClassName = "MemscanWClass";
    if (!RegisterClass(&wc)) {
      FreeLibrary(s.toolhelp);
      return 0;
    }
  }
  HWND main = CreateWindow("MemscanWClass", "DOS Memory Analyzer", WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, 397, 367, 0, 0, inst, nullptr);
  int code = 0;
  if (main) {
    ShowWindow(main, show);
    UpdateWindow(main);
    code = shell::RunMessageLoop(0, main, LoadAccelerators(inst, "MemscanAccel"));
  }
  FreeLibrary(s.toolhelp);
  return code;
}

const ModuleDef kMemscan{.name = "MEMSCAN",
                         .fileName = "MEMSCAN.EXE",
                         .kind = ModuleKind::Program,
                         .winMain = MemscanMain,
                         .heapSize = 4096,
                         .resources = &kResources};
const ModuleRegistration kRegistration(kMemscan);

}  // namespace
}  // namespace pcv::memscan
