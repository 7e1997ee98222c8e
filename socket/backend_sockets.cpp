// Module sockets: each call becomes requests on the back end's record, with
// the busy mark held from the arguments to the last copy of the results.
#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/backend_state.h"

namespace pcv::vostsock {

using namespace net;

namespace {

constexpr INT kDecnetAddressLength = 27;
constexpr WORD kXPort = 6000;

INT FailBackEnd() { return fail(static_cast<INT>(1000 + Ch().error)); }

ModulePart& Part(int s) { return Ch().parts[s]; }
bool ValidSlot(INT slot) { return slot >= 0 && slot < kSlots; }

WORD NetPort(const void* address) {
  const auto* a = static_cast<const BYTE*>(address);
  return static_cast<WORD>((a[2] << 8) | a[3]);
}

// The 27-byte DECnet address: family 12, object number at 3, the object
// block at 6, the node address at 25.
void DecnetForm(BYTE out[kDecnetAddressLength], BYTE object, const BYTE block[14], WORD node) {
  std::memset(out, 0, kDecnetAddressLength);
  out[0] = VKAF_DECNET;
  out[3] = object;
  std::memcpy(out + 6, block, 14);
  out[25] = static_cast<BYTE>(node);
  out[26] = static_cast<BYTE>(node >> 8);
}

// Copies at most the caller's length and stores the length copied.
void CopyOut(void* address, INT* length, const void* from, INT have) {
  if (!address || !length) return;
  INT n = std::clamp<INT>(*length, 0, have);
  std::memcpy(address, from, static_cast<size_t>(n));
  *length = n;
}

// Storing an address in the record.
void StoreAddress(NetConfigTable* rec, const void* address, INT length) {
  const auto* a = static_cast<const BYTE*>(address);
  WORD family = length >= 2 ? static_cast<WORD>(a[0] | (a[1] << 8)) : 0;
  Channel& ch = Ch();
  if (family == VKAF_DECNET && length >= kDecnetAddressLength) {
    rec->address[0] = VKAF_DECNET;
    rec->address[1] = 0;
    rec->addressBlock[0] = VKAF_DECNET;
    rec->addressBlock[1] = 0;
    std::memset(rec->address + 4, 0, 4);
    rec->address[4] = a[25];
    rec->address[5] = a[26];
    std::memcpy(rec->addressBlock + 2, a + 6, 14);
    rec->address[2] = a[3];
    rec->address[3] = 0;
    return;
  }
  if (family == 14) {
    INT n = std::min<INT>(length, static_cast<INT>(std::min<WORD>(ch.bufferSize, 0x7FFF)));
    if (void* b = win16::HostPtrOf(ch.buffer, static_cast<DWORD>(n))) std::memcpy(b, a, static_cast<size_t>(n));
  } else if (family == VKAF_INET) {
    std::memcpy(rec->address, a, static_cast<size_t>(std::clamp<INT>(length, 0, 16)));
  } else {
    rec->address[0] = static_cast<BYTE>(family);
    rec->address[1] = static_cast<BYTE>(family >> 8);
  }
  rec->length = static_cast<WORD>(length);
  std::memcpy(rec->addressBlock, a, static_cast<size_t>(std::clamp<INT>(length, 0, 20)));
}

// Reading an address back into the caller's, at most its length.
void ReadAddressBack(NetConfigTable* rec, WORD family, void* address, INT* length) {
  if (!address || !length) return;
  Channel& ch = Ch();
  if (family == VKAF_DECNET) {
    BYTE d[kDecnetAddressLength];
    DecnetForm(d, rec->address[2], rec->addressBlock + 2, static_cast<WORD>(rec->address[4] | (rec->address[5] << 8)));
    CopyOut(address, length, d, kDecnetAddressLength);
  } else if (family == 14) {
    if (const void* b = win16::HostPtrOf(ch.buffer, std::min<WORD>(ch.bufferSize, 0x7FFF))) {
      CopyOut(address, length, b, std::min<INT>(static_cast<INT>(rec->length), 0x7FFF));
    }
  } else if (family == VKAF_INET) {
    CopyOut(address, length, rec->address, std::min<INT>(static_cast<INT>(rec->length), 16));
  } else {
    CopyOut(address, length, rec->addressBlock, std::min<INT>(static_cast<INT>(rec->length), 20));
  }
}

// The listen request for a socket; the new slot or -1.
INT ListenSlot(int s, WORD port, WORD type) {
  SocketEntry& e = S().sockets[s];
  ModulePart& p = Part(s);
  NetConfigTable* rec = Ch().rec();
  if (!rec) {
    Ch().error = 201;
    return -1;
  }
  if (e.family == VKAF_INET) {
    if (port == kXPort) {
      rec->service = SVC_X11;
    } else {
      rec->service = SVC_PORT;
      rec->port = port;
      rec->length = type;
    }
  } else if (e.family == VKAF_DECNET) {
    rec->service = SVC_PORT;
    rec->port = port;
    rec->length = type;
    std::memcpy(rec->address + 2, p.object, 14);
  } else {
    rec->service = SVC_X11;
  }
  rec->family = e.family;
  INT r = request(NET_LISTEN);
  if (ValidSlot(r)) {
    SlotInfo& si = Ch().slots[r];
    si = SlotInfo{};
    si.inUse = true;
    si.listening = type == VKSOCK_STREAM;
    si.datagram = type != VKSOCK_STREAM;
  }
  return r;
}

void CloseSlot(INT slot) {
  if (!ValidSlot(slot)) return;
  Channel& ch = Ch();
  SlotInfo& si = ch.slots[slot];
  if (si.listening && ValidSlot(si.ahead)) CloseSlot(si.ahead);
  si = SlotInfo{};
  if (NetConfigTable* rec = ch.rec()) {
    rec->slot = static_cast<WORD>(slot);
    rec->closeArgument = 0;
    request(NET_CLOSE);
  }
}

// A far pointer to the caller's data for the back end (a DLL), or 0 when
// the data is not in PC memory and must go through the transfer buffer.
FARPTR CallerFar(const void* p, WORD length) {
  if (Ch().mode != 1 || !p) return 0;
  FARPTR f = win16::FarPtrOf(p);
  return f && win16::HostPtrOf(f, std::max<WORD>(length, 1)) ? f : 0;
}

// Would-block waits: a select on this socket alone, with no time-out.
INT WaitReady(int s, bool forWrite) {
  SocketSet one;
  one.add(s);
  INT r = forWrite ? VKSELECT(static_cast<INT>(s + 1), nullptr, &one, nullptr, nullptr)
                   : VKSELECT(static_cast<INT>(s + 1), &one, nullptr, nullptr, nullptr);
  return r < 0 ? -1 : 0;
}

// Runs `once` until it no longer would block: a result, or -1 with the
// error stored (10035 for a non-blocking socket).
template <class F>
INT Blocking(int s, bool forWrite, F once) {
  for (;;) {
    bool wouldBlock = false;
    INT r;
    {
      BusyMark busy;
      Ch().error = 0;
      r = once(wouldBlock);
    }
    if (r >= 0 || !wouldBlock) return r;
    if (S().sockets[s].nonBlocking) return fail(WSAEWOULDBLOCK);
    if (WaitReady(s, forWrite) < 0) return -1;
  }
}

// How much of a caller's length one request may move.
WORD Capped(INT length) {
  return static_cast<WORD>(std::min<INT>(std::max<INT>(length, 0), static_cast<INT>(std::min<WORD>(Ch().bufferSize, 0x7FFF))));
}

// The end of a request: its result, or -1 with would-block noted or the
// back end's error stored.
INT Finish(INT r, bool& wouldBlock) {
  if (r >= 0) return r;
  if (Ch().error == NETE_WOULDBLOCK) {
    wouldBlock = true;
    return -1;
  }
  return FailBackEnd();
}

// A read or receive-from request for `want` bytes: a DLL reads straight
// into a caller's buffer that lies in PC memory, anything else comes
// through the transfer buffer.
INT DataIn(WORD code, INT slot, LPSTR buffer, WORD want, INT flags) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  rec->slot = static_cast<WORD>(slot);
  rec->readLength = want;
  rec->flags = static_cast<WORD>(flags);
  FARPTR direct = CallerFar(buffer, want);
  if (direct) rec->buffer = direct;
  INT r = request(code);
  rec->buffer = ch.buffer;
  if (r > 0 && r <= static_cast<INT>(want) && !direct) {
    if (const void* b = win16::HostPtrOf(ch.buffer, static_cast<DWORD>(r))) std::memcpy(buffer, b, static_cast<size_t>(r));
  }
  return r;
}

// A write or send-to request of `n` bytes, the same way round.
INT DataOut(WORD code, INT slot, LPCSTR data, WORD n, INT flags) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  rec->slot = static_cast<WORD>(slot);
  rec->writeLength = n;
  rec->flags = static_cast<WORD>(flags);
  FARPTR direct = CallerFar(data, n);
  if (direct) {
    rec->buffer = direct;
  } else if (void* b = win16::HostPtrOf(ch.buffer, std::max<WORD>(n, 1))) {
    std::memcpy(b, data, n);
  }
  INT r = request(code);
  rec->buffer = ch.buffer;
  return r;
}

