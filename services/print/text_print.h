// Printing a plain text file on the WIN.INI default printer through GDI,
// with the modeless "AbortDlg" box that lets the user cancel.  Shared by
// LPRECV and RPRINTD: each puts kAbortDlgRc into its own resources and
// passes its instance.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel/types.h"

namespace pcv::services {

// The "AbortDlg" dialog's resource text, to append to a program's .rc text:
//   const resource::ResourceScript kResources{R"rc(...)rc" PCV_ABORTDLG_RC};
#define PCV_ABORTDLG_RC                                         \
  "\nAbortDlg DIALOG 20, 20, 90, 64\n"                          \
  "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"  \
  "CAPTION \"PrintFile\"\n"                                     \
  "BEGIN\n"                                                     \
  "    CTEXT \"Sending\", -1, 0, 4, 90, 8\n"                    \
  "    CTEXT \"\", 501, 0, 14, 90, 8\n"                         \
  "    CTEXT \"to print spooler.\", -1, 0, 24, 90, 8\n"         \
  "    PUSHBUTTON \"Cancel\", 2, 29, 42, 32, 14, WS_GROUP\n"    \
  "END\n"

// The title of every message box the printing shows.
inline constexpr char kPrintErrorTitle[] = "PC-Vosta Print Services Error";

// A file's path: `name` unchanged when it begins with '\' or has ':'
// second, else joined to `dir` with one '\'.
std::string JoinPrintPath(const std::string& name, const std::string& dir);

// Prints `name` (used unchanged when it begins with '\' or has ':' second,
// else joined to `dir`) with `title` as the job's name, then deletes it.
// 0 when printed or cancelled, 1 on failure (after a message box).
int print_text_file(win16::HINSTANCE inst, const char* name, const char* dir, const char* title);

// The procedures a printing program exports as ABORTPROC and ABORTDLG:
// the abort procedure pumps the task's messages while a page goes out, and
// any command of the box cancels.
win16::BOOL PrintAbortProc(win16::HDC hdc, win16::INT code);
win16::BOOL AbortDlgProc(win16::HWND dlg, win16::UINT msg, win16::WPARAM wParam, win16::LPARAM lParam);

// WIN.INI [windows] device= ("device,driver,port", blanks after a comma
// skipped); nullopt without the entry.
struct PrinterEntry {
  std::string device, driver, port;
};
std::optional<PrinterEntry> DefaultPrinter();

// The printer DC of that entry, or 0.
win16::HDC create_default_printer_dc();

}  // namespace pcv::services
