// Local sockets: stream connections between tasks of this PC, kept wholly
// inside the library.  Each end owns a 1024-byte receive buffer in shared
// global memory; a sender copies straight into its peer's buffer and wakes
// the peer's owner.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

constexpr UINT kShared = GMEM_MOVEABLE | GMEM_DDESHARE;

// A shareable block of the library's own, as a DLL's GMEM_DDESHARE memory
// is: not the calling task's, since a socket may outlive the task whose call
// made it (a closed listener stays while its connections are open).  The
// library frees it with its socket, and the kernel at the latest with the
// library.
HGLOBAL SharedBlock(DWORD size) {
  HGLOBAL h = GlobalAlloc(kShared, size);
  if (kernel::LoadedModule* m = kernel::FindLoadedByDef(VostsockModule()); h && m) {
    kernel::Heap().setOwner(h, m->hModule);
  }
  return h;
}

bool IsSocketNumber(INT v) { return v >= 0 && v < kMaxSockets; }

// The name of a family-1 address of `length` bytes: up to the first NUL or
// 108 bytes, whichever comes first.
std::string_view NameOf(const void* address, int length) {
  const char* p = static_cast<const char*>(address) + 2;
  int n = std::clamp(length - 2, 0, kLocalNameMax);
  return std::string_view(p, strnlen(p, n));
}

// A listener is readable while a connection waits in its queue.
void UpdateListenerReadable(int l) {
  auto& st = S();
  const LocalPart& lp = st.sockets[l].local;
  bool waiting = std::any_of(lp.queue, lp.queue + kQueueLength, [](INT q) { return q != kNoSocket; });
  if (waiting) st.readable.add(l);
  else st.readable.remove(l);
}

bool AllocBuffer(SocketEntry& e) {
  e.local.buffer = SharedBlock(kLocalBufferSize);
  if (!e.local.buffer) return false;
  e.local.bufferSize = kLocalBufferSize;
  e.local.readPos = e.local.count = 0;
  return true;
}

// Copies a socket's bound name into a caller's address, truncated to the
// caller's length; stores the length copied.
INT CopyName(const SocketEntry& named, void* address, INT* length) {
  const BYTE* name = static_cast<const BYTE*>(GlobalLock(named.local.name));
  if (!name) return fail(VKE_LOCK);
  INT n = std::min<INT>(*length, static_cast<INT>(named.local.nameLength));
  std::memcpy(address, name, n);
  GlobalUnlock(named.local.name);
  *length = n;
  return 0;
}

// Empties a listener's queue and wakes the sockets that waited there: they
// look again, find the listener gone and fail.
void ReleaseQueue(int l) {
  auto& st = S();
  for (INT& q : st.sockets[l].local.queue) {
    INT c = q;
    q = kNoSocket;
    if (IsSocketNumber(c) && st.sockets[c].kind == KIND_LOCAL) wakeSocketOwner(c);
  }
  st.readable.remove(l);
}

void FreeLocal(int s) {
  ReleaseQueue(s);
  detachSocket(s);
}

// Socket p learns that the other end of its connection has gone.
void MarkPeerGone(int p) {
  auto& st = S();
  st.sockets[p].local.closed = 1;
  st.sockets[p].local.peer = kPeerClosed;
  st.readable.add(p);
  st.writable.add(p);
  wakeSocketOwner(p);
}

// The other end of s learns that s has gone.
void TellPeerClosed(int s) {
  auto& st = S();
  INT p = st.sockets[s].local.peer;
  if (!IsSocketNumber(p) || st.sockets[p].kind != KIND_LOCAL) return;
  MarkPeerGone(p);
}

// The socket that still names s as its peer although s no longer names it:
// it was shut down, which told s but kept its own link.  -1 when none.
int ShutDownEndOf(int s) {
  auto& st = S();
  for (int q = 0; q < kMaxSockets; ++q) {
    if (q != s && st.sockets[q].kind == KIND_LOCAL && st.sockets[q].local.peer == s) return q;
  }
  return -1;
}