INT AcceptOnce(int s, void* address, INT* length, bool& wouldBlock) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  SocketEntry& e = S().sockets[s];
  ModulePart& p = Part(s);
  if (!rec) return fail(VKE_NOREQUEST);
  if (!ValidSlot(p.slot)) return fail(VKE_STATE);
  SlotInfo& si = ch.slots[p.slot];
  INT a;
  BYTE peer[16] = {};
  if (si.readable && ValidSlot(si.ahead)) {
    a = si.ahead;
    std::memcpy(peer, si.aheadAddress, 16);
    si.ahead = -1;
    si.readable = false;
  } else {
    rec->slot = static_cast<WORD>(p.slot);
    rec->length = static_cast<WORD>(length ? std::clamp<INT>(*length, 0, 16) : 16);
    rec->address[0] = rec->address[1] = 0;
    a = request(NET_ACCEPT);
    if (a < 0) return Finish(a, wouldBlock);
    if (ValidSlot(a)) {
      ch.slots[a] = SlotInfo{};
      ch.slots[a].inUse = true;
    }
    std::memcpy(peer, rec->address, 16);
  }
  // The listening slot after the accept: some back ends move it.
  rec->slot = static_cast<WORD>(p.slot);
  rec->service = p.port == kXPort ? SVC_X11 : SVC_PORT;
  rec->port = p.port;
  rec->length = 1;
  INT l = request(NET_SOCKETNUMBER);
  if (l < 0) {
    INT err = static_cast<INT>(1000 + ch.error);
    CloseSlot(a);
    CloseSlot(p.slot);
    p.slot = ListenSlot(s, p.port, e.type);
    if (p.slot < 0) p.slot = -1;
    return fail(err);
  }
  if (l != p.slot && ValidSlot(l)) {
    ch.slots[l] = ch.slots[p.slot];
    ch.slots[l].inUse = true;
    ch.slots[p.slot] = SlotInfo{};
    if (ValidSlot(a) && a == p.slot) ch.slots[a].inUse = true;
  }
  p.slot = l;
  int n = allocSocket(static_cast<INT>(e.family));
  if (n < 0) {
    CloseSlot(a);
    return fail(VKE_SOCKTABLEFULL);
  }
  attachSocket(n, KIND_MODULE, STATE_CONNECTED, S().sockets[s].type);
  ModulePart& np = Part(n);
  np = ModulePart{};
  np.slot = a;
  np.protocol = p.protocol;
  std::memcpy(np.peer, peer, 16);
  if (address && length) {
    if (e.family == VKAF_DECNET) {
      BYTE d[kDecnetAddressLength];
      DecnetForm(d, peer[2], rec->addressBlock + 2, static_cast<WORD>(peer[4] | (peer[5] << 8)));
      // At most the caller's length, also for the 27-byte form.
      CopyOut(address, length, d, kDecnetAddressLength);
    } else {
      CopyOut(address, length, peer, 16);
    }
  }
  return static_cast<INT>(n);
}

