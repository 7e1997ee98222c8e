// SNMP.DLL: the agent's UDP socket in the PC's poll loop, and its messages.
#include "platform/newt/snmp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/newt/snmp_ber.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"

namespace pcv::newt {

namespace {

constexpr size_t kMaxQueued = 64;

struct Record {
  Message m;
  size_t cursor = 0;
  sockaddr_in source{};
  DWORD agent = 0;
};

struct Agent {
  int fd = -1;
  int watch = -1;
  HWND window = 0;
  UINT message = 0;
  sockaddr_in trapTo{};
  std::deque<Record> queue;
};

struct SnmpData {
  std::map<DWORD, Agent> agents;
  DWORD nextAgent = 1;
  DWORD lastAgent = 0;
  std::map<WORD, Record> messages;
  WORD nextMessage = 1;
  ~SnmpData() {
    Pc* pc = Pc::currentOrNull();
    for (auto& [h, a] : agents) {
      if (pc && a.watch >= 0) pc->scheduler().unwatchFd(a.watch);
      if (a.fd >= 0) ::close(a.fd);
    }
  }
};

const ModuleDef& Def();
SnmpData& D() { return DllData<SnmpData>(Def()); }

Record* Find(WORD msg) {
  auto it = D().messages.find(msg);
  return it == D().messages.end() ? nullptr : &it->second;
}

WORD Keep(Record r) {
  SnmpData& d = D();
  WORD h = d.nextMessage;
  for (int tries = 0; d.messages.count(h) || h == 0; ++tries) {
    if (tries > 0xFFFF) return 0;
    ++h;
  }
  d.nextMessage = static_cast<WORD>(h + 1);
  d.messages[h] = std::move(r);
  return h;
}

std::string Setting(const char* key, const char* fallback) {
  auto& m = Pc::current().config().settings;
  auto it = m.find(key);
  return it == m.end() ? fallback : it->second;
}

// Reads every datagram that waits; well-formed ones are queued (at most
// kMaxQueued), and the agent's window hears of them once.
void Arrived(DWORD handle) {
  SnmpData& d = D();
  auto it = d.agents.find(handle);
  if (it == d.agents.end()) return;
  Agent& a = it->second;
  bool any = false;
  for (;;) {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(a.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    Record r;
    if (!Decode(buf, static_cast<size_t>(n), r.m) || r.m.pdu == kGetResponse || r.m.pdu == kTrap) continue;
    if (a.queue.size() >= kMaxQueued) continue;
    r.source = from;
    r.agent = handle;
    a.queue.push_back(std::move(r));
    any = true;
  }
  if (any) PostMessage(a.window, a.message, 0, static_cast<LPARAM>(handle));
}

// The records are packed: their numbers are copied, never referenced.
Oid ToOid(const SnmpOid& o) {
  Oid oid(std::min<size_t>(o.length, sizeof o.ids / sizeof(DWORD)));
  if (!oid.empty()) std::memcpy(oid.data(), o.ids, oid.size() * sizeof(DWORD));
  return oid;
}

void FromOid(const Oid& oid, SnmpOid& out) {
  out = SnmpOid{};
  out.length = static_cast<WORD>(std::min(oid.size(), sizeof out.ids / sizeof(DWORD)));
  if (out.length) std::memcpy(out.ids, oid.data(), out.length * sizeof(DWORD));
}

bool Send(int fd, const Message& m, const sockaddr_in& to) {
  std::vector<uint8_t> bytes = Encode(m);
  return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

// SNMP.1
DWORD SNMP_openagt(HWND window, UINT message, DWORD trapAddress, WORD trapPort, WORD) {
  SnmpData& d = D();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(std::atoi(Setting("snmp.port", "161").c_str())));
  if (inet_pton(AF_INET, Setting("snmp.address", "0.0.0.0").c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    ::close(fd);
    return 0;
  }
  DWORD h = d.nextAgent++;
  Agent& ag = d.agents[h];
  ag.fd = fd;
  ag.window = window;
  ag.message = message;
  ag.trapTo.sin_family = AF_INET;
  ag.trapTo.sin_addr.s_addr = trapAddress;
  ag.trapTo.sin_port = htons(trapPort ? trapPort : 162);
  ag.watch = Pc::current().scheduler().watchFd(fd, POLLIN, [h](short) { Arrived(h); });
  d.lastAgent = h;
  return h;
}

// SNMP.2
INT SNMP_closeagt(DWORD agent) {
  SnmpData& d = D();
  auto it = d.agents.find(agent);
  if (it == d.agents.end()) return 0;
  if (it->second.watch >= 0) Pc::current().scheduler().unwatchFd(it->second.watch);
  ::close(it->second.fd);
  d.agents.erase(it);
  if (d.lastAgent == agent) d.lastAgent = d.agents.empty() ? 0 : d.agents.rbegin()->first;
  return 1;
}

// SNMP.3
WORD SNMP_getrequest(DWORD agent) {
  auto it = D().agents.find(agent);
  if (it == D().agents.end() || it->second.queue.empty()) return 0;
  Record r = std::move(it->second.queue.front());
  it->second.queue.pop_front();
  return Keep(std::move(r));
}

// SNMP.4
WORD SNMP_createmsg() { return Keep(Record{}); }

// SNMP.5
INT SNMP_destroymsg(WORD msg) { return D().messages.erase(msg) ? 1 : 0; }

// SNMP.6
INT SNMP_getcommunity(WORD msg, char* buffer) {
  Record* r = Find(msg);
  if (!r || !buffer) return 0;
  size_t n = std::min<size_t>(r->m.community.size(), 255);
  std::memcpy(buffer, r->m.community.data(), n);
  buffer[n] = 0;
  return static_cast<INT>(n);
}

// SNMP.7
INT SNMP_setcommunity(WORD msg, const char* community) {
  Record* r = Find(msg);
  if (!r || !community) return 0;
  r->m.community.assign(community, strnlen(community, 255));
  return 1;
}

// SNMP.8
INT SNMP_getversion(WORD msg, WORD* version) {
  Record* r = Find(msg);
  if (!r || !version) return 0;
  *version = static_cast<WORD>(r->m.version);
  return 1;
}

// SNMP.9
INT SNMP_setversion(WORD msg, WORD version) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.version = version;
  return 1;
}

// SNMP.10
INT SNMP_getpdurequest(WORD msg, WORD* type) {
  Record* r = Find(msg);
  if (!r || !type) return 0;
  *type = r->m.pdu;
  return 1;
}

// SNMP.11
INT SNMP_setpdurequest(WORD msg, WORD type) {
  Record* r = Find(msg);
  if (!r || type < kGetRequest || type > kTrap) return 0;
  r->m.pdu = static_cast<uint8_t>(type);
  return 1;
}

// SNMP.12
INT SNMP_setrequestid(WORD msg, DWORD id) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.requestId = static_cast<LONG>(id);
  return 1;
}

// SNMP.13
INT SNMP_seterrstatus(WORD msg, WORD status) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.errorStatus = status;
  r->m.errorIndex = status ? static_cast<int64_t>(r->cursor + 1) : 0;
  return 1;
}

// SNMP.14
INT SNMP_countvb(WORD msg) {
  Record* r = Find(msg);
  return r ? static_cast<INT>(r->m.varBinds.size()) : 0;
}

// SNMP.15
INT SNMP_rewindvb(WORD msg) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->cursor = 0;
  return 1;
}