// The listener in whose queue a waits, or -1.
int QueuedIn(int a) {
  auto& st = S();
  for (int l = 0; l < kMaxSockets; ++l) {
    if (st.sockets[l].kind != KIND_LOCAL) continue;
    const LocalPart& lp = st.sockets[l].local;
    if (std::find(lp.queue, lp.queue + kQueueLength, static_cast<INT>(a)) != lp.queue + kQueueLength) return l;
  }
  return -1;
}

// A queue entry names a connection only while its socket is a local socket
// that has not met a peer yet (another listener may have accepted it).
bool StillConnecting(INT c) {
  if (!IsSocketNumber(c)) return false;
  const SocketEntry& e = S().sockets[c];
  return e.kind == KIND_LOCAL && e.local.peer == kNoSocket && !e.local.closed && !e.local.listening;
}

}  // namespace

void localForgetQueued(int s) {
  auto& st = S();
  for (int l = 0; l < kMaxSockets; ++l) {
    if (st.sockets[l].kind != KIND_LOCAL) continue;
    bool found = false;
    for (INT& q : st.sockets[l].local.queue) {
      if (q == s) {
        q = kNoSocket;
        found = true;
      }
    }
    if (found) UpdateListenerReadable(l);
  }
}

INT localBind(int s, const void* address, INT length) {
  if (!address || length < 2) return fail(WSAEINVAL);
  if (*static_cast<const WORD*>(address) != VKAF_LOCAL) return fail(WSAEAFNOSUPPORT);
  WORD n = static_cast<WORD>(std::min<INT>(length, sizeof(SOCKADDR_LOCAL)));
  HGLOBAL h = SharedBlock(n);
  if (!h) return fail(VKE_ALLOC);
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return fail(VKE_LOCK);
  }
  std::memcpy(p, address, n);
  GlobalUnlock(h);
  LocalPart& lp = S().sockets[s].local;
  if (lp.name) GlobalFree(lp.name);
  lp.name = h;
  lp.nameLength = n;
  return 0;
}

INT localListen(int s, INT backlog) {
  SocketEntry& e = S().sockets[s];
  e.local.listening = LOBYTE(static_cast<WORD>(backlog));
  e.state = STATE_LISTENING;
  return 0;
}

INT localConnect(int a, const void* address, INT length) {
  auto& st = S();
  if (st.sockets[a].local.listening) return fail(VKE_STATE);
  if (!address || length < 2) return fail(WSAEINVAL);
  const std::string_view wanted = NameOf(address, length);
  for (;;) {
    SocketEntry& A = st.sockets[a];
    if (A.kind != KIND_LOCAL) return fail(WSAENOTSOCK);
    if (A.local.closed || IsSocketNumber(A.local.peer)) return 0;
    if (A.local.peer == kRefused) return fail(WSAECONNREFUSED);
    if (A.local.peer == kReset) return fail(WSAECONNRESET);
    int l = -1;
    for (int s = 0; s < kMaxSockets && l < 0; ++s) {
      const SocketEntry& c = st.sockets[s];
      if (s == a || c.kind != KIND_LOCAL || c.local.closed || !c.local.name) continue;
      const void* name = GlobalLock(c.local.name);
      if (!name) return fail(VKE_LOCK);
      if (NameOf(name, c.local.nameLength) == wanted) l = s;
      GlobalUnlock(c.local.name);
    }
    if (l < 0) return fail(WSAENETUNREACH);
    // A connector waits in one queue at a time: until that listener takes
    // it, a connect elsewhere is still the first one in progress.
    if (int q = QueuedIn(a); q >= 0 && q != l) return fail(WSAEINPROGRESS);
    LocalPart& lp = st.sockets[l].local;
    INT* entry = std::find(lp.queue, lp.queue + kQueueLength, static_cast<INT>(a));
    if (entry == lp.queue + kQueueLength) entry = std::find(lp.queue, lp.queue + kQueueLength, kNoSocket);
    if (entry == lp.queue + kQueueLength) return fail(WSAETIMEDOUT);
    if (!A.local.buffer && !AllocBuffer(A)) return fail(VKE_ALLOC);
    *entry = static_cast<INT>(a);
    st.readable.add(l);
    wakeSocketOwner(l);
    if (A.nonBlocking) return fail(WSAEINPROGRESS);
    int r = waitEvent(WAIT_MESSAGE, 0);
    // Out of the queue while looking again; the next pass queues it anew.
    if (st.sockets[l].kind == KIND_LOCAL) {
      for (INT& q : st.sockets[l].local.queue) {
        if (q == a) q = kNoSocket;
      }
      UpdateListenerReadable(l);
    }
    if (r < 0) return -1;
  }
}