INT ReadOnce(int s, LPSTR buffer, INT length, INT flags, bool& wouldBlock) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  ModulePart& p = Part(s);
  if (!rec) return fail(VKE_NOREQUEST);
  if (!ValidSlot(p.slot)) return fail(WSAENOTCONN);
  SlotInfo& si = ch.slots[p.slot];
  INT got = 0;
  if (!(flags & 1)) {
    si.readable = false;
    if (si.held && length > 0) {
      *buffer++ = static_cast<char>(si.heldByte);
      --length;
      si.held = false;
      got = 1;
      if (length == 0) return 1;
    }
  }
  INT r = DataIn(NET_READ, p.slot, buffer, Capped(length), flags);
  if (got) return r > 0 ? static_cast<INT>(r + 1) : 1;
  return Finish(r, wouldBlock);
}

INT WriteOnce(int s, LPCSTR buffer, INT length, INT flags, bool& wouldBlock) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  ModulePart& p = Part(s);
  if (!rec) return fail(VKE_NOREQUEST);
  if (!ValidSlot(p.slot)) return fail(WSAENOTCONN);
  INT total = 0;
  INT last = 0;
  while (total < length) {
    WORD chunk = Capped(static_cast<INT>(length - total));
    last = DataOut(NET_WRITE, p.slot, buffer + total, chunk, flags);
    if (last <= 0) break;
    total = static_cast<INT>(total + std::min<INT>(last, chunk));
  }
  if (total > 0) return total;
  return Finish(last, wouldBlock);
}

}  // namespace

