// WINSOCK.DLL's host names: the host resolver (blocking for gethostbyname,
// on helper threads for the WSAAsync calls) and, for the product's own
// stack, the PC's name and address from etc\hostname.e0.
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock.h"
#include "platform/winsock/winsock_module.h"
#include "platform/winsock/winsock_state.h"

namespace pcv::winsock {

namespace {

struct HostAnswer {
  INT error = 0;  // 0, or WSAHOST_NOT_FOUND...
  std::string name;
  std::vector<std::string> aliases;
  std::vector<std::array<uint8_t, 4>> addresses;
};

INT ErrorOfHerrno(int h) {
  switch (h) {
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_RECOVERY: return WSANO_RECOVERY;
    case NO_DATA: return WSANO_DATA;
    default: return WSAHOST_NOT_FOUND;
  }
}

HostAnswer FromHostent(const hostent* h, int herr) {
  HostAnswer a;
  if (!h || h->h_addrtype != AF_INET || h->h_length != 4) {
    a.error = ErrorOfHerrno(h ? NO_DATA : herr);
    return a;
  }
  a.name = h->h_name ? h->h_name : "";
  for (char** p = h->h_aliases; p && *p && a.aliases.size() < 32; ++p) a.aliases.push_back(*p);
  for (char** p = h->h_addr_list; p && *p && a.addresses.size() < 8; ++p) {
    std::array<uint8_t, 4> b;
    std::memcpy(b.data(), *p, 4);
    a.addresses.push_back(b);
  }
  if (a.addresses.empty()) a.error = WSANO_DATA;
  return a;
}

// The host resolver; safe on any thread.
HostAnswer ResolveName(const std::string& name) {
  hostent he{}, *res = nullptr;
  std::vector<char> buf(8192);
  int herr = 0;
  int rc = ::gethostbyname_r(name.c_str(), &he, buf.data(), buf.size(), &res, &herr);
  return FromHostent(rc == 0 ? res : nullptr, herr ? herr : HOST_NOT_FOUND);
}

HostAnswer ResolveAddress(const std::array<uint8_t, 4>& addr) {
  hostent he{}, *res = nullptr;
  std::vector<char> buf(8192);
  int herr = 0;
  int rc = ::gethostbyaddr_r(addr.data(), 4, AF_INET, &he, buf.data(), buf.size(), &res, &herr);
  return FromHostent(rc == 0 ? res : nullptr, herr ? herr : HOST_NOT_FOUND);
}

// hostname.e0 of the networking directory: the PC's name and address, or
// "bootp" (then the host's own are used).
struct OwnName {
  bool set = false;
  std::string name;
  std::array<uint8_t, 4> address{};
};

OwnName ReadOwnName() {
  OwnName own;
  // The networking directory: the setting, else where the installer
  // registered the stack's virtual device (SYSTEM.INI [386Enh] ZEBNET_DIR).
  std::string dir = S().settings.netDir;
  if (dir.empty() && ProductStackLoaded()) {
    char buf[144] = {};
    GetPrivateProfileString("386Enh", "ZEBNET_DIR", "", buf, sizeof buf, "SYSTEM.INI");
    dir = buf;
  }
  if (dir.empty()) return own;
  std::string path = dir + "\\etc\\hostname.e0";
  HFILE f = _lopen(path.c_str(), READ);
  if (f == HFILE_ERROR) return own;
  char text[512] = {};
  UINT n = _lread(f, text, sizeof text - 1);
  _lclose(f);
  if (n == static_cast<UINT>(-1)) return own;
  text[n] = 0;
  std::vector<std::string> lines;
  std::string line;
  for (char* p = text; *p; ++p) {
    if (*p == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (*p != '\r') {
      line += *p;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() < 2 || lines[0] == "bootp") return own;
  in_addr a{};
  if (::inet_pton(AF_INET, lines[1].c_str(), &a) != 1) return own;
  own.set = true;
  own.name = lines[0];
  std::memcpy(own.address.data(), &a, 4);
  return own;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Lays a record out in `buf`: the HOSTENT first, then its lists, the
// addresses and the texts.  The length needed, or 0 when it does not fit.
INT Pack(const HostAnswer& a, char* buf, INT len) {
  size_t need = sizeof(HOSTENT) + sizeof(char*) * (a.aliases.size() + 1 + a.addresses.size() + 1) +
                4 * a.addresses.size() + a.name.size() + 1;
  for (auto& s : a.aliases) need += s.size() + 1;
  if (need > static_cast<size_t>(len) || !buf) return 0;
  char* p = buf;
  auto* h = reinterpret_cast<HOSTENT*>(p);
  p += sizeof(HOSTENT);
  char** aliases = reinterpret_cast<char**>(p);
  p += sizeof(char*) * (a.aliases.size() + 1);
  char** addrs = reinterpret_cast<char**>(p);
  p += sizeof(char*) * (a.addresses.size() + 1);
  for (size_t i = 0; i < a.addresses.size(); ++i) {
    std::memcpy(p, a.addresses[i].data(), 4);
    addrs[i] = p;
    p += 4;
  }
  addrs[a.addresses.size()] = nullptr;
  auto text = [&p](const std::string& s) {
    char* at = p;
    std::memcpy(p, s.c_str(), s.size() + 1);
    p += s.size() + 1;
    return at;
  };
  h->h_name = text(a.name);
  for (size_t i = 0; i < a.aliases.size(); ++i) aliases[i] = text(a.aliases[i]);
  aliases[a.aliases.size()] = nullptr;
  h->h_aliases = aliases;
  h->h_addrtype = WS_AF_INET;
  h->h_length = 4;
  h->h_addr_list = addrs;
  return static_cast<INT>(need);
}

// The DLL's static record of the blocking calls.
HOSTENT* Static(const HostAnswer& a) {
  WsState& st = S();
  std::strncpy(st.hostName, a.name.c_str(), sizeof st.hostName - 1);
  size_t used = 0, n = 0;
  for (const auto& al : a.aliases) {
    if (n + 1 >= std::size(st.hostAliases) || used + al.size() + 1 > sizeof st.aliasText) break;
    std::memcpy(st.aliasText + used, al.c_str(), al.size() + 1);
    st.hostAliases[n++] = st.aliasText + used;
    used += al.size() + 1;
  }
  st.hostAliases[n] = nullptr;
  size_t k = 0;
  for (; k < a.addresses.size() && k < std::size(st.hostAddress); ++k) {
    std::memcpy(&st.hostAddress[k], a.addresses[k].data(), 4);
    st.hostAddrList[k] = reinterpret_cast<char*>(&st.hostAddress[k]);
  }
  st.hostAddrList[k] = nullptr;
  st.host = HOSTENT{st.hostName, st.hostAliases, WS_AF_INET, 4, st.hostAddrList};
  return &st.host;
}

HostAnswer OwnAnswer(const OwnName& own) {
  HostAnswer a;
  a.name = own.name;
  a.addresses.push_back(own.address);
  return a;
}

void Complete(HANDLE request, const HostAnswer& a) {
  WsState* st = StateIfLoaded();
  if (!st) return;
  auto it = st->lookups.find(request);
  // Cancelled, or its task has gone.
  if (it == st->lookups.end()) return;
  Lookup l = it->second;
  st->lookups.erase(it);
  Pc::current().scheduler().endThreadWork();
  INT err = a.error;
  INT len = 0;
  if (!err) {
    len = Pack(a, l.buffer, l.length);
    if (!len) err = WSAENOBUFS;
  }
  PostMessage(l.window, l.message, request, WSAMAKEASYNCREPLY(static_cast<WORD>(len), static_cast<WORD>(err)));
}

// Starts a look-up: `work` runs on a helper thread, its answer reaches the
// caller's window through the PC's event queue.
template <class Work>
HANDLE Start(HWND hwnd, UINT msg, char* buf, INT buflen, Work work) {
  WsState& st = S();
  if (!buf || buflen <= 0) {
    WSASetLastError(WSAEFAULT);
    return 0;
  }
  // Handles stay below 8000h: NEWT hands them on as positive numbers.
  HANDLE h = st.nextLookup++;
  if (st.nextLookup > 0x7FFF) st.nextLookup = 1;
  st.lookups[h] = Lookup{GetCurrentTask(), hwnd, msg, buf, buflen};
  Scheduler& sched = Pc::current().scheduler();
  sched.beginThreadWork();
  std::shared_ptr<Mailbox> box = st.mailbox;
  std::thread([box, &sched, h, work] {
    HostAnswer a = work();
    std::lock_guard<std::mutex> lock(box->mutex);
    if (box->open) sched.postFromThread([h, a] { Complete(h, a); });
  }).detach();
  return h;
}

bool Registered() {
  Task* t = Pc::current().currentTask();
  if (t && t->state_of<TaskRegistration>().startups > 0) return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

}  // namespace

// WINSOCK.52
HOSTENT* gethostbyname(const char* name) {
  if (!Registered()) return nullptr;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  OwnName own = ReadOwnName();
  if (own.set && SameName(own.name, name)) return Static(OwnAnswer(own));
  HostAnswer a = ResolveName(name);
  if (a.error) {
    WSASetLastError(a.error);
    return nullptr;
  }
  return Static(a);
}

// WINSOCK.51
HOSTENT* gethostbyaddr(const char* addr, INT len, INT type) {
  if (!Registered()) return nullptr;
  if (!addr || len != 4 || type != WS_AF_INET) {
    WSASetLastError(!addr ? WSAEFAULT : WSAEAFNOSUPPORT);
    return nullptr;
  }
  std::array<uint8_t, 4> b;
  std::memcpy(b.data(), addr, 4);
  OwnName own = ReadOwnName();
  if (own.set && own.address == b) return Static(OwnAnswer(own));
  HostAnswer a = ResolveAddress(b);
  if (a.error) {
    WSASetLastError(a.error);
    return nullptr;
  }
  return Static(a);
}

// WINSOCK.57
INT gethostname(char* name, INT namelen) {
  if (!Registered()) return SOCKET_ERROR;
  if (!name || namelen <= 0) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  OwnName own = ReadOwnName();
  std::string n = own.name;
  if (!own.set) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) < 0) {
      WSASetLastError(WSAENETDOWN);
      return SOCKET_ERROR;
    }
    n = host;
  }
  if (n.size() + 1 > static_cast<size_t>(namelen)) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::memcpy(name, n.c_str(), n.size() + 1);
  return 0;
}

// WINSOCK.103
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, INT buflen) {
  if (!Registered()) return 0;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return 0;
  }
  OwnName own = ReadOwnName();
  if (own.set && SameName(own.name, name)) {
    HostAnswer a = OwnAnswer(own);
    return Start(hwnd, msg, buf, buflen, [a] { return a; });
  }
  std::string n = name;
  return Start(hwnd, msg, buf, buflen, [n] { return ResolveName(n); });
}

// WINSOCK.102
HANDLE WSAAsyncGetHostByAddr(HWND hwnd, UINT msg, const char* addr, INT len, INT type, char* buf,
                             INT buflen) {
  if (!Registered()) return 0;
  if (!addr || len != 4 || type != WS_AF_INET) {
    WSASetLastError(!addr ? WSAEFAULT : WSAEAFNOSUPPORT);
    return 0;
  }
  std::array<uint8_t, 4> b;
  std::memcpy(b.data(), addr, 4);
  OwnName own = ReadOwnName();
  if (own.set && own.address == b) {
    HostAnswer a = OwnAnswer(own);
    return Start(hwnd, msg, buf, buflen, [a] { return a; });
  }
  return Start(hwnd, msg, buf, buflen, [b] { return ResolveAddress(b); });
}

// WINSOCK.108
INT WSACancelAsyncRequest(HANDLE request) {
  WsState& st = S();
  auto it = st.lookups.find(request);
  if (it == st.lookups.end()) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  st.lookups.erase(it);
  Pc::current().scheduler().endThreadWork();
  return 0;
}

}  // namespace pcv::winsock