INT localAccept(int l, void* address, INT* length) {
  auto& st = S();
  if (!st.sockets[l].local.listening) return fail(VKE_STATE);
  for (;;) {
    if (st.sockets[l].kind != KIND_LOCAL) return fail(WSAENOTSOCK);
    int e = -1;
    for (INT& q : st.sockets[l].local.queue) {
      if (q == kNoSocket) continue;
      INT c = q;
      q = kNoSocket;
      if (!IsSocketNumber(c)) continue;
      st.writable.add(c);
      if (StillConnecting(c)) {
        e = c;
        break;
      }
    }
    UpdateListenerReadable(l);
    if (e >= 0) {
      auto refuse = [&](INT err) {
        st.sockets[e].local.peer = kReset;
        wakeSocketOwner(e);
        return fail(err);
      };
      int n = allocSocket(st.sockets[l].family);
      if (n < 0) return refuse(VKE_SOCKTABLEFULL);
      if (address && length && *length > 0 && CopyName(st.sockets[l], address, length) < 0) {
        return refuse(VKE_LOCK);
      }
      attachSocket(n, KIND_LOCAL, STATE_CONNECTED, VKSOCK_STREAM);
      SocketEntry& N = st.sockets[n];
      if (!AllocBuffer(N)) {
        detachSocket(n);
        return refuse(VKE_ALLOC);
      }
      N.local.peer = static_cast<INT>(e);
      N.local.listenerLink = static_cast<INT>(l);
      ++st.sockets[l].local.openConnections;
      st.readable.remove(n);
      st.writable.add(n);
      SocketEntry& E = st.sockets[e];
      E.state = STATE_CONNECTED;
      E.local.peer = static_cast<INT>(n);
      E.local.listenerLink = static_cast<INT>(l);
      st.readable.remove(e);
      st.writable.add(e);
      wakeSocketOwner(e);
      return static_cast<INT>(n);
    }
    if (st.sockets[l].nonBlocking) return fail(WSAEWOULDBLOCK);
    if (waitEvent(WAIT_MESSAGE, 0) < 0) return -1;
  }
}

INT localRecv(int s, LPSTR buffer, INT length, INT flags) {
  auto& st = S();
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  for (;;) {
    SocketEntry& e = st.sockets[s];
    if (e.kind != KIND_LOCAL) return fail(WSAENOTSOCK);
    LocalPart& lp = e.local;
    if (lp.count > 0) {
      const BYTE* p = static_cast<const BYTE*>(GlobalLock(lp.buffer));
      if (!p) return fail(VKE_LOCK);
      WORD m = static_cast<WORD>(std::min<INT>(length, lp.count));
      std::memcpy(buffer, p + lp.readPos, m);
      GlobalUnlock(lp.buffer);
      if (flags & VKMSG_PEEK) return m;
      if (m == lp.count) {
        lp.readPos = 0;
        if (IsSocketNumber(lp.peer)) {
          st.readable.remove(s);
          st.writable.add(lp.peer);
          wakeSocketOwner(lp.peer);
        }
      } else {
        lp.readPos = static_cast<WORD>(lp.readPos + m);
      }
      lp.count = static_cast<WORD>(lp.count - m);
      return m;
    }
    if (lp.listenerLink == kNoSocket) return fail(WSAENOTCONN);
    if (lp.closed) return 0;
    if (e.nonBlocking) return fail(WSAEWOULDBLOCK);
    if (waitEvent(WAIT_MESSAGE, 0) < 0) return -1;
  }
}