const ModulePart& modulePart(int s) { return Part(s); }

INT moduleCreate(int s, INT family, INT type, INT protocol) {
  attachSocket(s, KIND_MODULE, STATE_CREATED, static_cast<WORD>(type));
  ModulePart& p = Part(s);
  p = ModulePart{};
  p.protocol = static_cast<WORD>(protocol);
  if (family == VKAF_INET && type == VKSOCK_DGRAM) {
    BusyMark busy;
    Ch().error = 0;
    INT r = ListenSlot(s, 0, VKSOCK_DGRAM);
    if (r < 0) {
      detachSocket(s);
      return FailBackEnd();
    }
    p.slot = r;
    S().sockets[s].state = STATE_DATAGRAM;
  }
  return static_cast<INT>(s);
}

INT moduleBind(int s, const void* address, INT length) {
  if (!address || length < 4) return fail(WSAEFAULT);
  const auto* a = static_cast<const BYTE*>(address);
  WORD family = static_cast<WORD>(a[0] | (a[1] << 8));
  if (family == VKAF_LOCAL) return fail(WSAEAFNOSUPPORT);
  ModulePart& p = Part(s);
  if (family == VKAF_DECNET && length >= 20) std::memcpy(p.object, a + 6, 14);
  p.port = NetPort(address);
  SocketEntry& e = S().sockets[s];
  if (e.type == VKSOCK_DGRAM && ValidSlot(p.slot)) {
    BusyMark busy;
    Ch().error = 0;
    CloseSlot(p.slot);
    p.slot = ListenSlot(s, p.port, VKSOCK_DGRAM);
    if (p.slot < 0) {
      p.slot = -1;
      return FailBackEnd();
    }
    return 0;
  }
  p.bound = true;
  return 0;
}

INT moduleListen(int s) {
  ModulePart& p = Part(s);
  BusyMark busy;
  Ch().error = 0;
  INT r = ListenSlot(s, p.port, S().sockets[s].type);
  if (r < 0) return FailBackEnd();
  p.slot = r;
  S().sockets[s].state = STATE_LISTENING;
  return 0;
}

INT moduleAccept(int s, void* address, INT* length) {
  return Blocking(s, false, [&](bool& wb) { return AcceptOnce(s, address, length, wb); });
}

