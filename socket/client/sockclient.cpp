#include "socket/client/sockclient.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::sockclient {

namespace vk = pcv::vostsock;

namespace {

// What the library keeps for one program (task): its errno, its hook, the
// interrupts absorbed while no hook was set, and the exports it bound.
struct ClientState {
  int err = 0;
  IntrHook hook = nullptr;
  int pending = 0;
  win16::FARPROC procs[vk::ORD_VKRELEASEMUTEX + 1] = {};
};

ClientState& Me() { return Pc::current().currentTask()->state_of<ClientState>(); }

// The export of that ordinal, typed as `Fn`; bound once per program.
template <auto Fn>
decltype(Fn) Export(vk::Ordinal ord) {
  ClientState& me = Me();
  if (!me.procs[ord]) {
    win16::HMODULE lib = win16::GetModuleHandle("VOSTSOCK");
    if (lib) me.procs[ord] = win16::GetProcAddress(lib, win16::MAKEINTRESOURCE(ord));
  }
  return reinterpret_cast<decltype(Fn)>(me.procs[ord]);
}
#define VK(name) Export<&vk::name>(vk::ORD_##name)

// A call of an export that the program could not bind fails as a call of a
// task that never started the library.
bool Bound(win16::FARPROC p) {
  if (p) return true;
  Me().err = vk::VKE_NOTREGISTERED;
  return false;
}

// The plain rule: on failure map the error into errno and call again while
// the mapped error is 0 (an interrupt absorbed by the hook or the counter).
template <class Call>
int Plain(Call call, bool retryIntr = false) {
  for (;;) {
    int r = call();
    if (r >= 0) return r;
    int e = vostsockerrno(0);
    Me().err = e;
    if (e != 0 && !(retryIntr && e == kEINTR)) return -1;
  }
}

// True when more bytes wait on s: after a full chunk a receive goes on only
// then, so that it never waits for data the peer has not sent.
bool MoreWaiting(int s) {
  if (s < 0 || s >= vk::kMaxSockets) return false;
  SocketSet r;
  r.add(s);
  TIMEVAL zero{0, 0};
  int n = VK(VKSELECT)(static_cast<win16::INT>(s + 1), &r, nullptr, nullptr, &zero);
  if (n < 0) {
    // An interrupt taken by that select must not be lost.
    Me().err = vostsockerrno(0);
    return false;
  }
  return n > 0 && r.has(s);
}

// Which error still lets a loop return the bytes it moved before it.
enum class Partial { AnyError, OnlyWouldBlock };

// A chunk failed: maps the error into errno.  True to try the chunk again
// (an interrupt absorbed); otherwise `*result` is what the loop returns.
bool Retry(int total, Partial partial, int* result) {
  int e = vostsockerrno(0);
  Me().err = e;
  if (e == 0 || e == kEINTR) return true;
  bool keep = partial == Partial::AnyError || e == vk::WSAEWOULDBLOCK;
  *result = keep && total > 0 ? total : -1;
  return false;
}

// The loop of recv, read, recvfrom (receive) and of send, write, sendto:
// chunks of at most 16384 bytes.  A receive returns after a short chunk, or
// after a full one when nothing more waits; a send goes on to the end.
template <class Buffer, class Call>
int ChunkLoop(int s, Buffer buffer, int length, bool receive, Partial partial, Call call) {
  int total = 0;
  while (length > 0) {
    int c = std::min(length, kChunk);
    int r = call(buffer + total, c);
    if (r == 0) return total;
    if (r < 0) {
      int result;
      if (Retry(total, partial, &result)) continue;
      return result;
    }
    total += r;
    length -= r;
    if (receive && (r < c || (length > 0 && !MoreWaiting(s)))) return total;
  }
  return total;
}

// readv and writev: each element in chunks of at most 16384 bytes; the end
// of data or a short chunk returns the total at once.  A receive goes on
// after a full chunk only when more bytes already wait.
template <class Call>
int VectorLoop(int s, const IOVEC* vector, int count, bool receive, Call call) {
  int total = 0;
  for (int i = 0; i < count; ++i) {
    int done = 0;
    while (done < vector[i].length) {
      int c = std::min(vector[i].length - done, kChunk);
      int r = call(vector[i].base + done, c);
      if (r == 0) return total;
      if (r < 0) {
        int result;
        if (Retry(total, Partial::AnyError, &result)) continue;
        return result;
      }
      done += r;
      total += r;
      if (r < c) return total;
      bool more = done < vector[i].length || i + 1 < count;
      if (receive && more && !MoreWaiting(s)) return total;
    }
  }
  return total;
}

}  // namespace

