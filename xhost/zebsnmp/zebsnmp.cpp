// ZEBSNMP: finds the virtual device's entry once and moves registers.
#include "xhost/zebsnmp/zebsnmp.h"

#include "platform/dos/int2f.h"
#include "platform/dpmi/dpmi.h"

namespace pcv::zebsnmp {

namespace {

constexpr WORD kDeviceId = 0x329B;
constexpr WORD kFailed = 0xFFFF;

struct Data {
  FARPTR entry = 0;
  WORD status = STATUS_NO_DEVICE;
};

const ModuleDef& Def();
Data& D() { return DllData<Data>(Def()); }

// Calls the device with AL = code; false (and nothing called) without it.
bool Call(BYTE code, dpmi::Regs& r) {
  FARPTR entry = D().entry;
  if (!entry) return false;
  r.setAl(code);
  return dos::CallVirtualDevice(entry, r);
}

// Result A: CX:BX, or 0 when the device failed.
DWORD ResultA(BYTE code, dpmi::Regs r = {}) {
  if (!Call(code, r) || r.ax == kFailed) return 0;
  return (DWORD(r.cx) << 16) | r.bx;
}

// The interface services enter the device with DX = 0.
DWORD Interface(BYTE code) {
  dpmi::Regs r;
  r.dx = 0;
  return ResultA(code, r);
}

// vxdSnmpLibMain: INT 2Fh 1600h, then 1684h for the device.  The library
// loads whatever it finds.
int vxdSnmpLibMain(HINSTANCE, WORD, WORD, LPSTR) {
  Data& d = D();
  dpmi::Regs r;
  r.ax = 0x1600;
  dos::Int2FProtected(r);
  if ((r.al() & 0x7F) == 0) {
    d.status = STATUS_NOT_ENHANCED;
    return 1;
  }
  dpmi::Regs q;
  q.ax = 0x1684;
  q.bx = kDeviceId;
  dos::Int2FProtected(q);
  d.entry = MAKELP(q.es, q.di);
  d.status = d.entry ? STATUS_FOUND : STATUS_NO_DEVICE;
  return 1;
}

}  // namespace

// ZEBSNMP.2 ... ZEBSNMP.14, in the order of the device's services.
DWORD VXDSNMP_INIT() { return ResultA(0x27); }

WORD VXDSNMP_GET_AT(DWORD a, WORD b, DWORD d) {
  dpmi::Regs r;
  r.cx = HIWORD(a);
  r.bx = LOWORD(a);
  r.dx = b;
  r.di = HIWORD(d);
  r.si = LOWORD(d);
  return Call(0x28, r) ? r.ax : 0;
}

namespace {
void SetAt(BYTE code, DWORD a, DWORD b) {
  dpmi::Regs r;
  r.cx = HIWORD(a);
  r.bx = LOWORD(a);
  r.di = HIWORD(b);
  r.si = LOWORD(b);
  Call(code, r);
}
}  // namespace

void VXDSNMP_SET_AT_PHYS(DWORD a, DWORD b) { SetAt(0x29, a, b); }
void VXDSNMP_SET_AT_NADDR(DWORD a, DWORD b) { SetAt(0x2A, a, b); }
DWORD VXDSNMP_IP_INIT() { return ResultA(0x2B); }
DWORD VXDSNMP_GETNETMASK() { return Interface(0x19); }
DWORD VXDSNMP_GETBCAST() { return Interface(0x1A); }
DWORD VXDSNMP_GETIPADDR() { return Interface(0x18); }
DWORD VXDSNMP_ICMP_INIT() { return ResultA(0x2C); }
DWORD VXDSNMP_TCP_INIT() { return ResultA(0x2D); }
DWORD VXDSNMP_GET_ESTAB_CONN() { return ResultA(0x2E); }

// The first argument goes BX high, CX low: the other way round from the
// two set calls.
WORD VXDSNMP_LOCATEPCB(DWORD a, DWORD b) {
  dpmi::Regs r;
  r.bx = HIWORD(a);
  r.cx = LOWORD(a);
  r.di = HIWORD(b);
  r.si = LOWORD(b);
  return Call(0x2F, r) ? r.ax : 0;
}

DWORD VXDSNMP_UDP_INIT() { return ResultA(0x30); }

namespace {

#define ZS_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}
const ModuleDef kZebsnmp{
    .name = "ZEBSNMP",
    .fileName = "ZEBSNMP.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            ZS_ROW(2, VXDSNMP_INIT),
            ZS_ROW(3, VXDSNMP_GET_AT),
            ZS_ROW(4, VXDSNMP_SET_AT_PHYS),
            ZS_ROW(5, VXDSNMP_SET_AT_NADDR),
            ZS_ROW(6, VXDSNMP_IP_INIT),
            ZS_ROW(7, VXDSNMP_GETNETMASK),
            ZS_ROW(8, VXDSNMP_GETBCAST),
            ZS_ROW(9, VXDSNMP_GETIPADDR),
            ZS_ROW(10, VXDSNMP_ICMP_INIT),
            ZS_ROW(11, VXDSNMP_TCP_INIT),
            ZS_ROW(12, VXDSNMP_GET_ESTAB_CONN),
            ZS_ROW(13, VXDSNMP_LOCATEPCB),
            ZS_ROW(14, VXDSNMP_UDP_INIT),
        },
    .libMain = vxdSnmpLibMain,
};
ModuleRegistration reg(kZebsnmp);

const ModuleDef& Def() { return kZebsnmp; }

}  // namespace

const ModuleDef& ZebsnmpModule() { return kZebsnmp; }
WORD ZebsnmpStatus() { return D().status; }

}  // namespace pcv::zebsnmp