// SNMP.16
INT SNMP_nextvb(WORD msg) {
  Record* r = Find(msg);
  if (!r || r->cursor >= r->m.varBinds.size()) return 0;
  ++r->cursor;
  return r->cursor < r->m.varBinds.size() ? 1 : 0;
}

// SNMP.17
INT SNMP_getvb(WORD msg, SnmpOid* oid, SnmpValue* value) {
  Record* r = Find(msg);
  if (!r || r->cursor >= r->m.varBinds.size()) return 0;
  const VarBind& b = r->m.varBinds[r->cursor];
  if (oid) FromOid(b.name, *oid);
  if (value) {
    *value = SnmpValue{};
    value->type = b.value.type;
    value->number = static_cast<LONG>(b.value.number);
    value->length = static_cast<WORD>(std::min(b.value.octets.size(), sizeof value->bytes));
    std::memcpy(value->bytes, b.value.octets.data(), value->length);
    FromOid(b.value.oid, value->oid);
  }
  return 1;
}

// SNMP.18
INT SNMP_setvb(WORD msg, const SnmpOid* oid, const SnmpValue* value) {
  Record* r = Find(msg);
  if (!r || !oid || !value) return 0;
  VarBind b;
  b.name = ToOid(*oid);
  b.value.type = static_cast<uint8_t>(value->type);
  b.value.number = value->type == kInteger ? int64_t(value->number) : int64_t(DWORD(value->number));
  b.value.octets.assign(reinterpret_cast<const char*>(value->bytes),
                        std::min<size_t>(value->length, sizeof value->bytes));
  b.value.oid = ToOid(value->oid);
  if (r->cursor < r->m.varBinds.size()) {
    r->m.varBinds[r->cursor] = std::move(b);
  } else {
    if (r->m.varBinds.size() >= kMaxVarBinds) return 0;
    r->m.varBinds.push_back(std::move(b));
    r->cursor = r->m.varBinds.size();
  }
  return 1;
}