int& sockerrno() { return Me().err; }

int vostsockstart(WORD flags, const char* networkType, void* reserved, VKDATA* info) {
  // A program that does not import the library has it loaded now.
  if (!win16::GetModuleHandle("VOSTSOCK") && win16::LoadLibrary("VOSTSOCK.DLL") < 32) return 0;
  auto start = VK(VKSTARTUP);
  if (!Bound(reinterpret_cast<win16::FARPROC>(start))) return 0;
  return start(flags, networkType, reserved, info) ? 1 : 0;
}

void vostsockstop() {
  if (auto p = VK(VKCLEANUP)) p();
}

IntrHook setintrhook(IntrHook hook) {
  IntrHook old = Me().hook;
  Me().hook = hook;
  return old;
}

int vostsockerrno(int selectFlag) {
  auto get = VK(VKGETERRNO);
  int e = get ? get() : vk::VKE_NOTREGISTERED;
  if (e == 0) e = vk::VKE_REFUSEDTASK;
  else if (e == vk::VKE_BADSOCKET || e == vk::WSAEBADF) e = kEBADF;
  else if (e == vk::VKE_INTERRUPTED) e = kEINTR;
  if (e != kEINTR) return e;
  ClientState& me = Me();
  if (me.hook) return me.hook() ? 0 : kEINTR;
  if (selectFlag) return kEINTR;
  ++me.pending;
  return 0;
}

#define PLAIN_EXPORT(name, ...)                                        \
  auto p = VK(name);                                                   \
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;          \
  return Plain([&] { return static_cast<int>(p(__VA_ARGS__)); })

int socket(int family, int type, int protocol) {
  PLAIN_EXPORT(VKSOCKET, family, type, protocol);
}
int bind(int s, const void* address, int length) { PLAIN_EXPORT(VKBIND, s, address, length); }
int listen(int s, int backlog) { PLAIN_EXPORT(VKLISTEN, s, backlog); }
int accept(int s, void* address, int16_t* length) { PLAIN_EXPORT(VKACCEPT, s, address, length); }
int close(int s) { PLAIN_EXPORT(VKCLOSESOCKET, s); }
int shutdown(int s, int how) { PLAIN_EXPORT(VKSHUTDOWN, s, how); }
int getsockopt(int s, int level, int option, void* value, int16_t* length) {
  PLAIN_EXPORT(VKGETSOCKOPT, s, level, option, value, length);
}
int setsockopt(int s, int level, int option, const void* value, int length) {
  PLAIN_EXPORT(VKSETSOCKOPT, s, level, option, value, length);
}
int ioctl(int s, long request, DWORD* argument) {
  PLAIN_EXPORT(VKIOCTLSOCKET, s, static_cast<win16::LONG>(request), argument);
}
int fcntl(int s, int command, int argument) { PLAIN_EXPORT(VKFCNTL, s, command, argument); }

// The exports answer 0 or -1, so "any non-zero result" is the plain rule.
int getpeername(int s, void* address, int16_t* length) {
  PLAIN_EXPORT(VKGETPEERNAME, s, address, length);
}
int getsockname(int s, void* address, int16_t* length) {
  PLAIN_EXPORT(VKGETSOCKNAME, s, address, length);
}

int connect(int s, const void* address, int length) {
  auto p = VK(VKCONNECT);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  // An interrupted connect is tried again even when the hook says kEINTR.
  return Plain([&] { return static_cast<int>(p(s, address, length)); }, true);
}

int vostsockopen(const char* path, int flags, int mode) {
  if (!path) {
    Me().err = vk::WSAEINVAL;
    return -1;
  }
  // A name that does not fit the buffer is refused, never cut short: a
  // shorter name would be another file.
  if (strnlen(path, kPathMax) >= kPathMax) {
    Me().err = vk::WSAEINVAL;
    return -1;
  }
  char buf[kPathMax];
  int n = 0;
  for (const char* p = path; *p; ++p) {
    bool sep = *p == '/' || *p == '\\';
    if (sep && n > 0 && (buf[n - 1] == '/' || buf[n - 1] == '\\') &&
        (p[-1] == '/' || p[-1] == '\\')) {
      continue;
    }
    buf[n++] = *p;
  }
  buf[n] = 0;
  PLAIN_EXPORT(VKOPEN, buf, flags, mode);
}

int open(const char* path, int flags, int mode) { return vostsockopen(path, flags, mode); }

