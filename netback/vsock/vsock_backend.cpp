// The vendor-socket request handlers (see vsock_backend.h).
#include "netback/vsock/vsock_backend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"

namespace pcv::net::vsock {

namespace {

enum Listener { L_X11, L_RSHD, L_UDPONE };
constexpr int kConnectTries = 21;
constexpr int kBindTries = 10;
constexpr WORD kMaxWrite = 1024;

State& St(NetCall& c) { return c.state<State>(); }
const BackEnd& B(NetCall& c) { return *St(c).build->backEnd; }

bool Bound(NetCall& c) {
  State& s = St(c);
  if (!s.bound && s.build->bind) s.bound = s.build->bind(s.ops);
  return s.bound;
}

INT AllocSlot(State& s, INT handle) {
  for (INT i = 0; i < 32; ++i) {
    if (s.slots[i] < 0) {
      s.slots[i] = handle;
      return i;
    }
  }
  return -1;
}

INT HandleOf(NetCall& c) {
  WORD n = c.rec().slot;
  return n < 32 ? St(c).slots[n] : -1;
}

// The slot's vendor socket and `len` bytes of the buffer at byte 102; false
// with the request failed (9 no such slot, 14 a bad buffer).
bool Target(NetCall& c, INT& h, uint32_t len, char*& b) {
  h = HandleOf(c);
  if (h < 0) {
    c.failQuietly(9);
    return false;
  }
  b = reinterpret_cast<char*>(c.buffer(std::max<uint32_t>(len, 1)));
  if (!b) c.failQuietly(14);
  return b != nullptr;
}

// NetAbortClose: linger {on, 0 seconds}, then close; the error cell keeps
// what it held.
void AbortClose(State& s, INT h) {
  INT saved = s.err;
  uint16_t off[2] = {1, 0};
  s.ops.setsockopt(h, static_cast<INT>(0xFFFF), 0x80, off, 4, &s.err);
  s.ops.close(h, &s.err);
  s.err = saved;
}

void NonBlocking(State& s, INT h) {
  INT one = 1;
  s.ops.ioctl(h, 1, &one, &s.err);
}

void Report(NetCall& c, const char* op) { c.reportFailure(B(c), op, static_cast<WORD>(St(c).err)); }

// The run-time library's generator (seeded from the BIOS tick count).
int Rand(State& s) {
  s.seed = s.seed * 214013u + 2531011u;
  return static_cast<int>((s.seed >> 16) & 0x7FFF);
}

// NetBindReserved: a local port 768-1023.
bool BindReserved(State& s, INT h) {
  s.seed = BiosTickWord();
  Rand(s);
  Rand(s);
  for (int i = 0; i < kBindTries; ++i) {
    uint8_t a[16] = {2, 0};
    WORD port = s.ops.htons(static_cast<WORD>(1023 - Rand(s) % 256));
    std::memcpy(a + 2, &port, 2);
    if (s.ops.bind(h, a, 16, &s.err) >= 0) return true;
  }
  return false;
}

}  // namespace

bool DottedAddress(const std::string& name, uint8_t out[4]) {
  int part = 0;
  int value = -1;
  for (char ch : name) {
    if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      // A part above 255 is no address (it must not wrap to another host).
      if (value > 255) return false;
    } else if (ch == '.' && value >= 0 && part < 3) {
      out[part++] = static_cast<uint8_t>(value);
      value = -1;
    } else {
      return false;
    }
  }
  if (part != 3 || value < 0) return false;
  out[3] = static_cast<uint8_t>(value);
  return true;
}

bool NetInitBackEnd(NetCall& c) {
  State& s = St(c);
  if (!Bound(c)) return false;
  INT h = s.ops.socket(2, 2, 0, &s.err);
  if (h < 0) return false;
  AbortClose(s, h);
  return true;
}

bool NetProbeStack(NetCall& c, WORD, WORD, WORD) { return NetInitBackEnd(c); }

bool Reportable(NetCall& c, WORD& error) {
  if (error == 125 || error == 117) {
    error = 35;
    return false;
  }
  switch (error) {
    case 35: case 116: case 32: case 102: case 119: case 24: return false;
    default: break;
  }
  WORD service = c.rec().service;
  return service != 6 && service != 8;
}

