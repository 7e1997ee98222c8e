// Shared by the shell's programs (Program Manager, Notepad): files read and
// written through the PC's drives, and the main message loop.
#pragma once

#include <optional>
#include <string>

namespace pcv::shell {

// A file's bytes, up to `limit` of them; nullopt when it cannot be opened.
std::optional<std::string> ReadDosFile(const std::string& path, size_t limit);
// Creates (or empties) the file and writes `data`; false on any failure.
bool WriteDosFile(const std::string& path, const std::string& data);
// GetMessage, TranslateMessage and DispatchMessage until WM_QUIT; its code.
int RunMessageLoop();

}  // namespace pcv::shell
