// VKGETHOSTBYNAME, VKGETHOSTBYADDR and VKGETHOSTNAME: the bound stack first,
// then the back end's request 11, then the hosts file.  The records are the
// library's own, shared by every task: each call overwrites them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/backend.h"
#include "socket/hostnames.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

constexpr INT kLookupBuffer = 1152;

struct Record {
  ws::HOSTENT host{};
  char* aliases[kHostsAliasMax + 1] = {};
  BYTE address[16] = {};
  char* addressList[2] = {};
};

struct HostRecords {
  Record literal;
  Record copy;
  char copyName[64] = {};
  Record hostsFile;
  Record localId;
  HostsLine hostsLine;
  char localName[256] = {};  // the cached local host name
  char lookupBuffers[kMaxTasks][kLookupBuffer] = {};
  BackendHostLookup backend = nullptr;
};

HostRecords& H() { return DllData<HostRecords>(VostsockModule()); }

ws::HOSTENT* Fill(Record& r, char* name, WORD type, WORD length, const void* address) {
  length = std::min<WORD>(length, sizeof r.address);
  std::memcpy(r.address, address, length);
  r.addressList[0] = reinterpret_cast<char*>(r.address);
  r.addressList[1] = nullptr;
  r.host.h_name = name;
  r.host.h_aliases = r.aliases;
  r.host.h_addrtype = static_cast<INT>(type);
  r.host.h_length = static_cast<INT>(length);
  r.host.h_addr_list = r.addressList;
  return &r.host;
}

// The copy record: the name (at most 63 characters), no aliases, and the
// first address of the source.
ws::HOSTENT* Copy(const char* name, WORD type, WORD length, const void* address) {
  HostRecords& h = H();
  std::snprintf(h.copyName, sizeof h.copyName, "%s", name ? name : "");
  ws::HOSTENT* r = Fill(h.copy, h.copyName, type, length, address);
  r->h_aliases = nullptr;
  return r;
}

ws::HOSTENT* CopyOf(const ws::HOSTENT* src) {
  if (!src || !src->h_addr_list || !src->h_addr_list[0]) return nullptr;
  return Copy(src->h_name, static_cast<WORD>(src->h_addrtype), static_cast<WORD>(src->h_length),
              src->h_addr_list[0]);
}

// Waits until the task's look-up h completes; an interrupt does not end it.
bool WaitForLookup(int slot, HANDLE h) {
  TaskEntry& t = S().tasks[slot];
  t.lookupDone = 0;
  t.lookupInfo = 0;
  while (S().tasks[slot].lookupDone != h) {
    if (waitEvent(WAIT_MESSAGE, 0) < 0) {
      if (VKGETERRNO() != VKE_INTERRUPTED) return false;
      S().tasks[slot].err = 0;
    }
  }
  WORD error = HIWORD(S().tasks[slot].lookupInfo);
  if (error) {
    setErrno(error);
    return false;
  }
  return true;
}

ws::HOSTENT* AsyncLookup(int slot, HANDLE h) {
  if (!h || !WaitForLookup(slot, h)) return nullptr;
  return CopyOf(reinterpret_cast<ws::HOSTENT*>(H().lookupBuffers[slot]));
}

// A NEWT look-up started with request r: waited for, then cancelled in any
// case; a failure leaves 11001.
ws::HOSTENT* NewtLookup(int slot, INT r) {
  if (r <= 0) {
    setErrno(-r);
    return nullptr;
  }
  bool ok = WaitForLookup(slot, static_cast<HANDLE>(r));
  Newt().cancel_async_request(r);
  if (ok) {
    if (ws::HOSTENT* h = CopyOf(reinterpret_cast<ws::HOSTENT*>(H().lookupBuffers[slot]))) return h;
  }
  setErrno(WSAHOST_NOT_FOUND);
  return nullptr;
}

// Request 11 through the request channel, its record read through its far
// pointers (the name at most 63 characters, the address as long as the
// record says, at most 16 bytes); false with the channel's error kept.
bool ChannelLookup(const char* name, BackendHostAnswer& a, INT& error) {
  const net::NetHostRecord* r = moduleHostByName(name);
  if (!r) {
    error = VKGETERRNO() > 1000 ? VKGETERRNO() - 1000 : 0;
    return false;
  }
  a = BackendHostAnswer{};
  for (WORD i = 0; i < 63; ++i) {
    const char* c = static_cast<const char*>(moduleHostPointer(r->name + i, 1));
    if (!c || !*c) break;
    a.name += *c;
  }
  a.type = r->addressType;
  a.length = std::min<WORD>(r->addressLength, sizeof a.address);
  const void* addr = moduleHostPointer(r->addressList, a.length);
  if (!addr) return false;
  std::memcpy(a.address, addr, a.length);
  return true;
}