void NetListen(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  if (r.family != 2 || !Bound(c)) return c.succeed(-1);
  if (s.build->setsSelectServed) r.selectServed = 1;
  WORD port = 0;
  INT type = 2;
  int backlog = 0;
  int remember = -1;
  switch (r.service) {
    case SVC_X11: port = 6000; type = 1; backlog = 3; remember = L_X11; break;
    case SVC_RSHD: port = 514; type = 1; backlog = 1; remember = L_RSHD; break;
    case SVC_PORT: port = r.port; type = r.length == 2 ? 2 : 1; backlog = 1; break;
    case SVC_TFTP: port = 69; break;
    case SVC_UDP:
    case SVC_UDP9: break;
    case SVC_UDPONE: remember = L_UDPONE; break;
    default: return c.succeed(-1);
  }
  if (remember >= 0 && s.listeners[remember] >= 0) return c.succeed(-1);
  uint8_t a[16] = {2, 0};
  WORD np = s.ops.htons(port);
  std::memcpy(a + 2, &np, 2);
  DWORD any = s.ops.htonl(0);
  std::memcpy(a + 4, &any, 4);
  INT h = s.ops.socket(2, type, 0, &s.err);
  if (h < 0) return Report(c, "NetListen");
  if (s.ops.bind(h, a, 16, &s.err) < 0 || (NonBlocking(s, h), false) ||
      (type == 1 && s.ops.listen(h, static_cast<INT>(backlog), &s.err) < 0)) {
    AbortClose(s, h);
    return Report(c, "NetListen");
  }
  INT slot = AllocSlot(s, h);
  if (slot < 0) {
    AbortClose(s, h);
    s.err = 24;
    return Report(c, "NetListen");
  }
  if (remember >= 0) s.listeners[remember] = slot;
  c.succeed(slot);
}

void NetAccept(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  INT h = HandleOf(c);
  if (h < 0) return c.failQuietly(9);
  INT len = 16;
  uint8_t peer[16] = {};
  INT n = s.ops.accept(h, peer, &len, &s.err);
  r.length = 16;
  if (n < 0) return Report(c, "NetAccept");
  std::memcpy(r.address, peer, 16);
  std::memcpy(r.addressBlock, peer, 16);
  NonBlocking(s, n);
  INT slot = AllocSlot(s, n);
  if (slot < 0) AbortClose(s, n);
  c.succeed(slot);
}

void NetConnect(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  if (r.family != 2 || !Bound(c)) return c.succeed(-1);
  INT h = s.ops.socket(2, 1, 0, &s.err);
  if (h < 0) return Report(c, "NetConnect");
  bool reserved = false;
  bool linger = false;
  switch (r.service) {
    case SVC_RSH: r.port = 514; linger = reserved = true; break;
    case SVC_REXEC: r.port = 512; linger = reserved = true; break;
    case SVC_PORT: reserved = true; break;
    case SVC_TELNET: r.port = 23; break;
    case SVC_PORTDIRECT: break;
    default:
      AbortClose(s, h);
      return c.failQuietly(244);
  }
  if (linger) {
    uint16_t off[2] = {1, 0};
    s.ops.setsockopt(h, static_cast<INT>(0xFFFF), 0x80, off, 4, &s.err);
  }
  WORD np = s.ops.htons(r.port);
  std::memcpy(r.address + 2, &np, 2);
  if (reserved && !BindReserved(s, h)) {
    AbortClose(s, h);
    return Report(c, "NetConnect bind");
  }
  r.length = 16;
  uint8_t to[16];
  std::memcpy(to, r.address, 16);
  for (int i = 0; i < kConnectTries; ++i) {
    if (s.ops.connect(h, to, 16, &s.err) >= 0) {
      NonBlocking(s, h);
      INT slot = AllocSlot(s, h);
      if (slot < 0) AbortClose(s, h);
      return c.succeed(slot);
    }
  }
  AbortClose(s, h);
  Report(c, "connect");
}

void NetSocketNumber(NetCall& c) { c.succeed(static_cast<INT>(c.rec().slot)); }

void NetRead(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  INT h;
  char* b;
  if (!Target(c, h, r.readLength, b)) return;
  INT n = s.ops.recv(h, b, static_cast<INT>(r.readLength), s.build->dll ? static_cast<INT>(r.flags) : 0, &s.err);
  if (n < 0) return Report(c, "NetRead");
  c.succeed(n);
}

void NetWrite(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  WORD len = std::min<WORD>(r.writeLength, kMaxWrite);
  INT h;
  char* b;
  if (!Target(c, h, len, b)) return;
  INT n = s.ops.send(h, b, static_cast<INT>(len), s.build->dll ? static_cast<INT>(r.flags) : 0, &s.err);
  if (n < 0) return Report(c, "NetWrite");
  if (n == 0) return c.failQuietly(35);
  c.succeed(n);
}

void NetSelect(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  DWORD rm = r.readMask, wm = r.writeMask;
  WORD rd[16] = {}, wr[16] = {}, ex[16] = {};
  INT width = 0;
  for (int i = 0; i < 32; ++i) {
    if (!((rm | wm) & (1u << i)) || s.slots[i] < 0) continue;
    int v = s.slots[i] & 0xFF;
    if (rm & (1u << i)) rd[v / 16] |= static_cast<WORD>(1u << (v % 16));
    if (wm & (1u << i)) wr[v / 16] |= static_cast<WORD>(1u << (v % 16));
    width = std::max<INT>(width, static_cast<INT>(v + 1));
  }
  vendor::WsTimeval zero{0, 0};
  if (s.ops.select(width, rd, wr, ex, &zero, &s.err) < 0) {
    Report(c, "NetSelect");
    // Every asked slot counts as ready: its next call reports the error.
    return c.succeed((rm | wm) ? 1 : 0);
  }
  DWORD ro = 0, wo = 0;
  INT count = 0;
  for (int i = 0; i < 32; ++i) {
    if (s.slots[i] < 0) continue;
    int v = s.slots[i] & 0xFF;
    if ((rm & (1u << i)) && (rd[v / 16] >> (v % 16) & 1)) {
      ro |= 1u << i;
      ++count;
    }
    if ((wm & (1u << i)) && (wr[v / 16] >> (v % 16) & 1)) {
      wo |= 1u << i;
      ++count;
    }
  }
  r.readMask = ro;
  r.writeMask = wo;
  c.succeed(count);
}