INT moduleConnect(int s, const void* address, INT length) {
  SocketEntry& e = S().sockets[s];
  ModulePart& p = Part(s);
  if (!address || length < 2) return fail(WSAEFAULT);
  const auto* a = static_cast<const BYTE*>(address);
  WORD family = static_cast<WORD>(a[0] | (a[1] << 8));
  if (family != e.family || ValidSlot(p.slot)) return fail(VKE_STATE);
  WORD service;
  WORD port = length >= 4 ? NetPort(address) : 0;
  if (family == 14) {
    service = SVC_LAT;
  } else if (family == VKAF_DECNET) {
    service = SVC_CTERM;
  } else if (family == VKAF_INET) {
    service = ((p.bound && p.port < 1024) || port == 512 || port == 514) ? SVC_PORT : SVC_PORTDIRECT;
  } else {
    return fail(VKE_BACKENDFAMILY);
  }
  BusyMark busy;
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  if (!rec) return fail(VKE_NOREQUEST);
  INT r;
  for (;;) {
    ch.error = 0;
    StoreAddress(rec, address, length);
    rec->family = family;
    rec->service = service;
    rec->port = port;
    r = request(NET_CONNECT);
    if (r >= 0) break;
    if (service != SVC_PORTDIRECT) break;
    service = SVC_PORT;
  }
  if (r < 0) {
    if (ch.error == 0) ch.error = 203;
    return FailBackEnd();
  }
  if (ValidSlot(r)) {
    ch.slots[r] = SlotInfo{};
    ch.slots[r].inUse = true;
  }
  p.slot = r;
  e.state = STATE_CONNECTED;
  std::memset(p.peer, 0, 16);
  std::memcpy(p.peer, address, static_cast<size_t>(std::min<INT>(length, 16)));
  if (family == VKAF_DECNET && length >= kDecnetAddressLength) {
    // The stored DECnet peer: object number at 2, node at 4, as the record.
    p.peer[2] = a[3];
    p.peer[4] = a[25];
    p.peer[5] = a[26];
    std::memcpy(p.object, a + 6, 14);
  }
  return 0;
}

INT moduleRecv(int s, LPSTR buffer, INT length, INT flags) {
  if (!buffer && length > 0) return fail(WSAEFAULT);
  return Blocking(s, false, [&](bool& wb) { return ReadOnce(s, buffer, length, flags, wb); });
}

INT moduleSend(int s, LPCSTR buffer, INT length, INT flags) {
  if (!buffer && length > 0) return fail(WSAEFAULT);
  return Blocking(s, true, [&](bool& wb) { return WriteOnce(s, buffer, length, flags, wb); });
}

INT moduleRecvFrom(int s, LPSTR buffer, INT length, INT flags, void* address, INT* addressLength) {
  if (!buffer && length > 0) return fail(WSAEFAULT);
  return Blocking(s, false, [&](bool& wb) -> INT {
    Channel& ch = Ch();
    NetConfigTable* rec = ch.rec();
    ModulePart& p = Part(s);
    if (!rec) return fail(VKE_NOREQUEST);
    if (!ValidSlot(p.slot)) return fail(WSAENOTCONN);
    BYTE none[16] = {VKAF_INET};
    StoreAddress(rec, address && addressLength && *addressLength >= 2 ? address : none,
                 address && addressLength && *addressLength >= 2 ? std::min<INT>(*addressLength, 16) : 16);
    rec->address[0] = VKAF_INET;
    rec->address[1] = 0;
    WORD want = Capped(length);
    INT r = DataIn(NET_RECVFROM, p.slot, buffer, want, flags);
    if (r > 0 && r <= static_cast<INT>(want)) ReadAddressBack(rec, VKAF_INET, address, addressLength);
    return Finish(r, wb);
  });
}

INT moduleSendTo(int s, LPCSTR buffer, INT length, INT flags, const void* address, INT addressLength) {
  if (!buffer && length > 0) return fail(WSAEFAULT);
  if (!address || addressLength < 2) return fail(WSAEFAULT);
  return Blocking(s, true, [&](bool& wb) -> INT {
    Channel& ch = Ch();
    NetConfigTable* rec = ch.rec();
    ModulePart& p = Part(s);
    if (!rec) return fail(VKE_NOREQUEST);
    if (!ValidSlot(p.slot)) return fail(WSAENOTCONN);
    StoreAddress(rec, address, addressLength);
    return Finish(DataOut(NET_SENDTO, p.slot, buffer, Capped(length), flags), wb);
  });
}

INT moduleClose(int s) {
  ModulePart& p = Part(s);
  if (ValidSlot(p.slot)) {
    BusyMark busy;
    CloseSlot(p.slot);
  }
  p = ModulePart{};
  detachSocket(s);
  return 0;
}