// The bound back end's look-up: the request channel's, or a test's stand-in.
BackendHostLookup BackendLookup() {
  if (H().backend) return H().backend;
  return backendBound() ? &ChannelLookup : nullptr;
}

ws::HOSTENT* Backend(const char* text) {
  BackendHostLookup lookup = BackendLookup();
  if (!lookup) return nullptr;
  BackendHostAnswer a;
  INT error = 0;
  if (!lookup(text, a, error)) {
    setErrno(1000 + error);
    return nullptr;
  }
  return Copy(a.name.c_str(), a.type, a.length, a.address);
}

ws::HOSTENT* HostsRecord() {
  HostRecords& h = H();
  HostsLine& l = h.hostsLine;
  Record& r = h.hostsFile;
  std::copy(std::begin(l.aliases), std::end(l.aliases), r.aliases);
  return Fill(r, l.name, VKAF_INET, 4, &l.address);
}

bool NameMatches(const HostsLine& l, const void* key) {
  const char* name = static_cast<const char*>(key);
  if (strcasecmp(l.name, name) == 0) return true;
  for (char* const* a = l.aliases; *a; ++a) {
    if (strcasecmp(*a, name) == 0) return true;
  }
  return false;
}

bool AddressMatches(const HostsLine& l, const void* key) {
  return std::memcmp(&l.address, key, 4) == 0;
}

ws::HOSTENT* NotFound() {
  // Nothing answered and nothing said why: the name is unknown.
  int slot = currentSlot();
  if (slot >= 0 && S().tasks[slot].err == 0) setErrno(WSAHOST_NOT_FOUND);
  return nullptr;
}

}  // namespace

void SetBackendHostLookup(BackendHostLookup lookup) { H().backend = lookup; }

// VOSTSOCK.28
void* VKGETHOSTBYNAME(LPCSTR name) {
  BlockingCall call;
  if (!name) return NotFound();
  HostRecords& h = H();
  DWORD literal = VKINET_ADDR(name);
  if (literal != 0xFFFFFFFFu) {
    h.literal.aliases[0] = nullptr;
    return Fill(h.literal, const_cast<char*>(name), VKAF_INET, 4, &literal);
  }
  int slot = currentSlot();
  if (slot >= 0) S().tasks[slot].err = 0;
  if (WinsockBound()) {
    const WinsockBinding& b = S().winsock;
    if (b.quirks.asyncLookup) {
      if (slot < 0) return nullptr;
      HANDLE req = b.p.WSAAsyncGetHostByName(S().window, WM_VK_HOSTLOOKUP + slot, name,
                                             h.lookupBuffers[slot], kLookupBuffer);
      if (ws::HOSTENT* r = AsyncLookup(slot, req)) return r;
    } else if (b.quirks.syncLookup || strcasecmp(name, h.localName) == 0) {
      if (ws::HOSTENT* r = b.p.gethostbyname(name)) return r;
      setErrno(0);
    }
  }
  if (NewtBound()) {
    if (h.localName[0] && std::strcmp(name, h.localName) == 0) {
      if (DWORD id = Newt().gethostid()) {
        h.localId.aliases[0] = nullptr;
        return Fill(h.localId, h.localName, VKAF_INET, 4, &id);
      }
    }
    if (slot < 0) return nullptr;
    INT r = Newt().async_gethostbyname(S().window, WM_VK_HOSTLOOKUP + slot, name,
                                       h.lookupBuffers[slot], kLookupBuffer);
    if (ws::HOSTENT* rec = NewtLookup(slot, r)) return rec;
    // A look-up NEWT would not start ends the search.
    if (r <= 0) return nullptr;
  }
  if (ws::HOSTENT* r = Backend(name)) return r;
  if (ScanHostsFile(h.hostsLine, NameMatches, name)) return HostsRecord();
  return NotFound();
}

