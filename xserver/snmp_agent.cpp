// The system group of MIB-II over the SNMP forwarders.
#include "xserver/snmp_agent.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/newt/snmp_ber.h"
#include "platform/pc/pc.h"
#include "socket/snmp_relay.h"

namespace pcv::xktr {

using namespace win16;

namespace {

namespace vk = pcv::vostsock;
using newt::SnmpOid;
using newt::SnmpValue;

constexpr WORD kNoError = 0;
constexpr WORD kNoSuchName = 2;
constexpr WORD kReadOnly = 4;
constexpr WORD kColdStart = 0;
constexpr WORD kAuthenticationFailure = 4;

std::string Setting(const char* key, const char* fallback) {
  auto& m = Pc::current().config().settings;
  auto it = m.find(key);
  return it == m.end() ? fallback : it->second;
}

// 1.3.6.1.2.1.1: system.
const std::vector<DWORD> kSystem = {1, 3, 6, 1, 2, 1, 1};
// The product's object identifier: under the private enterprises' reserved
// number 0, since the stand-in has none of its own.
const std::vector<DWORD> kProduct = {1, 3, 6, 1, 4, 1, 0, 1};

// The records are packed: their numbers are copied, never referenced.
SnmpOid MakeOid(const std::vector<DWORD>& ids) {
  SnmpOid o{};
  o.length = static_cast<WORD>(std::min<size_t>(ids.size(), sizeof o.ids / sizeof(DWORD)));
  if (o.length) std::memcpy(o.ids, ids.data(), o.length * sizeof(DWORD));
  return o;
}

std::vector<DWORD> Ids(const SnmpOid& o) {
  std::vector<DWORD> ids(std::min<size_t>(o.length, sizeof o.ids / sizeof(DWORD)));
  if (!ids.empty()) std::memcpy(ids.data(), o.ids, ids.size() * sizeof(DWORD));
  return ids;
}

SnmpValue Text(const std::string& s) {
  SnmpValue v{};
  v.type = newt::kOctetString;
  v.length = static_cast<WORD>(std::min(s.size(), sizeof v.bytes));
  std::memcpy(v.bytes, s.data(), v.length);
  return v;
}

SnmpValue Number(BYTE type, LONG n) {
  SnmpValue v{};
  v.type = type;
  v.number = n;
  return v;
}

// The value of system.n.0 (n = 1-7), false for any other object.
bool SystemValue(const std::vector<DWORD>& oid, DWORD upTicks, SnmpValue& v) {
  if (oid.size() != kSystem.size() + 2 || !std::equal(kSystem.begin(), kSystem.end(), oid.begin()) ||
      oid.back() != 0) {
    return false;
  }
  switch (oid[kSystem.size()]) {
    case 1: v = Text("PC-Vosta X server"); return true;
    case 2:
      v = SnmpValue{};
      v.type = newt::kObjectId;
      v.oid = MakeOid(kProduct);
      return true;
    case 3: v = Number(newt::kTimeTicks, static_cast<LONG>(upTicks)); return true;
    case 4: v = Text(Setting("snmp.contact", "")); return true;
    case 5: v = Text(Setting("snmp.name", "pc-vosta")); return true;
    case 6: v = Text(Setting("snmp.location", "")); return true;
    case 7: v = Number(newt::kInteger, 72); return true;  // application and end-to-end
    default: return false;
  }
}

// The first system object after `oid` in lexicographic order.
bool NextSystemOid(const std::vector<DWORD>& oid, std::vector<DWORD>& next) {
  for (DWORD n = 1; n <= 7; ++n) {
    std::vector<DWORD> c = kSystem;
    c.push_back(n);
    c.push_back(0);
    if (std::lexicographical_compare(oid.begin(), oid.end(), c.begin(), c.end())) {
      next = c;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SnmpAgent::open() {
  in_addr trapHost{};
  std::string host = Setting("snmp.trap-host", "");
  if (!host.empty()) inet_pton(AF_INET, host.c_str(), &trapHost);
  WORD port = static_cast<WORD>(std::atoi(Setting("snmp.trap-port", "162").c_str()));
  agent_ = vk::SNMP_OPENAGT(0, 0, trapHost.s_addr, port, 0);
  if (!agent_) return false;
  started_ = win16::GetTickCount();
  trap(kColdStart);
  return true;
}

void SnmpAgent::close() {
  if (agent_) vk::SNMP_CLOSEAGT(agent_);
  agent_ = 0;
}

void SnmpAgent::serve() {
  if (!agent_) return;
  while (WORD msg = vk::SNMP_GETREQUEST(agent_)) {
    answer(msg);
    vk::SNMP_DESTROYMSG(msg);
  }
}

void SnmpAgent::answer(WORD msg) {
  char community[256] = {};
  vk::SNMP_GETCOMMUNITY(msg, community);
  WORD version = 0, pdu = 0;
  vk::SNMP_GETVERSION(msg, &version);
  vk::SNMP_GETPDUREQUEST(msg, &pdu);
  // Only SNMPv1, and only the configured community.
  if (version != 0) return;
  if (community != Setting("snmp.community", "public")) {
    trap(kAuthenticationFailure);
    return;
  }
  DWORD up = (win16::GetTickCount() - started_) / 10;
  // First every binding is looked up; only a request that can be answered
  // whole has its bindings replaced (SNMPv1 sends the request back on an
  // error).
  int count = vk::SNMP_COUNTVB(msg);
  std::vector<std::vector<DWORD>> names(count);
  std::vector<SnmpValue> values(count);
  WORD status = kNoError;
  int failed = -1;
  vk::SNMP_REWINDVB(msg);
  for (int i = 0; i < count; ++i) {
    SnmpOid oid{};
    SnmpValue ignored{};
    vk::SNMP_GETVB(msg, &oid, &ignored);
    names[i] = Ids(oid);
    bool ok;
    if (pdu == newt::kGetRequest) {
      ok = SystemValue(names[i], up, values[i]);
    } else if (pdu == newt::kGetNextRequest) {
      ok = NextSystemOid(names[i], names[i]) && SystemValue(names[i], up, values[i]);
    } else {
      ok = false;
    }
    if (!ok) {
      status = pdu == newt::kSetRequest && SystemValue(names[i], up, values[i]) ? kReadOnly : kNoSuchName;
      failed = i;
      break;
    }
    vk::SNMP_NEXTVB(msg);
  }
  vk::SNMP_REWINDVB(msg);
  if (failed >= 0) {
    for (int i = 0; i < failed; ++i) vk::SNMP_NEXTVB(msg);
    vk::SNMP_SETERRSTATUS(msg, status);
  } else {
    for (int i = 0; i < count; ++i) {
      SnmpOid oid = MakeOid(names[i]);
      vk::SNMP_SETVB(msg, &oid, &values[i]);
      vk::SNMP_NEXTVB(msg);
    }
  }
  vk::SNMP_SETPDUREQUEST(msg, newt::kGetResponse);
  vk::SNMP_PUTREPLY(msg);
}

void SnmpAgent::trap(WORD generic) {
  if (Setting("snmp.trap-host", "").empty()) return;
  WORD m = vk::SNMP_CREATEMSG();
  if (!m) return;
  vk::SNMP_SETVERSION(m, 0);
  vk::SNMP_SETCOMMUNITY(m, Setting("snmp.community", "public").c_str());
  vk::SNMP_SETPDUREQUEST(m, newt::kTrap);
  SnmpOid enterprise = MakeOid(kProduct);
  vk::SNMP_SETENTERPRISE(m, &enterprise);
  vk::SNMP_SETAGENTADDR(m, htonl(INADDR_LOOPBACK));
  vk::SNMP_SETGENERICTRAP(m, generic);
  vk::SNMP_SETTIMESTAMP(m, (win16::GetTickCount() - started_) / 10);
  vk::SNMP_PUTTRAP(m);
  vk::SNMP_DESTROYMSG(m);
}

}  // namespace pcv::xktr
