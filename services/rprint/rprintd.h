// RPRINTD.EXE: the PC's remote print and command service.  A minimised
// program on TCP port 128 that serves one request per connection: change
// its print directory, print lines of text, or start a program of the PC.
// Only the peers of its allow-list are served.
#pragma once

#include "platform/kernel/module.h"

namespace pcv::services::rprint {

inline constexpr const char kServiceClass[] = "KTR_VSPrintdWClass";
// VOSTA.INI: the peers served, addresses or host names separated by
// blanks or commas.  Without the key, loopback and [NVRAM]
// wui-default-host.
inline constexpr const char kAllowSection[] = "RPRINTD";
inline constexpr const char kAllowKey[] = "allowed-hosts";

const ModuleDef& RprintdModule();

}  // namespace pcv::services::rprint