INT modulePeerName(int s, void* address, INT* length) {
  ModulePart& p = Part(s);
  if (!address || !length) return fail(WSAEFAULT);
  WORD family = static_cast<WORD>(p.peer[0] | (p.peer[1] << 8));
  if (family == 0) return fail(WSAENOTCONN);
  if (family == VKAF_DECNET) {
    BYTE d[kDecnetAddressLength];
    DecnetForm(d, p.peer[2], p.object, static_cast<WORD>(p.peer[4] | (p.peer[5] << 8)));
    CopyOut(address, length, d, kDecnetAddressLength);
  } else {
    CopyOut(address, length, p.peer, 16);
  }
  return 0;
}

INT moduleSockName(int s, void* address, INT* length) {
  if (!address || !length || *length < 2) return fail(WSAEFAULT);
  WORD family = S().sockets[s].family;
  std::memcpy(address, &family, 2);
  return 0;
}

INT moduleSetOption(int s, INT option, const void* value, INT length) {
  ModulePart& p = Part(s);
  switch (static_cast<WORD>(option)) {
    case 4: case 0x20: case 0x100: case 0x1001: case 0x1002: return 0;
    case 0x80:
      if (value && length >= 2) std::memcpy(&p.linger, value, 2);
      return 0;
    case 0xFF7F:
      p.linger = 0;
      return 0;
    default: return fail(WSAENOPROTOOPT);
  }
}

INT moduleIoctl(int s, DWORD request, DWORD* argument) {
  if (request == VKFIONSPACE) {
    *argument = 100;
    return 0;
  }
  if (request == VKFIONREAD) {
    SocketSet one;
    one.add(s);
    TIMEVAL zero{0, 0};
    INT r = VKSELECT(static_cast<INT>(s + 1), &one, nullptr, nullptr, &zero);
    if (r < 0) return -1;
    *argument = r > 0 ? 1 : 0;
    return 0;
  }
  return fail(VKE_IOCTL);
}

ModuleSelect moduleSelectPrepare(const SocketSet& read, const SocketSet& write, int count) {
  ModuleSelect ms;
  auto& st = S();
  bool nonListening = false;
  for (int s = 0; s < count; ++s) {
    bool r = read.has(s), w = write.has(s);
    if ((!r && !w) || st.sockets[s].kind != KIND_MODULE) continue;
    ms.any = true;
    INT slot = Part(s).slot;
    // A socket without a slot yet is never ready and is left out.
    if (!ValidSlot(slot)) continue;
    if (r) {
      ms.readMask |= 1u << slot;
      ms.count = std::max(ms.count, slot + 1);
      if (st.sockets[s].type != VKSOCK_STREAM) ms.datagrams = true;
      if (st.sockets[s].state != STATE_LISTENING) nonListening = true;
    }
    if (w) {
      ms.writeMask |= 1u << slot;
      ms.count = std::max(ms.count, slot + 1);
    }
  }
  if (ms.any) ms.step = nonListening ? 55 : 500;
  return ms;
}

namespace {

// The select of a back end that cannot select.
int EmulateSelect(const ModuleSelect& ms, DWORD& readOut, DWORD& writeOut) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  DWORD pending = ms.readMask;
  for (int i = 0; i < kSlots && pending; ++i) {
    if (!(pending & (1u << i))) continue;
    pending &= ~(1u << i);
    SlotInfo& si = ch.slots[i];
    if (si.readable || si.datagram) continue;
    if (si.listening) {
      rec->slot = static_cast<WORD>(i);
      rec->length = 16;
      rec->address[0] = rec->address[1] = 0;
      INT a = request(NET_ACCEPT);
      if (a >= 0) {
        si.ahead = a;
        std::memcpy(si.aheadAddress, rec->address, 16);
        si.aheadLength = rec->length;
        si.readable = true;
        if (ValidSlot(a)) ch.slots[a].inUse = true;
      }
      continue;
    }
    rec->slot = static_cast<WORD>(i);
    rec->readLength = 1;
    rec->flags = 0;
    rec->buffer = ch.buffer;
    INT r = request(NET_READ);
    if (r > 0) {
      if (const BYTE* b = static_cast<const BYTE*>(win16::HostPtrOf(ch.buffer, 1))) si.heldByte = *b;
      si.held = true;
      si.readable = true;
    } else if (r == 0 || ch.error == NETE_BADF || ch.error == NETE_NOMEM) {
      si.readable = true;
    }
  }
  readOut = 0;
  writeOut = 0;
  int count = 0;
  for (int i = 0; i < kSlots; ++i) {
    if (!(ms.readMask & (1u << i))) continue;
    if (ch.slots[i].readable) {
      readOut |= 1u << i;
      count = 1;
    } else if (ch.slots[i].datagram) {
      readOut |= 1u << i;
    }
  }
  if (count == 0 && (ms.datagrams || ms.writeMask)) {
    DWORD now = win16::GetTickCount();
    if (now != ch.lastTick) {
      ch.lastTick = now;
      writeOut = ms.writeMask;
      count = 1;
    }
  }
  return count;
}

}  // namespace

