// The HP ARPA Services, 3Com TCP and LAN Manager TCP back ends: one handler
// source (netback/vsock), five builds.
//
//   nbhparpa.dll  WSOCKETS.DLL, HP's ordinals      "HPARPA"  7
//   nb3comnt.dll  WSOCKETS.DLL, 3Com's ordinals    "HPARPA"  7 (HP's names, unchanged)
//   nbmslnmn.exe  the stack's DOS sockets library  "MSLNMN" 13
//   nbhparpa.exe  the same                          "HPARPA"  7
//   nb3comnt.exe  the same                          "3COMNT" 12
#include <memory>

#include "netback/hparpa/hparpa.h"
#include "netback/shell/dll_shell.h"
#include "netback/shell/dos_module.h"
#include "netback/vsock/vsock_backend.h"
#include "platform/kernel/kernel.h"

namespace pcv::net::hparpa {

namespace {

using vsock::VendorOps;

// The ordinals of the calls, in VendorOps order.
struct Ordinals {
  WORD accept, bind, close, connect, gethostname, ioctl, listen, recv, recvfrom, select, send, sendto,
      setsockopt, socket, gethostbyname, gethostbyaddr, htons, htonl;
};
constexpr Ordinals kHpOrdinals{1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 25, 32, 33};
constexpr Ordinals k3ComOrdinals{1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 18, 25, 26, 33, 34};

template <class F>
bool Take(F& to, win16::FARPROC p) {
  to = reinterpret_cast<F>(p);
  return p != nullptr;
}

// Binds the calls from an export lookup by ordinal.
template <class Lookup>
bool BindOrdinals(VendorOps& o, const Ordinals& n, Lookup get) {
  return Take(o.accept, get(n.accept)) & Take(o.bind, get(n.bind)) & Take(o.close, get(n.close)) &
         Take(o.connect, get(n.connect)) & Take(o.gethostname, get(n.gethostname)) &
         Take(o.ioctl, get(n.ioctl)) & Take(o.listen, get(n.listen)) & Take(o.recv, get(n.recv)) &
         Take(o.recvfrom, get(n.recvfrom)) & Take(o.select, get(n.select)) & Take(o.send, get(n.send)) &
         Take(o.sendto, get(n.sendto)) & Take(o.setsockopt, get(n.setsockopt)) &
         Take(o.socket, get(n.socket)) & Take(o.gethostbyname, get(n.gethostbyname)) &
         Take(o.gethostbyaddr, get(n.gethostbyaddr)) & Take(o.htons, get(n.htons)) &
         Take(o.htonl, get(n.htonl));
}

// The DLLs import WSOCKETS.DLL: the PC's copy has one of the two layouts.
bool BindWsockets(VendorOps& o, const Ordinals& n) {
  win16::HINSTANCE h = win16::LoadLibrary("WSOCKETS.DLL");
  if (h <= 31) return false;
  bool ok = BindOrdinals(o, n, [h](WORD ord) { return win16::GetProcAddress(h, win16::MAKEINTRESOURCE(ord)); });
  if (!ok) win16::FreeLibrary(h);
  return ok;
}
bool BindHp(VendorOps& o) { return BindWsockets(o, kHpOrdinals); }
bool Bind3Com(VendorOps& o) { return BindWsockets(o, k3ComOrdinals); }

// The DOS builds link the stack's DOS sockets library: the same calls,
// through the driver's device TCPDRV$.
bool BindDosLibrary(VendorOps& o) {
  if (!vendor::TcpdrvPresent()) return false;
  const ModuleDef& lib = vendor::WsocketsHpModule();
  return BindOrdinals(o, kHpOrdinals, [&lib](WORD ord) -> win16::FARPROC {
    for (const auto& row : lib.exports) {
      if (row.ordinal == ord) return row.proc;
    }
    return nullptr;
  });
}

extern const BackEnd kHpDll, k3ComDll, kMslnmn, kHpExe, k3ComExe;
extern const ModuleDef kHpDllDef, k3ComDllDef;

const vsock::Build kHpDllBuild{&kHpDll, true, true, BindHp};
const vsock::Build k3ComDllBuild{&k3ComDll, true, false, Bind3Com};
const vsock::Build kMslnmnBuild{&kMslnmn, false, false, BindDosLibrary};
const vsock::Build kHpExeBuild{&kHpExe, false, false, BindDosLibrary};
const vsock::Build k3ComExeBuild{&k3ComExe, false, false, BindDosLibrary};

template <const vsock::Build& Bd>
std::shared_ptr<void> NewState() {
  auto s = std::make_shared<vsock::State>();
  s->build = &Bd;
  return s;
}

const BackEndInfo kHpInfo{"HPARPA", 7, "HP Arpa Services"};

const BackEnd kHpDll{.info = kHpInfo,
                     .handlers = PCV_VSOCK_HANDLERS(vsock::NetNoAction),
                     .newState = NewState<kHpDllBuild>,
                     .initBackEnd = vsock::NetInitBackEnd,
                     .reportable = vsock::Reportable,
                     .dll = &kHpDllDef};
const BackEnd k3ComDll{.info = kHpInfo,
                       .handlers = PCV_VSOCK_HANDLERS(vsock::NetNoAction),
                       .newState = NewState<k3ComDllBuild>,
                       .initBackEnd = vsock::NetInitBackEnd,
                       .reportable = vsock::Reportable,
                       .dll = &k3ComDllDef};
const BackEnd kMslnmn{.info = {"MSLNMN", 13, "Microsoft LAN Manager"},
                      .handlers = PCV_VSOCK_HANDLERS(vsock::NetCloseAll),
                      .newState = NewState<kMslnmnBuild>,
                      .probeStack = vsock::NetProbeStack,
                      .reportable = vsock::Reportable};
const BackEnd kHpExe{.info = kHpInfo,
                     .handlers = PCV_VSOCK_HANDLERS(vsock::NetCloseAll),
                     .newState = NewState<kHpExeBuild>,
                     .probeStack = vsock::NetProbeStack,
                     .reportable = vsock::Reportable};
const BackEnd k3ComExe{.info = {"3COMNT", 12, "3Com TCP"},
                       .handlers = PCV_VSOCK_HANDLERS(vsock::NetCloseAll),
                       .newState = NewState<k3ComExeBuild>,
                       .probeStack = vsock::NetProbeStack,
                       .reportable = vsock::Reportable};

const ModuleDef kHpDllDef = DllShell<kHpDll>::Module("NBHPLMX", "NBHPARPA.DLL");
const ModuleDef k3ComDllDef = DllShell<k3ComDll>::Module("NB3COMNT", "NB3COMNT.DLL");
const ModuleDef kMslnmnDef{.name = "NBMSLNMN", .fileName = "NBMSLNMN.EXE", .kind = ModuleKind::DosProgram,
                           .dosMain = DosModule<kMslnmn>::Main};
const ModuleDef kHpExeDef{.name = "NBHPARPX", .fileName = "NBHPARPA.EXE", .kind = ModuleKind::DosProgram,
                          .dosMain = DosModule<kHpExe>::Main};
const ModuleDef k3ComExeDef{.name = "NB3COMNX", .fileName = "NB3COMNT.EXE", .kind = ModuleKind::DosProgram,
                            .dosMain = DosModule<k3ComExe>::Main};

ModuleRegistration r1(kHpDllDef), r2(k3ComDllDef), r3(kMslnmnDef), r4(kHpExeDef), r5(k3ComExeDef);

}  // namespace

const ModuleDef& HparpaDll() { return kHpDllDef; }
const ModuleDef& ThreeComDll() { return k3ComDllDef; }
const ModuleDef& MslnmnExe() { return kMslnmnDef; }
const ModuleDef& HparpaExe() { return kHpExeDef; }
const ModuleDef& ThreeComExe() { return k3ComExeDef; }

}  // namespace pcv::net::hparpa
