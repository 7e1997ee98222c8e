// Where the remote print service hands the text it received: the GDI text
// printing of the PC's default printer, which deletes the file when done.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::services::rprint {

// Prints `name` (joined to `dir` unless it is a full path) as the job
// `title`, then deletes it: 0 printed or cancelled, 1 failed.
using TextPrinter = int (*)(win16::HINSTANCE inst, const char* name, const char* dir, const char* title);

// Sets the printing the service calls (per PC; the PC's GDI text printing,
// print_text_file, unless set); returns the one before.
TextPrinter SetTextPrinter(TextPrinter printer);
TextPrinter CurrentTextPrinter();

}  // namespace pcv::services::rprint
