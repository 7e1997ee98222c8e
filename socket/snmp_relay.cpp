// The SNMP relay to NEWT's snmp.dll.
#include "socket/snmp_relay.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

struct SnmpRelay {
  HINSTANCE dll = 0;
  SnmpProcs procs;
  HTASK opener = 0;
};

SnmpRelay& R() { return DllData<SnmpRelay>(VostsockModule()); }

template <class F>
bool BindOne(HINSTANCE dll, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(dll, name));
  return slot != nullptr;
}

// Loads snmp.dll once and binds its 25 entries; a missing one leaves it
// unbound, so that the next open tries again.
bool BindSnmp() {
  SnmpRelay& r = R();
  if (r.procs.SNMP_openagt) return true;
  if (!r.dll) {
    HINSTANCE dll = LoadLibrary("snmp.dll");
    if (dll < 32) {
      setErrno(100 + dll);
      return false;
    }
    r.dll = dll;
  }
  SnmpProcs p;
  bool ok = BindOne(r.dll, "SNMP_openagt", p.SNMP_openagt);
#define VK_SNMP_BIND(ord, exp, entry) ok &= BindOne(r.dll, #entry, p.entry);
  VK_SNMP_FORWARDERS(VK_SNMP_BIND)
#undef VK_SNMP_BIND
  if (ok) r.procs = p;
  return ok;
}

}  // namespace

const SnmpProcs& BoundSnmp() { return R().procs; }

// VOSTSOCK.50
DWORD SNMP_OPENAGT(HWND, UINT, DWORD trapAddress, WORD trapPort, WORD reserved) {
  if (!NewtBound() || !BindSnmp()) return 0;
  DWORD agent = R().procs.SNMP_openagt(S().window, WM_VK_SNMP, trapAddress, trapPort, reserved);
  if (agent) R().opener = GetCurrentTask();
  return agent;
}

void RelaySnmp() {
  auto& st = S();
  HTASK opener = R().opener;
  int slot = findTask(opener);
  if (slot < 0) return;
  // The opener's select ends even though none of its sockets is ready.
  st.tasks[slot].snmpWake = true;
  PostAppMessage(opener, WM_VK_WAKEUP, 0, static_cast<LPARAM>(++st.wakeSequence));
}

}  // namespace pcv::vostsock
