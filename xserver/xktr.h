// XKTR: the X server as the system sees it.  Entered through VOSTASTARTUP
// (or VOSTALAUNCH) in a task of its own, it registers with the socket
// library, owns a "KTR-ZEB-Server" window while it runs, and serves the
// local services: the configuration database ("wincfg", "configd"), the
// log ("diaginput" in, "diagd" out), command starts ("execd", where
// "termprint TEXT" is a terminal's print, handed to LPRECV), "console",
// "select" and its X display, which it relays to a host X server when the
// PC's setting "xktr.host-display" names one (":99" or a socket path).
// The display number is the setting "xktr.display" (0 when absent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::xktr {

using namespace win16;

// Messages to the user interface's main window.
constexpr UINT WM_VSUI_SERVER_READY = 1076;
constexpr UINT WM_VSUI_SERVER_BUSY = 1077;
constexpr UINT WM_VSUI_SERVER_DONE = 1078;

inline constexpr const char kServerClass[] = "KTR-ZEB-Server";
inline constexpr const char kGreeting[] = "*** KTR X Terminal Configuration ***\n";
inline constexpr const char kPrompt[] = "> ";

INT VOSTASTARTUP(LPCSTR commandLine);
INT VOSTALAUNCH(LPCSTR commandLine);

const ModuleDef& XktrModule();

// What the server saw, for the tests and the demo PC's report.
struct ExecRecord {
  std::string errorPort, user, second, command;
};
const std::vector<std::string>& ServerLog();
const std::vector<ExecRecord>& ExecRequests();
int ConsoleResets();
const std::vector<uint8_t>& SelectBytes();
bool ServerRunning();

}  // namespace pcv::xktr
