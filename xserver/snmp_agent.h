// The X server's SNMP agent: MIB-II's system group (RFC 1213), answered
// through the socket library's SNMP forwarders to NEWT's agent library.
// Only a PC whose network software is NEWT has one: elsewhere open() finds
// no agent and the server goes without.
//
// The PC's settings: "snmp.community" (default "public") is the one
// community answered, "snmp.trap-host" (dotted, none by default) and
// "snmp.trap-port" (162) where coldStart and authenticationFailure traps
// go; "snmp.contact", "snmp.name" and "snmp.location" are the system
// group's texts.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::xktr {

class SnmpAgent {
 public:
  // Opens the agent (and sends coldStart); false without one.
  bool open();
  // Answers every request that waits.
  void serve();
  void close();
  bool opened() const { return agent_ != 0; }

 private:
  void answer(win16::WORD msg);
  void trap(win16::WORD generic);
  win16::DWORD agent_ = 0;
  win16::DWORD started_ = 0;
};

}  // namespace pcv::xktr
