// The server's login client: each "login" start command gets a display of
// its own (a host Xvfb listening on TCP) that it asks the named host's
// display manager over XDMCP to manage, and it reports the session's
// course as the user interface expects: starting, up, ended, failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace pcv::xktr {

enum LoginCode : uint8_t { LOGIN_STARTING = 0, LOGIN_UP = 1, LOGIN_ENDED = 2, LOGIN_FAILED = 3 };

// A report of session `id` to the user interface.
using LoginReport = void (*)(uint8_t code, uint8_t id, const std::string& text);
// The login client's host descriptors became ready (the server's loop
// should look at them).
using LoginWake = void (*)(short events);

// Starts a session for the host ("name" or "name:port"; the port defaults
// to the PC's setting xktr.xdmcp-port, else 177).
void StartLogin(const std::string& host, uint8_t id, LoginReport report, LoginWake wake);
// Packets, retries and the display's end; then the tick count of the next
// time it must run again (0 none).
win16::DWORD ServeLogins();
// The server resets or stops: every session ends.
void EndLogins();
// The host displays (":N") of the sessions that are up.
std::vector<std::string> LoginDisplays();

}  // namespace pcv::xktr
