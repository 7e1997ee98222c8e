// A PC kept in a host folder: its drives as sub-folders, its configuration
// in pc.ini, the Windows directory with WIN.INI and SYSTEM.INI, and the
// product's files in the installation directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/pc/pc.h"

namespace pcv {

struct CreateOptions {
  // Where the build left the product's module files.
  std::filesystem::path distDir;
  std::string installDir = "C:\\VOSTA";
};

// Makes a new PC in `dir`; a clear one-line error in *error when it cannot
// (the folder exists and is not empty, or cannot be written).  Nothing is
// left behind on failure.
bool CreatePcFolder(const std::filesystem::path& dir, const CreateOptions& options,
                    std::string* error);

// Reads the configuration of the PC in `dir`; nullopt with *error when the
// folder is missing or holds no PC.
std::optional<PcConfig> LoadPcFolder(const std::filesystem::path& dir, std::string* error);

}  // namespace pcv
