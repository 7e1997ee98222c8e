// A PC's folder in the host's temporary directory, shared by the tests'
// fixture and the fuzz targets (which have no test framework).
#pragma once

#include <filesystem>
#include <string>

namespace pcv::testing {

// A new folder with drive C: holding WINDOWS\SYSTEM and the platform's own
// DLLs (TOOLHELP...), as on every PC; empty when it cannot be made.
std::filesystem::path MakeTempPcFolder();

// The host path of a DOS path ("C:\A\B") in a PC folder made above.
std::filesystem::path HostPathIn(const std::filesystem::path& root, const std::string& dosPath);
// Writes a file (and its folders); reads one back ("" when missing).
void WriteHostFile(const std::filesystem::path& host, const std::string& bytes);
std::string ReadHostFile(const std::filesystem::path& host);

}  // namespace pcv::testing
