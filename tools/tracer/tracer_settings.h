// The tracer's settings file, "zebtrace.ini", section [ZEBtrace], and the
// trace directory it names.
#pragma once

#include <string>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

inline constexpr const char kSettingsFile[] = "zebtrace.ini";
inline constexpr const char kSettingsSection[] = "ZEBtrace";

// Drops a trailing backslash from a directory longer than 3 characters
// ("c:\traces\" is "c:\traces"; "c:\" stays).
std::string VKTrimDirectory(std::string dir);
// True when a command line asks for debug output: it begins "-debug".
bool VKDebugSwitch(const char* cmdLine);

void VKReadSettings(TracerSettings& s, bool debugSwitch);
// Everything but the two debug settings.
void VKWriteSettings(const TracerSettings& s);
// Makes the directory the current one, creating it first when needed; false
// when it cannot be created.
bool VKCheckTraceDirectory(const std::string& dir);

}  // namespace pcv::tracer
