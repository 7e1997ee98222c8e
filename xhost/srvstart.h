// srvstart: the server launcher.  Its 16-bit half (module BWMAIN) takes all
// free conventional memory in halving blocks, preloads the libraries the X
// server calls through stepdown glue while it holds that memory, frees it
// and hands over to the extender; the appended 32-bit half enters XKTR at
// VOSTASTARTUP, or at VOSTALAUNCH when started as XRUNNER.EXE or with
// "-launch".  VSCONSOL starts it with "console".
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::xhost {

using namespace win16;

// What the last launch did, for the tests and the demo PC's report.
struct LaunchRecord {
  std::vector<DWORD> grabSizes;     // every GlobalDosAlloc request, in order
  std::vector<std::string> loaded;  // preloads that succeeded
  std::string entry;                // "VOSTASTARTUP" or "VOSTALAUNCH"
  std::string text;                 // the text the 32-bit half was given
  bool dataFixed = false;           // the data segment was fixed before the extender ran
  bool compacted = false;           // the extender did not run: memory compacted
};
const LaunchRecord& LastLaunch();

// The 32-bit half's main routine.
int LaunchServerMain(DWORD first, const char* text, DWORD third, DWORD fourth);
// Whether a command line is an option: it begins with '-' or holds " -".
bool IsOptionLine(const char* commandLine);

const ModuleDef& SrvstartModule();
const ModuleDef& VsconsolModule();
// The 16-bit libraries srvstart preloads (their entries come later).
const ModuleDef& Vosta16Module();
const ModuleDef& VkstepdnModule();
const ModuleDef& VsstepdnModule();

}  // namespace pcv::xhost