int moduleSelectPoll(const ModuleSelect& ms, const SocketSet& read, const SocketSet& write, int count,
                     SocketSet& readOut, SocketSet& writeOut) {
  DWORD rm = 0, wm = 0;
  int n;
  {
    BusyMark busy;
    Channel& ch = Ch();
    NetConfigTable* rec = ch.rec();
    if (!rec) return fail(VKE_NOREQUEST);
    ch.error = 0;
    if (rec->selectServed) {
      rec->selectCount = static_cast<WORD>(ms.count);
      rec->readMask = ms.readMask;
      rec->writeMask = ms.writeMask;
      n = request(NET_SELECT);
      if (n < 0) return FailBackEnd();
      rm = rec->readMask & ms.readMask;
      wm = rec->writeMask & ms.writeMask;
    } else {
      n = EmulateSelect(ms, rm, wm);
    }
    if (ch.pctcp && ms.datagrams) {
      // PC/TCP never reports datagrams: they count as readable at once.
      for (int s = 0; s < count; ++s) {
        if (read.has(s) && S().sockets[s].kind == KIND_MODULE && S().sockets[s].type != VKSOCK_STREAM &&
            ValidSlot(Part(s).slot)) {
          rm |= 1u << Part(s).slot;
        }
      }
      n = 1;
    }
  }
  for (int s = 0; s < count; ++s) {
    if (S().sockets[s].kind != KIND_MODULE || !ValidSlot(Part(s).slot)) continue;
    DWORD bit = 1u << Part(s).slot;
    if (read.has(s) && (rm & bit)) readOut.add(s);
    if (write.has(s) && (wm & bit)) writeOut.add(s);
  }
  return n;
}

const NetHostRecord* moduleHostByName(LPCSTR name) {
  BusyMark busy;
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  if (!rec) {
    setErrno(VKE_NOREQUEST);
    return nullptr;
  }
  ch.error = 0;
  size_t n = name ? std::strlen(name) : 0;
  if (n + 1 > ch.bufferSize) return nullptr;
  auto* b = static_cast<char*>(win16::HostPtrOf(ch.buffer, static_cast<DWORD>(n + 1)));
  if (!b) return nullptr;
  std::memcpy(b, name ? name : "", n + 1);
  rec->hostName = ch.buffer;
  INT r = request(NET_GETHOSTBYNAME);
  if (r <= 0 || ch.error == 202) return nullptr;
  return static_cast<const NetHostRecord*>(win16::HostPtrOf(ch.buffer, sizeof(NetHostRecord)));
}

const void* moduleHostPointer(FARPTR p, DWORD length) { return win16::HostPtrOf(p, length); }

INT moduleRunClient(LPCSTR host, LPCSTR user, LPCSTR password, LPCSTR account, LPCSTR command) {
  BusyMark busy;
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  if (!rec) return fail(VKE_NOBACKEND);
  ch.error = 0;
  auto* b = static_cast<char*>(win16::HostPtrOf(ch.buffer, ch.bufferSize));
  if (!b) return fail(VKE_NOREQUEST);
  // The password must not stay behind in the buffer every task shares,
  // whether the request went out or the texts did not fit.
  size_t at = 0;
  for (LPCSTR t : {host, user, password, account, command}) {
    size_t n = t ? std::strlen(t) : 0;
    if (at + n + 1 > ch.bufferSize) {
      std::memset(b, 0, at);
      return fail(WSAEINVAL);
    }
    std::memcpy(b + at, t ? t : "", n + 1);
    at += n + 1;
  }
  INT r = request(NET_RUNCLIENT);
  std::memset(b, 0, at);
  if (r < 0) return FailBackEnd();
  return r;
}

}  // namespace pcv::vostsock
