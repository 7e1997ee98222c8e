// Text printing: the file laid out on the printer's pages, with the abort
// box while it goes to the spooler.  Every way out releases the box, the DC
// and the procedure instances and gives the cursor back; a cancelled or
// failed job is aborted so that nothing half-printed stays.
#include "services/print/text_print.h"

#include <string>
#include <vector>

#include "platform/crt/io.h"
#include "platform/crt/stdio.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/thunks.h"
#include "platform/pc/pc.h"
#include "platform/printer/printer.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"
#include "services/text_pages.h"

namespace pcv::services {

using namespace win16;

namespace {

constexpr int kFileNameId = 501;

// The printing task's state, which the abort procedure and the box reach.
struct PrintState {
  bool cancelled = false;
  HWND dialog = 0;
  std::string fileName;
};

PrintState& State() { return Pc::current().currentTask()->state_of<PrintState>(); }

void Box(const std::string& text) { MessageBox(0, text.c_str(), kPrintErrorTitle, MB_OKCANCEL); }

// The file's bytes; nullopt when it cannot be opened.
std::optional<std::string> ReadAll(const std::string& path) {
  crt::FILE* f = crt::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = crt::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  crt::fclose(f);
  return text;
}

}  // namespace

std::string JoinPrintPath(const std::string& name, const std::string& dir) {
  if (name.starts_with('\\') || (name.size() > 1 && name[1] == ':')) return name;
  std::string d = dir;
  if (!d.empty() && d.back() != '\\') d += '\\';
  return d + name;
}

BOOL PrintAbortProc(HDC, INT) {
  PrintState& s = State();
  MSG msg;
  while (!s.cancelled && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (!s.dialog || !IsDialogMessage(s.dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return !s.cancelled;
}

BOOL AbortDlgProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetFocus(GetDlgItem(dlg, IDCANCEL));
      SetDlgItemText(dlg, kFileNameId, State().fileName.c_str());
      return FALSE;  // the focus is set
    case WM_COMMAND:
      State().cancelled = true;
      return TRUE;
    default:
      return FALSE;
  }
}

std::optional<PrinterEntry> DefaultPrinter() {
  char device[81] = "";
  GetProfileString("windows", "device", "", device, sizeof device);
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = device;; ++p) {
    if (*p == ',' || !*p) {
      parts.push_back(part);
      part.clear();
      if (!*p) break;
      while (p[1] == ' ') ++p;
    } else {
      part += *p;
    }
  }
  if (parts.size() < 3 || parts[1].empty()) return std::nullopt;
  return PrinterEntry{parts[0], parts[1], parts[2]};
}

HDC create_default_printer_dc() {
  const auto entry = DefaultPrinter();
  if (!entry) return 0;
  return CreateDC(entry->driver.c_str(), entry->device.c_str(), entry->port.c_str(), nullptr);
}

int print_text_file(HINSTANCE inst, const char* name, const char* dir, const char* title) {
  const std::string path = JoinPrintPath(name ? name : "", dir ? dir : "");
  if (crt::access(path.c_str(), 0) != 0) {
    Box("Cannot access " + path);
    return 1;
  }
  const HCURSOR oldCursor = SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT)));
  const HDC hdc = create_default_printer_dc();
  if (!hdc) {
    SetCursor(oldCursor);
    Box("Cannot print " + path);
    return 1;
  }
  PrintState& s = State();
  const auto abortProc = reinterpret_cast<ABORTPROC>(
      MakeProcInstance(reinterpret_cast<FARPROC>(&PrintAbortProc), inst));
  const auto dlgProc = reinterpret_cast<DLGPROC>(
      MakeProcInstance(reinterpret_cast<FARPROC>(&AbortDlgProc), inst));
  Escape(hdc, SETABORTPROC, 0, reinterpret_cast<const void*>(abortProc), nullptr);
  s.cancelled = false;
  s.fileName = path;
  // Every way out from here.
  const auto release = [&] {
    if (s.dialog) DestroyWindow(s.dialog);
    s.dialog = 0;
    FreeProcInstance(reinterpret_cast<FARPROC>(dlgProc));
    FreeProcInstance(reinterpret_cast<FARPROC>(abortProc));
    DeleteDC(hdc);
    SetCursor(oldCursor);
  };
  s.dialog = CreateDialog(inst, "AbortDlg", GetDesktopWindow(), dlgProc);
  if (!s.dialog) {
    release();
    Box("NULL Abort window handle");
    return 1;
  }
  const std::string jobTitle = title ? title : "";
  if (Escape(hdc, STARTDOC, static_cast<INT>(jobTitle.size()), jobTitle.c_str(), nullptr) <= 0) {
    release();
    Box("Unable to start print job");
    return 1;
  }
  ShowWindow(s.dialog, SW_NORMAL);
  SetCursor(oldCursor);

  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  const PageGeometry g = PageGeometry::From(GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES),
                                            tm.tmHeight, tm.tmExternalLeading, tm.tmAveCharWidth);
  int result = 0;
  bool failed = false;
  const std::optional<std::string> text = ReadAll(path);
  if (!text) {
    Box("Cannot open " + path);
    result = 1;
  } else {
    const std::vector<PrintedLine> lines = LayOut(*text, g);
    int page = 0;
    for (const PrintedLine& line : lines) {
      if (line.page != page) {
        page = line.page;
        if (Escape(hdc, NEWFRAME, 0, nullptr, nullptr) < 0) {
          failed = true;
          break;
        }
      }
      if (s.cancelled) break;
      TextOut(hdc, 0, line.y, line.text.data(), static_cast<INT>(line.text.size()));
      if (s.cancelled) break;
    }
    // The last page goes out only when it holds lines: no blank page.
    if (!failed && !s.cancelled && !lines.empty())
      failed = Escape(hdc, NEWFRAME, 0, nullptr, nullptr) < 0;
  }
  crt::unlink(path.c_str());
  if (failed || s.cancelled) {
    Escape(hdc, ABORTDOC, 0, nullptr, nullptr);
  } else {
    Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  }
  release();
  return result;
}

}  // namespace pcv::services
