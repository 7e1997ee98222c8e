// Stand-in for the protocol driver of the LAN Manager, HP ARPA and 3Com TCP
// stacks: TCPDRV.DOS, loaded from CONFIG.SYS, installs the character device
// TCPDRV$ and stays resident.  The stacks' DOS sockets library finds the
// driver through that device; its calls are served by the same host-socket
// engine as WSOCKETS.DLL (the driver's own protocol is the stack's).
#include "platform/vendor/wsockets.h"

#include <memory>

#include "platform/dos/devices.h"
#include "platform/dos/program.h"

namespace pcv::vendor {

namespace {

class TcpDriver : public dos::DosFile {
 public:
  int32_t read(uint8_t*, uint32_t, uint16_t*) override { return 0; }
  int32_t write(const uint8_t*, uint32_t count, uint16_t*) override { return static_cast<int32_t>(count); }
};

int TcpdrvMain(dos::DosProgramContext& ctx) {
  dos::InstallDevice("TCPDRV$", [](uint8_t, uint16_t*) { return std::make_shared<TcpDriver>(); });
  ctx.print("TCPDRV$ installed\r\n");
  ctx.keep(0, ctx.paragraphs);
}

const ModuleDef kTcpdrv{.name = "TCPDRV", .fileName = "TCPDRV.DOS", .kind = ModuleKind::DosProgram,
                        .dosMain = TcpdrvMain};
ModuleRegistration regTcpdrv(kTcpdrv);

}  // namespace

const ModuleDef& TcpdrvModule() { return kTcpdrv; }
bool TcpdrvPresent() { return dos::FindDevice("TCPDRV$") != nullptr; }

}  // namespace pcv::vendor
