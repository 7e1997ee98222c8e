// Host names: the records the host-name exports return, the hosts file and
// the back end's look-up (request 11) that the request channel provides.
#pragma once

#include <string>

#include "platform/winsock/winsock.h"
#include "socket/vostsock.h"

namespace pcv::vostsock {

// One line of the hosts file, parsed in place: the names point into `line`.
constexpr int kHostsLineMax = 255;
constexpr int kHostsAliasMax = 32;
struct HostsLine {
  char line[kHostsLineMax + 1] = {};
  DWORD address = 0;  // network order
  char* name = nullptr;
  char* aliases[kHostsAliasMax + 1] = {};
};
// Parses `text` (one line, without its end) into `out`; false for a line
// that maps nothing: a comment, no name, or an address that does not parse.
bool ParseHostsLine(const char* text, HostsLine& out);
// Runs `match` over each mapping line of the hosts file found along
// OpenFile's search path until it answers true (`line` then holds that
// line); false when none did or there is no hosts file.
bool ScanHostsFile(HostsLine& line, bool (*match)(const HostsLine&, const void*), const void* key);

// Request 11 of a bound network back end, through the request channel
// (moduleHostByName); a test can set a look-up of its own in its place.
// It answers with the host record's name, type, length and first address,
// or false with the back end's own error number.
struct BackendHostAnswer {
  std::string name;
  WORD type = VKAF_INET;
  WORD length = 4;
  BYTE address[16] = {};
};
using BackendHostLookup = bool (*)(const char* name, BackendHostAnswer& answer, INT& error);
void SetBackendHostLookup(BackendHostLookup lookup);

}  // namespace pcv::vostsock