void NetRecvfrom(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  INT h;
  char* b;
  if (!Target(c, h, r.readLength, b)) return;
  INT len = 16;
  uint8_t from[16] = {};
  INT n = s.ops.recvfrom(h, b, static_cast<INT>(r.readLength), 0, from, &len, &s.err);
  r.length = static_cast<WORD>(len);
  if (n < 0) return Report(c, "NetRecvfrom");
  std::memcpy(r.address, from, 16);
  std::memcpy(r.addressBlock, from, 16);
  c.succeed(n);
}

void NetSendto(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  INT h;
  char* b;
  if (!Target(c, h, r.writeLength, b)) return;
  r.length = 16;
  uint8_t to[16];
  std::memcpy(to, r.address, 16);
  INT n = s.ops.sendto(h, b, static_cast<INT>(r.writeLength), 0, to, 16, &s.err);
  if (n < 0) return Report(c, "NetSendto");
  c.succeed(n);
}

void NetClose(NetCall& c) {
  State& s = St(c);
  WORD n = c.rec().slot;
  if (n >= 32 || s.slots[n] < 0) {
    c.rec().error = 0;
    return c.succeed(0);
  }
  INT h = s.slots[n];
  s.slots[n] = -1;
  for (INT& l : s.listeners) {
    if (l == static_cast<INT>(n)) l = -1;
  }
  // An ordinary close: what is queued still reaches the peer.
  INT r = s.ops.close(h, &s.err);
  c.rec().error = static_cast<WORD>(r < 0 ? s.err : 0);
  c.succeed(r);
}

void NetGetHostByName(NetCall& c) {
  NetConfigTable& r = c.rec();
  State& s = St(c);
  if (!Bound(c)) return c.succeed(0);
  std::string name = c.text(r.hostName, 128);
  FARPTR entry = 0;
  if (name.empty()) {
    char local[128] = {};
    if (s.ops.gethostname(local, sizeof local, &s.err) < 0) {
      c.errorText("Cannot get local host name.\n", 0);
      return c.succeed(0);
    }
    entry = s.ops.gethostbyname(local, s.hostWork);
  } else {
    uint8_t a[4];
    entry = DottedAddress(name, a) ? s.ops.gethostbyaddr(a, 4, 2, s.hostWork)
                                   : s.ops.gethostbyname(name.c_str(), s.hostWork);
  }
  r.error = static_cast<WORD>(s.err);
  if (!entry) return c.succeed(0);
  // The vendor's entry: far name, aliases, type, length, far address list.
  auto* e = static_cast<const uint8_t*>(win16::HostPtrOf(entry, 16));
  if (!e) return c.succeed(0);
  FARPTR list, namePtr;
  std::memcpy(&namePtr, e, 4);
  std::memcpy(&list, e + 12, 4);
  FARPTR first = 0;
  if (const void* l = win16::HostPtrOf(list, 4)) std::memcpy(&first, l, 4);
  const void* addr = first ? win16::HostPtrOf(first, 4) : nullptr;
  std::string hostName;
  for (int i = 0; i < 100; ++i) {
    auto* ch = static_cast<const char*>(win16::HostPtrOf(namePtr + i, 1));
    if (!ch || !*ch) break;
    hostName += *ch;
  }
  if (!addr) return c.succeed(0);
  if (r.hostRecordLevel > 1) {
    uint8_t* out = c.buffer(static_cast<uint32_t>(20 + hostName.size() + 1));
    if (!out) return c.failQuietly(14);
    NetHostRecord hr{};
    hr.name = r.buffer + 20;
    hr.addressType = 2;
    hr.addressLength = 4;
    hr.addressList = r.buffer + 16;
    std::memcpy(out, &hr, 16);
    std::memcpy(out + 16, addr, 4);
    std::memcpy(out + 20, hostName.c_str(), hostName.size() + 1);
  }
  c.succeed(1);
}

void NetCloseAll(NetCall& c) {
  State& s = St(c);
  for (INT& h : s.slots) {
    if (h >= 0) AbortClose(s, h);
    h = -1;
  }
  for (INT& l : s.listeners) l = -1;
  c.succeed(0);
}

void NetNoAction(NetCall&) {}

}  // namespace pcv::net::vsock