int recv(int s, char* buffer, int length, int flags) {
  auto p = VK(VKRECV);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return ChunkLoop(s, buffer, length, true, Partial::AnyError, [&](char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), flags));
  });
}

int read(int s, char* buffer, int length) { return recv(s, buffer, length, 0); }

int recvfrom(int s, char* buffer, int length, int flags, void* address, int16_t* addressLength) {
  auto p = VK(VKRECVFROM);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return ChunkLoop(s, buffer, length, true, Partial::OnlyWouldBlock, [&](char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), flags, address, addressLength));
  });
}

int send(int s, const char* buffer, int length, int flags) {
  auto p = VK(VKSEND);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return ChunkLoop(s, buffer, length, false, Partial::OnlyWouldBlock, [&](const char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), flags));
  });
}

int write(int s, const char* buffer, int length) { return send(s, buffer, length, 0); }

int sendto(int s, const char* buffer, int length, int flags, const void* address, int addressLength) {
  auto p = VK(VKSENDTO);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return ChunkLoop(s, buffer, length, false, Partial::OnlyWouldBlock, [&](const char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), flags, address, addressLength));
  });
}

int readv(int s, const IOVEC* vector, int count) {
  auto p = VK(VKRECV);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return VectorLoop(s, vector, count, true, [&](char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), 0));
  });
}

int writev(int s, const IOVEC* vector, int count) {
  auto p = VK(VKSEND);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  return VectorLoop(s, vector, count, false, [&](const char* at, int c) {
    return static_cast<int>(p(s, at, static_cast<win16::INT>(c), 0));
  });
}

int select(int count, SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet,
           const TIMEVAL* timeout) {
  ClientState& me = Me();
  // Interrupts absorbed by earlier calls are reported here, at once.
  if (me.pending) {
    me.pending = 0;
    me.err = kEINTR;
    return -1;
  }
  auto p = VK(VKSELECT);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  for (;;) {
    int r = p(static_cast<win16::INT>(count), readSet, writeSet, exceptSet, timeout);
    if (r >= 0) return r;
    int e = vostsockerrno(1);
    Me().err = e;
    if (e != 0) return -1;
  }
}

// These cannot fail once bound; unbound they fail as every other call does
// (errno 1302), answering 0 and, for inet_addr, its all-ones "no address".
#define VALUE_EXPORT(name, failed, ...)                                \
  auto p = VK(name);                                                   \
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return failed;      \
  return p(__VA_ARGS__)

DWORD htonl(DWORD v) { VALUE_EXPORT(VKHTONL, 0, v); }
WORD htons(WORD v) { VALUE_EXPORT(VKHTONS, 0, v); }
DWORD ntohl(DWORD v) { VALUE_EXPORT(VKNTOHL, 0, v); }
WORD ntohs(WORD v) { VALUE_EXPORT(VKNTOHS, 0, v); }
DWORD inet_addr(const char* text) { VALUE_EXPORT(VKINET_ADDR, 0xFFFFFFFFu, text); }

char* inet_ntoa(DWORD address) {
  auto p = VK(VKINET_NTOA);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return nullptr;
  // The export never answers null; the retry of the plain rule is moot.
  return p(address);
}

void* gethostbyaddr(const char* address, int length, int type) {
  auto p = VK(VKGETHOSTBYADDR);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return nullptr;
  void* h = p(address, static_cast<win16::INT>(length), static_cast<win16::INT>(type));
  if (!h) Me().err = vostsockerrno(0);
  return h;
}

void* gethostbyname(const char* name) {
  auto p = VK(VKGETHOSTBYNAME);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return nullptr;
  void* h = p(name);
  if (!h) Me().err = vostsockerrno(0);
  return h;
}

int gethostname(char* buffer, int length) {
  auto p = VK(VKGETHOSTNAME);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  int r = p(buffer, static_cast<win16::INT>(length));
  if (r != 0) Me().err = vostsockerrno(0);
  return r;
}

int runclient(const char* host, const char* user, const char* password, const char* account,
              const char* command) {
  auto p = VK(VKRUNCLIENT);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  int r = p(host, user, password, account, command);
  if (r != 0) Me().err = vostsockerrno(0);
  return r;
}

int checkmessage(int waitFlag) {
  auto p = VK(VKCHECKMESSAGE);
  if (!Bound(reinterpret_cast<win16::FARPROC>(p))) return -1;
  int r = p(static_cast<win16::INT>(waitFlag));
  if (r < 0) Me().err = vostsockerrno(0);
  return r;
}

void vostsocknop1() {}
void vostsocknop2() {}

}  // namespace pcv::sockclient