// SNMP.19
INT SNMP_getsourceaddr(WORD msg, winsock::SOCKADDR_IN* address) {
  Record* r = Find(msg);
  if (!r || !address) return 0;
  *address = winsock::SOCKADDR_IN{};
  address->sin_family = winsock::WS_AF_INET;
  address->sin_port = r->source.sin_port;
  address->sin_addr = r->source.sin_addr.s_addr;
  return 1;
}

// SNMP.20
INT SNMP_putreply(WORD msg) {
  Record* r = Find(msg);
  if (!r) return 0;
  auto it = D().agents.find(r->agent);
  if (it == D().agents.end()) return 0;
  return Send(it->second.fd, r->m, r->source) ? 1 : 0;
}

// SNMP.21
INT SNMP_puttrap(WORD msg) {
  Record* r = Find(msg);
  if (!r) return 0;
  auto it = D().agents.find(D().lastAgent);
  if (it == D().agents.end() || it->second.trapTo.sin_addr.s_addr == 0) return 0;
  Message m = r->m;
  m.pdu = kTrap;
  return Send(it->second.fd, m, it->second.trapTo) ? 1 : 0;
}

// SNMP.22
INT TRAP_setagent_addr(WORD msg, DWORD address) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.agentAddress = address;
  return 1;
}

// SNMP.23
INT TRAP_setenterprise(WORD msg, const SnmpOid* oid) {
  Record* r = Find(msg);
  if (!r || !oid) return 0;
  r->m.enterprise = ToOid(*oid);
  return 1;
}

// SNMP.24
INT TRAP_setgeneric_trap(WORD msg, DWORD trap) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.genericTrap = LOWORD(trap);
  r->m.specificTrap = HIWORD(trap);
  return 1;
}

// SNMP.25
INT TRAP_settime_stamp(WORD msg, DWORD ticks) {
  Record* r = Find(msg);
  if (!r) return 0;
  r->m.timeStamp = ticks;
  return 1;
}

namespace {

#define SNMP_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}
const ModuleDef kSnmp{
    .name = "SNMP",
    .fileName = "SNMP.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            SNMP_ROW(1, SNMP_openagt), SNMP_ROW(2, SNMP_closeagt), SNMP_ROW(3, SNMP_getrequest),
            SNMP_ROW(4, SNMP_createmsg), SNMP_ROW(5, SNMP_destroymsg),
            SNMP_ROW(6, SNMP_getcommunity), SNMP_ROW(7, SNMP_setcommunity),
            SNMP_ROW(8, SNMP_getversion), SNMP_ROW(9, SNMP_setversion),
            SNMP_ROW(10, SNMP_getpdurequest), SNMP_ROW(11, SNMP_setpdurequest),
            SNMP_ROW(12, SNMP_setrequestid), SNMP_ROW(13, SNMP_seterrstatus),
            SNMP_ROW(14, SNMP_countvb), SNMP_ROW(15, SNMP_rewindvb), SNMP_ROW(16, SNMP_nextvb),
            SNMP_ROW(17, SNMP_getvb), SNMP_ROW(18, SNMP_setvb), SNMP_ROW(19, SNMP_getsourceaddr),
            SNMP_ROW(20, SNMP_putreply), SNMP_ROW(21, SNMP_puttrap),
            SNMP_ROW(22, TRAP_setagent_addr), SNMP_ROW(23, TRAP_setenterprise),
            SNMP_ROW(24, TRAP_setgeneric_trap), SNMP_ROW(25, TRAP_settime_stamp),
        },
};
ModuleRegistration reg(kSnmp);
const ModuleDef& Def() { return kSnmp; }

}  // namespace

const ModuleDef& SnmpModule() { return kSnmp; }

}  // namespace pcv::newt
