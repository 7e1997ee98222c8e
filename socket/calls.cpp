// The socket exports: the socket number check, the dispatch by kind and the
// rules shared by every kind (non-blocking flag, ownership, last transfer).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/backend.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

// The kind's calls that do not apply to it.
INT NotSupported() { return fail(WSAENOTSOCK); }

// A pseudo socket never becomes ready: a blocking call on it waits until the
// wait is interrupted.
INT PseudoWait(int s) {
  if (S().sockets[s].nonBlocking) return fail(WSAEWOULDBLOCK);
  while (waitEvent(WAIT_MESSAGE, 0) >= 0) {
    if (S().sockets[s].kind != KIND_PSEUDO) return fail(VKE_BADSOCKET);
  }
  return -1;
}

// Every new, accepted or connected socket has out-of-band data inline
// switched off; what that answers is of no interest, and it must not leave
// an error number behind for a call that succeeded.
void ClearOobInline(int s) {
  int slot = currentSlot();
  INT saved = slot >= 0 ? S().tasks[slot].err : 0;
  WORD zero = 0;
  VKSETSOCKOPT(static_cast<INT>(s), VKSOL_SOCKET, VKSO_OOBINLINE, &zero, 2);
  if (slot >= 0) S().tasks[slot].err = saved;
}

}  // namespace

// VOSTSOCK.26
INT VKSOCKET(INT family, INT type, INT protocol) {
  int s = allocSocket(family);
  if (s < 0) return fail(VKE_SOCKTABLEFULL);
  if (family == VKAF_LOCAL) {
    attachSocket(s, KIND_LOCAL, STATE_CREATED, static_cast<WORD>(type));
  } else if (family == VKAF_PSEUDO) {
    attachSocket(s, KIND_PSEUDO, STATE_CREATED, static_cast<WORD>(type));
  } else if (family == VKAF_INET && WinsockBound()) {
    if (wsSocket(s, type) < 0) return -1;
  } else if (family == VKAF_INET && NewtBound()) {
    if (newtSocket(s, type) < 0) return -1;
  } else if (backendBound() &&
             (family != VKAF_INET || !(S().vkdata.capabilities & (VKCAP_WINSOCK | VKCAP_NEWT)))) {
    if (moduleCreate(s, family, type, protocol) < 0) return -1;
  } else {
    // No network back end is bound: only local sockets, serial ports and
    // files are served.
    return fail(WSAEAFNOSUPPORT);
  }
  ClearOobInline(s);
  return static_cast<INT>(s);
}

// VOSTSOCK.5
INT VKBIND(INT s, const void* address, INT length) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return localBind(s, address, length);
    case KIND_WINSOCK: return wsBind(s, address, length);
    case KIND_NEWT: return newtBind(s, address, length);
    case KIND_MODULE: return moduleBind(s, address, length);
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.16
INT VKLISTEN(INT s, INT backlog) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return localListen(s, backlog);
    case KIND_WINSOCK: return wsListen(s, backlog);
    case KIND_NEWT: return newtListen(s, backlog);
    case KIND_MODULE: return moduleListen(s);
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.4
INT VKACCEPT(INT s, void* address, INT* length) {
  BlockingCall call;
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  INT r;
  switch (e->kind) {
    case KIND_LOCAL: r = localAccept(s, address, length); break;
    case KIND_WINSOCK: r = wsAccept(s, address, length); break;
    case KIND_NEWT: r = newtAccept(s, address, length); break;
    case KIND_MODULE: r = moduleAccept(s, address, length); break;
    case KIND_PSEUDO: return PseudoWait(s);
    default: return NotSupported();
  }
  if (r >= 0) {
    noteTransfer(s);
    ClearOobInline(s);
  }
  return r;
}

// VOSTSOCK.7
INT VKCONNECT(INT s, const void* address, INT length) {
  BlockingCall call;
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  INT r;
  switch (e->kind) {
    case KIND_LOCAL: r = localConnect(s, address, length); break;
    case KIND_WINSOCK: r = wsConnect(s, address, length); break;
    case KIND_NEWT: r = newtConnect(s, address, length); break;
    case KIND_MODULE: r = moduleConnect(s, address, length); break;
    case KIND_PSEUDO: return PseudoWait(s);
    default: return NotSupported();
  }
  if (r == 0) ClearOobInline(s);
  return r;
}

// VOSTSOCK.19
INT VKRECV(INT s, LPSTR buffer, INT length, INT flags) {
  BlockingCall call;
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  INT r;
  switch (e->kind) {
    case KIND_LOCAL: r = localRecv(s, buffer, length, flags); break;
    case KIND_WINSOCK: r = wsRecv(s, buffer, length, flags, nullptr, nullptr, false); break;
    case KIND_NEWT: r = newtRecv(s, buffer, length, flags, nullptr, nullptr, false); break;
    case KIND_MODULE: r = moduleRecv(s, buffer, length, flags); break;
    case KIND_SERIAL: r = serialRecv(s, buffer, length); break;
    case KIND_FILE: r = fileRecv(s, buffer, length); break;
    case KIND_PSEUDO: return PseudoWait(s);
    default: return NotSupported();
  }
  if (r >= 0) noteTransfer(s);
  return r;
}

