// COMMDLG's file dialogs as dialogs of our own: a file name field, the
// matching files of the directory, OK and Cancel.  A scripted user may
// answer instead; its path is checked and returned as if typed.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <strings.h>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/dos/drives.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/resource/rc.h"
#include "platform/stubs/stubs.h"

namespace pcv::stubs {

using namespace win16;

namespace {

constexpr int kNameEdit = 1152;  // the ids Windows 3.1's own dialogs use
constexpr int kFileList = 1120;
constexpr int kDirText = 1088;

const resource::ResourceScript kResources{R"rc(
#define IDOK 1
#define IDCANCEL 2
1536 DIALOG 36, 24, 200, 134
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Open"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "File &Name:", 1090, 6, 6, 76, 9
    EDITTEXT 1152, 6, 16, 90, 12, ES_AUTOHSCROLL
    LISTBOX 1120, 6, 32, 90, 68, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
    LTEXT "Directory:", -1, 104, 6, 90, 9
    LTEXT "", 1088, 104, 16, 90, 9, SS_NOPREFIX
    DEFPUSHBUTTON "OK", IDOK, 150, 32, 44, 14, WS_GROUP
    PUSHBUTTON "Cancel", IDCANCEL, 150, 50, 44, 14, WS_GROUP
END
)rc"};

const ModuleDef kCommdlg{.name = "COMMDLG",
                         .fileName = "COMMDLG.DLL",
                         .kind = ModuleKind::Library,
                         .exports = {{1, "GETOPENFILENAME", PCV_PROC(win16::GetOpenFileName)},
                                     {2, "GETSAVEFILENAME", PCV_PROC(win16::GetSaveFileName)},
                                     {26, "COMMDLGEXTENDEDERROR", PCV_PROC(win16::CommDlgExtendedError)}},
                         .systemDir = true,
                         .resources = &kResources};
ModuleRegistration kRegistration(kCommdlg);

struct Request {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::string dir;    // full DOS directory
  std::string title;
};

struct CommdlgState {
  DWORD error = 0;
  FileDialogHandler handler;
  std::map<HWND, Request*> open;
  Request* starting = nullptr;
};
CommdlgState& State() { return Pc::current().state<CommdlgState>(); }

std::string FarText(FARPTR p) {
  std::string s;
  if (p) ReadFarString(p, &s);
  return s;
}

// The first pattern of the selected filter ("Text\0*.TXT;*.DOC\0...").
std::string Pattern(const OPENFILENAME& o) {
  if (!o.lpstrFilter) return "*.*";
  std::vector<std::string> parts;
  FARPTR p = o.lpstrFilter;
  for (int i = 0; i < 64; ++i) {
    std::string s = FarText(p);
    if (s.empty()) break;
    parts.push_back(s);
    p = MAKELP(SELECTOROF(p), static_cast<WORD>(OFFSETOF(p) + s.size() + 1));
  }
  const size_t want = (o.nFilterIndex ? o.nFilterIndex : 1) * 2 - 1;
  std::string pat = want < parts.size() ? parts[want] : "*.*";
  return pat.substr(0, pat.find(';'));
}

bool Matches(const std::string& name, const std::string& pattern) {
  // "*.EXT" or "*.*" patterns, case-blind.
  if (pattern == "*.*" || pattern == "*") return true;
  if (pattern.rfind("*.", 0) == 0) {
    const std::string ext = pattern.substr(2);
    const auto dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, ext.c_str()) == 0;
  }
  return strcasecmp(name.c_str(), pattern.c_str()) == 0;
}

bool HostExists(const std::string& dos, bool directory) {
  auto host = dos::HostPathOf(dos);
  std::error_code ec;
  return host && (directory ? std::filesystem::is_directory(*host, ec) : std::filesystem::is_regular_file(*host, ec));
}

// The typed name checked as the flags ask, written into the record: 1 done,
// 0 stay in the dialog, -1 failed (extended error set).
int Finish(Request& r, std::string typed, HWND dlg) {
  OPENFILENAME& o = *r.ofn;
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  if (typed.empty()) return 0;
  const std::string defExt = FarText(o.lpstrDefExt);
  const auto slash = typed.find_last_of("\\:");
  const std::string base = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (!defExt.empty() && base.find('.') == std::string::npos) typed += "." + defExt;
  const bool absolute = typed.size() > 1 && (typed[1] == ':' || typed[0] == '\\');
  const std::string full = dos::FullPath(absolute ? typed : r.dir + "\\" + typed);
  if (full.empty()) {
    MessageBox(dlg, (typed + "\nThe filename is not valid.").c_str(), r.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  const auto [dir, name] = dos::SplitPath(full);
  if ((o.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !HostExists(dir.size() == 2 ? dir + "\\" : dir, true)) {
    MessageBox(dlg, (full + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(),
               r.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  const bool exists = HostExists(full, false);
  if ((o.Flags & OFN_FILEMUSTEXIST) && !exists) {
    MessageBox(dlg, (full + "\nFile not found.\nPlease verify the correct filename was given.").c_str(),
               r.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (r.save && (o.Flags & OFN_OVERWRITEPROMPT) && exists &&
      MessageBox(dlg, (full + " already exists.\nDo you want to replace it?").c_str(), r.title.c_str(),
                 MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
    return 0;
  }
  // A buffer too small gets the size it needs in its first word.
  auto* file = static_cast<char*>(HostPtrOf(o.lpstrFile, std::max<DWORD>(o.nMaxFile, 2)));
  if (!file || full.size() + 1 > o.nMaxFile) {
    if (file && o.nMaxFile >= 2) {
      const WORD need = static_cast<WORD>(full.size() + 1);
      std::memcpy(file, &need, 2);
    }
    State().error = FNERR_BUFFERTOOSMALL;
    return -1;
  }
  std::memcpy(file, full.c_str(), full.size() + 1);
  o.nFileOffset = static_cast<UINT>(full.size() - name.size());
  const auto dot = name.rfind('.');
  o.nFileExtension = dot == std::string::npos ? 0 : static_cast<UINT>(o.nFileOffset + dot + 1);
  if (o.lpstrFileTitle && o.nMaxFileTitle) {
    if (auto* title = static_cast<char*>(HostPtrOf(o.lpstrFileTitle, o.nMaxFileTitle))) {
      const size_t n = std::min<size_t>(name.size(), o.nMaxFileTitle - 1);
      std::memcpy(title, name.data(), n);
      title[n] = 0;
    }
  }
  return 1;
}

void FillList(HWND dlg, const Request& r) {
  SetDlgItemText(dlg, kDirText, r.dir.c_str());
  auto host = dos::HostPathOf(r.dir.size() == 2 ? r.dir + "\\" : r.dir);
  if (!host) return;
  const std::string pattern = Pattern(*r.ofn);
  std::error_code ec;
  HWND list = GetDlgItem(dlg, kFileList);
  for (const auto& e : std::filesystem::directory_iterator(*host, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!Matches(name, pattern)) continue;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(name.size() + 1));
    if (void* p = GlobalLock(g)) {
      std::memcpy(p, name.c_str(), name.size() + 1);
      SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(FarPtrOf(p)));
      GlobalUnlock(g);
    }
    GlobalFree(g);
  }
}

BOOL FileDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  switch (msg) {
    case WM_INITDIALOG: {
      Request* r = s.starting;
      s.open[dlg] = r;
      SetWindowText(dlg, r->title.c_str());
      SetDlgItemText(dlg, kNameEdit, FarText(r->ofn->lpstrFile).c_str());
      FillList(dlg, *r);
      return TRUE;
    }
    case WM_COMMAND: {
      Request* r = s.open.count(dlg) ? s.open[dlg] : nullptr;
      if (!r) return FALSE;
      if (wParam == kFileList && (HIWORD(lParam) == LBN_SELCHANGE || HIWORD(lParam) == LBN_DBLCLK)) {
        char name[260];
        HWND list = GetDlgItem(dlg, kFileList);
        const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof name);
        if (void* p = GlobalLock(g); p && sel >= 0) {
          SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(sel), static_cast<LPARAM>(FarPtrOf(p)));
          std::memcpy(name, p, sizeof name);
          name[sizeof name - 1] = 0;
          SetDlgItemText(dlg, kNameEdit, name);
        }
        GlobalUnlock(g);
        GlobalFree(g);
        if (HIWORD(lParam) != LBN_DBLCLK) return TRUE;
        wParam = IDOK;
      }
      if (wParam == IDOK) {
        char typed[260];
        GetDlgItemText(dlg, kNameEdit, typed, sizeof typed);
        const int done = Finish(*r, typed, dlg);
        if (done) EndDialog(dlg, done > 0 ? 1 : -2);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY: s.open.erase(dlg); return FALSE;
    default: return FALSE;
  }
}

BOOL Run(OPENFILENAME* ofn, bool save) {
  auto& s = State();
  s.error = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAME)) {
    s.error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  Request r;
  r.ofn = ofn;
  r.save = save;
  r.title = FarText(ofn->lpstrTitle);
  if (r.title.empty()) r.title = save ? "Save As" : "Open";
  const std::string initial = FarText(ofn->lpstrInitialDir);
  r.dir = dos::FullPath(initial.empty() ? "." : initial);
  if (r.dir.size() > 3 && r.dir.back() == '\\') r.dir.pop_back();
  if (s.handler) {
    const std::optional<std::string> answer = s.handler(r.title, save);
    if (!answer) return FALSE;
    return Finish(r, *answer, ofn->hwndOwner) > 0 ? TRUE : FALSE;
  }
  // Called without the program linking COMMDLG (a test, the host side):
  // the library is loaded for the dialog's resources.
  HINSTANCE loaded = 0;
  if (!kernel::FindLoadedByDef(kCommdlg)) loaded = LoadLibrary("COMMDLG.DLL");
  kernel::LoadedModule* m = kernel::FindLoadedByDef(kCommdlg);
  if (!m) {
    s.error = CDERR_INITIALIZATION;
    return FALSE;
  }
  s.starting = &r;
  const int result = DialogBox(m->dgroup, MAKEINTRESOURCE(1536), ofn->hwndOwner, FileDialogProc);
  s.starting = nullptr;
  if (loaded >= 32) FreeLibrary(loaded);
  return result == 1 ? TRUE : FALSE;
}

}  // namespace

void SetFileDialogHandler(FileDialogHandler handler) { State().handler = std::move(handler); }

const ModuleDef& CommdlgModule() { return kCommdlg; }

}  // namespace pcv::stubs

namespace win16 {

BOOL GetOpenFileName(OPENFILENAME* ofn) { return pcv::stubs::Run(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return pcv::stubs::Run(ofn, true); }
DWORD CommDlgExtendedError() { return pcv::stubs::State().error; }

}  // namespace win16
