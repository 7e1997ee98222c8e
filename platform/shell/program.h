// Shared by the shell's programs (Program Manager, Notepad): files read and
// written through the PC's drives, and the main message loop.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel/types.h"

namespace pcv::shell {

// A file's bytes, up to `limit` of them; nullopt when it cannot be opened.
std::optional<std::string> ReadDosFile(const std::string& path, size_t limit);
// Creates (or empties) the file and writes `data`; false on any failure.
bool WriteDosFile(const std::string& path, const std::string& data);
// GetMessage, TranslateMessage and DispatchMessage until WM_QUIT; its code.
// With an MDI client, TranslateMDISysAccel comes first (Ctrl+F6, Ctrl+F4);
// with an accelerator table, TranslateAccelerator for `accelWindow` next.
int RunMessageLoop(win16::HWND mdiClient = 0, win16::HWND accelWindow = 0,
                   win16::HACCEL accel = 0);

}  // namespace pcv::shell
