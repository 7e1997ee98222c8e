// The PC's printer: a driver stand-in that WIN.INI's device= names.  A DC of
// it renders each job's pages into one PDF file in the printer folder, and
// Print Manager (PRINTMAN.EXE with SpoolFile) copies raw jobs into the same
// folder byte for byte.
//
// Settings of the PC:
//   printer.folder=/host/folder   where jobs land (default: the PC's folder's PRINTER)
//   printer.page=2400x3300        the printable area in dots (HORZRES x VERTRES)
//   printer.dpi=300               dots per inch
//   printer.cell=30x50            the device font's character width and height in dots
//   printer.leading=0             the device font's external leading
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/types.h"

namespace win16 {

// Printer escapes.
constexpr int NEWFRAME = 1, ABORTDOC = 2, SETABORTPROC = 9, STARTDOC = 10, ENDDOC = 11;
// Their failures.
constexpr int SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4,
              SP_OUTOFMEMORY = -5;
constexpr int TECHNOLOGY = 2, DT_RASPRINTER = 2;
constexpr UINT WM_SPOOLERSTATUS = 0x002A;

// The application's abort procedure, which SETABORTPROC's input is: GDI
// calls it while a page goes out; FALSE cancels the job.
using ABORTPROC = BOOL (*)(HDC hdc, INT code);

// Print Manager takes the file as a raw job: a job handle (> 0), or SP_ERROR
// when the file cannot be read or the folder written.  `job` is cut to 31
// characters.
INT SpoolFile(LPCSTR printer, LPCSTR port, LPCSTR job, LPCSTR file);

}  // namespace win16

namespace pcv::printer {

// The driver names CreateDC takes for the printer ("PCVPRN", "pcvprn.drv").
bool IsPrinterDriver(const char* driver);
std::filesystem::path OutputFolder();

struct Caps {
  int horzRes = 2400, vertRes = 3300, dpi = 300;
  int cellWidth = 30, cellHeight = 50, leading = 0;
};
Caps CurrentCaps();

// A file name for a job's output in the folder, from its title: letters,
// digits, '-', '_' and '.' kept, anything else '_'; a number is added when
// the name is taken.
std::filesystem::path JobFile(const std::string& title, const std::string& extension);

// Print Manager's count of the jobs it took.
struct SpoolerState {
  int jobs = 0;
};

// One printer DC's state: the job it prints, if any.
class PrinterDc {
 public:
  explicit PrinterDc(Caps caps);
  ~PrinterDc();  // an open job is discarded
  PrinterDc(const PrinterDc&) = delete;
  PrinterDc& operator=(const PrinterDc&) = delete;

  int deviceCaps(int index) const;
  void textMetrics(win16::TEXTMETRIC* tm) const;
  int textWidth(int count) const { return count * caps_.cellWidth; }
  int cellHeight() const { return caps_.cellHeight; }
  int escape(win16::HDC hdc, int code, int count, const void* in, void* out);
  void text(int x, int y, const char* s, int n);

 private:
  struct Job;
  void discard();
  Caps caps_;
  win16::ABORTPROC abort_ = nullptr;
  std::unique_ptr<Job> job_;
};

}  // namespace pcv::printer