// VOSTSOCK.20
INT VKRECVFROM(INT s, LPSTR buffer, INT length, INT flags, void* address, INT* addressLength) {
  BlockingCall call;
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: {
      INT r = localRecv(s, buffer, length, flags);
      if (r >= 0) {
        noteTransfer(s);
        if (address && addressLength) VKGETPEERNAME(s, address, addressLength);
      }
      return r;
    }
    case KIND_WINSOCK:
    case KIND_NEWT: {
      INT r = e->kind == KIND_WINSOCK
                  ? wsRecv(s, buffer, length, flags, address, addressLength, true)
                  : newtRecv(s, buffer, length, flags, address, addressLength, true);
      if (r >= 0) noteTransfer(s);
      return r;
    }
    case KIND_MODULE: {
      INT r = moduleRecvFrom(s, buffer, length, flags, address, addressLength);
      if (r >= 0) noteTransfer(s);
      return r;
    }
    case KIND_PSEUDO: return PseudoWait(s);
    default: return NotSupported();
  }
}

// VOSTSOCK.22
INT VKSEND(INT s, LPCSTR buffer, INT length, INT flags) {
  BlockingCall call;
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  INT r;
  switch (e->kind) {
    case KIND_LOCAL: r = localSend(s, buffer, length); break;
    case KIND_WINSOCK: r = wsSend(s, buffer, length, flags, nullptr, 0, false); break;
    case KIND_NEWT: r = newtSend(s, buffer, length, flags, nullptr, 0, false); break;
    case KIND_MODULE: r = moduleSend(s, buffer, length, flags); break;
    case KIND_SERIAL: r = serialSend(s, buffer, length); break;
    case KIND_FILE: r = fileSend(s, buffer, length); break;
    case KIND_PSEUDO: return PseudoWait(s);
    default: return NotSupported();
  }
  if (r >= 0) noteTransfer(s);
  return r;
}

// VOSTSOCK.23: on a local socket the address is ignored.
INT VKSENDTO(INT s, LPCSTR buffer, INT length, INT flags, const void* address, INT addressLength) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_WINSOCK:
    case KIND_NEWT: {
      BlockingCall call;
      INT r = e->kind == KIND_WINSOCK ? wsSend(s, buffer, length, flags, address, addressLength, true)
                                      : newtSend(s, buffer, length, flags, address, addressLength, true);
      if (r >= 0) noteTransfer(s);
      return r;
    }
    case KIND_MODULE: {
      BlockingCall call;
      INT r = moduleSendTo(s, buffer, length, flags, address, addressLength);
      if (r >= 0) noteTransfer(s);
      return r;
    }
    case KIND_LOCAL:
    case KIND_PSEUDO: return VKSEND(s, buffer, length, flags);
    default: return NotSupported();
  }
}

// VOSTSOCK.6
INT VKCLOSESOCKET(INT s) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return localClose(s);
    case KIND_SERIAL: return serialClose(s);
    case KIND_FILE: return fileClose(s);
    case KIND_WINSOCK: return wsClose(s);
    case KIND_NEWT: return newtClose(s);
    case KIND_MODULE: return moduleClose(s);
    default:
      detachSocket(s);
      return 0;
  }
}

// VOSTSOCK.25
INT VKSHUTDOWN(INT s, INT how) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return localShutdown(s);
    case KIND_WINSOCK: return wsShutdown(s, how);
    case KIND_NEWT: return 0;
    case KIND_MODULE:
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.8
INT VKGETPEERNAME(INT s, void* address, INT* length) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return localName(s, address, length);
    case KIND_WINSOCK: return wsName(s, address, length, true);
    case KIND_NEWT: return newtName(s, address, length, true);
    case KIND_MODULE: return modulePeerName(s, address, length);
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.9
INT VKGETSOCKNAME(INT s, void* address, INT* length) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  if (e->kind == KIND_WINSOCK) return wsName(s, address, length, false);
  if (e->kind == KIND_NEWT) return newtName(s, address, length, false);
  if (e->kind == KIND_MODULE) return moduleSockName(s, address, length);
  return VKGETPEERNAME(s, address, length);
}

// VOSTSOCK.10
INT VKGETSOCKOPT(INT s, INT level, INT option, void* value, INT* length) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_WINSOCK: return wsGetOption(s, level, option, value, length);
    case KIND_NEWT: return newtGetOption(s, level, option, value, length);
    case KIND_LOCAL:
    case KIND_MODULE: return fail(WSAENOPROTOOPT);
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.24
INT VKSETSOCKOPT(INT s, INT level, INT option, const void* value, INT length) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  switch (e->kind) {
    case KIND_LOCAL: return option == 0x1003 ? 0 : fail(WSAENOPROTOOPT);
    case KIND_WINSOCK: return wsSetOption(s, level, option, value, length);
    case KIND_NEWT: return newtSetOption(s, level, option, value, length);
    case KIND_MODULE: return moduleSetOption(s, option, value, length);
    case KIND_PSEUDO: return 0;
    default: return NotSupported();
  }
}