INT localSend(int s, LPCSTR buffer, INT length) {
  auto& st = S();
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  WORD m = 0;
  INT peer;
  for (;;) {
    SocketEntry& e = st.sockets[s];
    if (e.kind != KIND_LOCAL) return fail(WSAENOTSOCK);
    peer = e.local.peer;
    if (!IsSocketNumber(peer) || st.sockets[peer].kind != KIND_LOCAL) return fail(WSAENOTCONN);
    // Nothing to send: done, rather than waiting for space it does not need.
    if (length == 0) return 0;
    const LocalPart& pp = st.sockets[peer].local;
    INT space = kLocalBufferSize - pp.count;
    if (length < space) {
      m = static_cast<WORD>(length);
    } else {
      m = static_cast<WORD>(space);
      st.writable.remove(s);
    }
    st.readable.add(peer);
    wakeSocketOwner(peer);
    if (m > 0) break;
    if (e.nonBlocking) return fail(WSAEWOULDBLOCK);
    if (waitEvent(WAIT_MESSAGE, 0) < 0) return -1;
  }
  LocalPart& pp = st.sockets[peer].local;
  BYTE* p = static_cast<BYTE*>(GlobalLock(pp.buffer));
  if (!p) return fail(VKE_LOCK);
  // Compact only when the append would pass the end of the buffer.
  if (pp.readPos + pp.count + m > pp.bufferSize) {
    std::memmove(p, p + pp.readPos, pp.count);
    pp.readPos = 0;
  }
  std::memcpy(p + pp.readPos + pp.count, buffer, m);
  GlobalUnlock(pp.buffer);
  pp.count = static_cast<WORD>(pp.count + m);
  return m;
}

INT localName(int s, void* address, INT* length) {
  auto& st = S();
  if (!address || !length || *length < 0) return fail(WSAEFAULT);
  const SocketEntry& e = st.sockets[s];
  INT link = e.local.listenerLink;
  const SocketEntry& named = IsSocketNumber(link) ? st.sockets[link] : e;
  if (named.kind != KIND_LOCAL || !named.local.name) return fail(WSAENOTCONN);
  return CopyName(named, address, length);
}

INT localShutdown(int s) {
  auto& st = S();
  st.readable.remove(s);
  st.writable.remove(s);
  TellPeerClosed(s);
  return 0;
}

INT localClose(int s) {
  auto& st = S();
  SocketEntry& e = st.sockets[s];
  localForgetQueued(s);
  INT link = e.local.listenerLink;
  if (IsSocketNumber(e.local.peer)) {
    TellPeerClosed(s);
  } else if (int q = ShutDownEndOf(s); q >= 0) {
    // The other end was shut down and still links here: this close is the
    // connection's first, and the link goes with it, so that a socket that
    // takes this number later is never its peer.
    MarkPeerGone(q);
  } else if (IsSocketNumber(link)) {
    // The peer closed first: the connection is gone at both ends now.
    SocketEntry& l = st.sockets[link];
    if (l.kind == KIND_LOCAL && l.local.openConnections > 0 && --l.local.openConnections == 0 &&
        l.local.closed) {
      FreeLocal(link);
    }
  } else if (e.local.listening && e.local.openConnections > 0) {
    // Stays allocated (connect no longer finds it) until its last
    // connection has closed at both ends.
    e.local.closed = 1;
    ReleaseQueue(s);
    return 0;
  }
  FreeLocal(s);
  return 0;
}

INT localIoctl(int s, DWORD request, DWORD* argument) {
  auto& st = S();
  const LocalPart& lp = st.sockets[s].local;
  if (request == VKFIONREAD) {
    *argument = lp.count;
    return 0;
  }
  if (request == VKFIONSPACE) {
    if (lp.peer == kPeerClosed || lp.closed) *argument = 1;
    else if (!IsSocketNumber(lp.peer)) *argument = 0;
    else if (!st.sockets[lp.peer].local.buffer) *argument = kLocalBufferSize;
    else *argument = kLocalBufferSize - st.sockets[lp.peer].local.count;
    return 0;
  }
  return fail(VKE_IOCTL);
}

}  // namespace pcv::vostsock
