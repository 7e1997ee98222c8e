// NOTEPAD.EXE: a plain text editor window.  "notepad FILE" opens the file in
// a multi-line edit control (a missing file is offered as a new one); the
// program ends when its window is closed (WM_CLOSE, Alt+F4) or the session
// ends, asking first whether a changed text is to be saved.
#include <string>

#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"
#include "platform/shell/program.h"
#include "platform/user/user.h"

namespace pcv::shell {
namespace {

using namespace win16;

constexpr int kEditId = 15;
// Windows 3.1's Notepad edits files of up to about 50,000 bytes.
constexpr UINT kMaxText = 50000;

struct NotepadState {
  std::string path;  // as given on the command line; empty: untitled
  HWND edit = 0;
};

NotepadState& State() {
  return Pc::current().currentTask()->state_of<NotepadState>();
}

std::string FileTitle(const std::string& path) {
  if (path.empty()) return "(Untitled)";
  size_t slash = path.find_last_of("\\/:");
  std::string t = slash == std::string::npos ? path : path.substr(slash + 1);
  for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool Save(HWND main) {
  NotepadState& s = State();
  if (s.path.empty()) return false;
  std::string text(static_cast<size_t>(GetWindowTextLength(s.edit)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowText(s.edit, text.data(), static_cast<int>(text.size()))));
  if (!WriteDosFile(s.path, text)) {
    MessageBox(main, ("Cannot write the " + FileTitle(s.path) + " file.").c_str(), "Notepad",
               MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  SendMessage(s.edit, EM_SETMODIFY, FALSE, 0);
  return true;
}

// True when the window may close: the text is unchanged, saved, or given up.
bool MayClose(HWND main) {
  NotepadState& s = State();
  if (!SendMessage(s.edit, EM_GETMODIFY, 0, 0)) return true;
  const std::string q = "The text in the " + FileTitle(s.path) +
                        " file has changed.\n\nDo you want to save the changes?";
  switch (MessageBox(main, q.c_str(), "Notepad", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
      return Save(main);
    case IDNO:
      return true;
    default:
      return false;
  }
}

LRESULT NotepadProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  NotepadState& s = State();
  switch (m) {
    case WM_SIZE:
      if (s.edit)
        MoveWindow(s.edit, 0, 0, LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l)),
                   TRUE);
      return 0;
    case WM_SETFOCUS:
      if (s.edit) SetFocus(s.edit);
      return 0;
    case WM_CLOSE:
      if (MayClose(h)) DestroyWindow(h);
      return 0;
    case WM_QUERYENDSESSION:
      return MayClose(h) ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (w) DestroyWindow(h);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

std::string Trimmed(const char* cmdLine) {
  std::string s = cmdLine ? cmdLine : "";
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

int NotepadMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmdLine, int show) {
  NotepadState& s = State();
  s.path = Trimmed(cmdLine);
  std::string text;
  // One byte past the limit tells a file that fits from one that does not.
  auto file = s.path.empty() ? std::nullopt : ReadDosFile(s.path, kMaxText + 1);
  if (file && file->size() > kMaxText) {
    // Opened cut short, a save would lose the rest of the file.
    MessageBox(0,
               ("The " + FileTitle(s.path) +
                " file is too large for Notepad.\n\nUse another editor to edit the file.")
                   .c_str(),
               "Notepad", MB_OK | MB_ICONEXCLAMATION);
    s.path.clear();
  } else if (file) {
    text = *file;
  }
  if (!s.path.empty() && !file) {
    const std::string q =
        "Cannot find the " + FileTitle(s.path) + " file.\n\nDo you want to create a new file?";
    const int a = MessageBox(0, q.c_str(), "Notepad", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (a == IDCANCEL) return 0;
    if (a == IDNO) s.path.clear();
  }
  if (!prev) {
    WNDCLASS wc{};
    wc.lpfnWndProc = NotepadProc;
    wc.hInstance = inst;
    wc.hbrBackground = static_cast<HBRUSH>(6);  // COLOR_WINDOW + 1
    wc.lpszClassName = "Notepad";
    if (!RegisterClass(&wc)) return 1;
  }
  const std::string title = "Notepad - " + FileTitle(s.path);
  HWND main = CreateWindow("Notepad", title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, inst, nullptr);
  if (!main) return 1;
  RECT rc;
  GetClientRect(main, &rc);
  s.edit =
      CreateWindow("EDIT", "",
                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                       ES_AUTOHSCROLL | ES_NOHIDESEL,
                   0, 0, rc.right, rc.bottom, main, static_cast<HMENU>(kEditId), inst, nullptr);
  if (!s.edit) return 1;
  SendMessage(s.edit, EM_LIMITTEXT, kMaxText, 0);
  SetWindowText(s.edit, text.c_str());
  SendMessage(s.edit, EM_SETMODIFY, FALSE, 0);
  ShowWindow(main, show);
  SetFocus(s.edit);
  return RunMessageLoop();
}

const ModuleDef kNotepad{.name = "NOTEPAD",
                         .fileName = "NOTEPAD.EXE",
                         .kind = ModuleKind::Program,
                         .winMain = NotepadMain,
                         .heapSize = 4096,
                         .windowsDir = true};
const ModuleRegistration kRegistration(kNotepad);

}  // namespace
}  // namespace pcv::shell