// VOSTSOCK.15
INT VKIOCTLSOCKET(INT s, LONG request, DWORD* argument) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  DWORD req = static_cast<DWORD>(request);
  // Every request but the two line-break ones reads or fills the argument.
  if (!argument && req != VKTIOCCBRK && req != VKTIOCSBRK) {
    return fail(WSAEFAULT);
  }
  if (req == VKFIONBIO) {
    e->nonBlocking = *argument != 0;
    return 0;
  }
  if (req == VKSIOCSOWNER) {
    HTASK self = GetCurrentTask();
    if (self == e->creator) {
      e->owner = e->creator;
    } else if (self != e->owner) {
      if (*argument == 0) e->owner = e->creator;
      else if (e->owner == e->creator) e->owner = self;
      else return fail(WSAEALREADY);
    }
    return 0;
  }
  switch (e->kind) {
    case KIND_LOCAL: return localIoctl(s, req, argument);
    case KIND_SERIAL: return serialIoctl(s, req, argument);
    case KIND_WINSOCK: return wsIoctl(s, req, argument);
    case KIND_NEWT: return newtIoctl(s, req, argument);
    case KIND_MODULE: return moduleIoctl(s, req, argument);
    case KIND_FILE:
      if (req != VKFIONSPACE) return fail(WSAENOTSOCK);
      *argument = 32000;
      return 0;
    case KIND_PSEUDO: return 0;
    default: return fail(VKE_IOCTL);
  }
}

// VOSTSOCK.32
INT VKFCNTL(INT s, INT command, INT argument) {
  SocketEntry* e = checkSocket(s);
  if (!e) return -1;
  if (e->kind == KIND_PSEUDO) return 0;
  if (e->kind == KIND_FILE) return fail(WSAENOTSOCK);
  if (argument != 0 && argument != 4) return fail(WSAEINVAL);
  if (command == 3) return e->nonBlocking ? 4 : 0;
  if (command == 4) {
    DWORD on = (argument & 4) ? 1 : 0;
    return VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
  }
  return fail(WSAEINVAL);
}

// VOSTSOCK.11, VOSTSOCK.17
DWORD VKHTONL(DWORD v) { return __builtin_bswap32(v); }
DWORD VKNTOHL(DWORD v) { return __builtin_bswap32(v); }
// VOSTSOCK.12, VOSTSOCK.18
WORD VKHTONS(WORD v) { return __builtin_bswap16(v); }
WORD VKNTOHS(WORD v) { return __builtin_bswap16(v); }

// VOSTSOCK.13: the 4.3BSD forms a, a.b, a.b.c and a.b.c.d, each part
// decimal, octal (leading 0) or hexadecimal (leading 0x); the last part
// fills the bytes that remain.  Only white space may end the text.
DWORD VKINET_ADDR(LPCSTR text) {
  constexpr DWORD kBad = 0xFFFFFFFFu;
  static constexpr DWORD kLastMax[4] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
  if (!text) return kBad;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  DWORD parts[4];
  int n = 0;
  for (;;) {
    if (!std::isdigit(*p)) return kBad;
    int base = 10;
    if (*p == '0') {
      base = 8;
      if (p[1] == 'x' || p[1] == 'X') {
        if (!std::isxdigit(p[2])) return kBad;
        base = 16;
        p += 2;
      }
    }
    uint64_t v = 0;
    for (;; ++p) {
      int d;
      if (std::isdigit(*p)) d = *p - '0';
      else if (base == 16 && std::isxdigit(*p)) d = std::tolower(*p) - 'a' + 10;
      else break;
      if (d >= base) return kBad;
      v = v * base + d;
      if (v > 0xFFFFFFFFu) return kBad;
    }
    parts[n++] = static_cast<DWORD>(v);
    if (*p != '.') break;
    if (n == 4 || v > 0xFF) return kBad;
    ++p;
  }
  if (*p && !std::isspace(*p)) return kBad;
  if (parts[n - 1] > kLastMax[n - 1]) return kBad;
  DWORD host = parts[n - 1];
  for (int i = 0; i < n - 1; ++i) host |= parts[i] << (24 - 8 * i);
  return VKHTONL(host);
}

// VOSTSOCK.14: the dotted text lives in the library's one static buffer.
LPSTR VKINET_NTOA(DWORD address) {
  char* out = S().ntoa;
  std::snprintf(out, sizeof(S().ntoa), "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF,
                (address >> 16) & 0xFF, address >> 24);
  return out;
}

// VOSTSOCK.36: only a module back end can start a remote client.
INT VKRUNCLIENT(LPCSTR host, LPCSTR user, LPCSTR password, LPCSTR account, LPCSTR command) {
  if (!backendBound()) return fail(VKE_NOBACKEND);
  return moduleRunClient(host, user, password, account, command);
}

}  // namespace pcv::vostsock