// VOSTSOCK.27
void* VKGETHOSTBYADDR(LPCSTR address, INT length, INT type) {
  BlockingCall call;
  if (!address) return NotFound();
  HostRecords& h = H();
  int slot = currentSlot();
  if (slot >= 0) S().tasks[slot].err = 0;
  bool toHostsFile = false;
  if (WinsockBound()) {
    const WinsockBinding& b = S().winsock;
    if (b.quirks.asyncLookup) {
      if (slot < 0) {
        toHostsFile = true;
      } else {
        HANDLE req = b.p.WSAAsyncGetHostByAddr(S().window, WM_VK_HOSTLOOKUP + slot, address, length,
                                               type, h.lookupBuffers[slot], kLookupBuffer);
        if (!req) {
          setErrno(0);
          toHostsFile = true;
        } else if (ws::HOSTENT* r = AsyncLookup(slot, req)) {
          return r;
        }
      }
    }
    if (!toHostsFile && b.quirks.syncLookup) {
      if (ws::HOSTENT* r = b.p.gethostbyaddr(address, length, type)) return r;
      toHostsFile = true;
    }
  }
  if (!toHostsFile && NewtBound() && slot >= 0) {
    INT r = Newt().async_gethostbyaddr(S().window, WM_VK_HOSTLOOKUP + slot, address, length, type,
                                       h.lookupBuffers[slot], kLookupBuffer);
    if (ws::HOSTENT* rec = NewtLookup(slot, r)) return rec;
    toHostsFile = r <= 0;
  }
  if (!toHostsFile && BackendLookup()) {
    char text[24];
    const BYTE* a = reinterpret_cast<const BYTE*>(address);
    if (length == 4) {
      DWORD v;
      std::memcpy(&v, a, 4);
      std::snprintf(text, sizeof text, "%s", VKINET_NTOA(v));
    } else if (length == 2) {
      WORD v = static_cast<WORD>(a[0] | (a[1] << 8));
      std::snprintf(text, sizeof text, "%u.%u", v >> 10, v & 0x3FF);
    }
    if (length == 4 || length == 2) {
      if (ws::HOSTENT* r = Backend(text)) return r;
    }
  }
  if (length == 4 && ScanHostsFile(h.hostsLine, AddressMatches, address)) return HostsRecord();
  return NotFound();
}

// VOSTSOCK.29
INT VKGETHOSTNAME(LPSTR buffer, INT length) {
  BlockingCall call;
  if (!buffer || length <= 0) return fail(WSAEFAULT);
  HostRecords& h = H();
  if (WinsockBound() && S().winsock.p.gethostname) {
    std::memset(buffer, 0, length);
    if (S().winsock.p.gethostname(buffer, length) == 0) {
      std::snprintf(h.localName, sizeof h.localName, "%.*s", static_cast<int>(length), buffer);
      return 0;
    }
  }
  if (NewtBound()) {
    std::memset(buffer, 0, length);
    if (Newt().gethostname(buffer, length) == 0) {
      std::snprintf(h.localName, sizeof h.localName, "%.*s", static_cast<int>(length), buffer);
      return 0;
    }
  }
  if (BackendHostLookup lookup = BackendLookup()) {
    BackendHostAnswer a;
    INT error = 0;
    if (lookup("", a, error)) {
      if (!a.name.empty() && a.name.size() < static_cast<size_t>(length)) {
        std::memcpy(buffer, a.name.c_str(), a.name.size() + 1);
        return 0;
      }
      char text[24];
      if (a.type == VKAF_DECNET) {
        WORD v = static_cast<WORD>(a.address[0] | (a.address[1] << 8));
        std::snprintf(text, sizeof text, "%u.%u", v >> 10, v & 0x3FF);
      } else {
        DWORD v;
        std::memcpy(&v, a.address, 4);
        std::snprintf(text, sizeof text, "%s", VKINET_NTOA(v));
      }
      if (std::strlen(text) < static_cast<size_t>(length)) {
        std::memcpy(buffer, text, std::strlen(text) + 1);
        return 0;
      }
    } else {
      return fail(1000 + error);
    }
  }
  auto* r = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME("localhost"));
  if (r && r->h_addr_list && r->h_addr_list[0]) {
    DWORD v;
    std::memcpy(&v, r->h_addr_list[0], 4);
    if (v != VKHTONL(0x7F000001)) {
      const char* text = VKINET_NTOA(v);
      if (std::strlen(text) < static_cast<size_t>(length)) {
        std::memcpy(buffer, text, std::strlen(text) + 1);
        return 0;
      }
    }
  }
  return fail(VKE_NOBACKEND);
}

}  // namespace pcv::vostsock
