// VOSTSOCK.DLL and VKMAIN.EXE: the export table by ordinal.
#include "platform/kernel/module.h"

#include "socket/snmp_relay.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

#define VK_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}
// The forwarders are function pointers already.
#define SNMP_ROW(ord, exp, entry) ExportRow{ord, #exp, reinterpret_cast<::win16::FARPROC>(exp)},

const ModuleDef kVostsock{
    .name = "VOSTSOCK",
    .fileName = "VOSTSOCK.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            VK_ROW(1, VKMAIN),
            VK_ROW(2, VKSTARTUP),
            VK_ROW(3, VKCLEANUP),
            VK_ROW(4, VKACCEPT),
            VK_ROW(5, VKBIND),
            VK_ROW(6, VKCLOSESOCKET),
            VK_ROW(7, VKCONNECT),
            VK_ROW(8, VKGETPEERNAME),
            VK_ROW(9, VKGETSOCKNAME),
            VK_ROW(10, VKGETSOCKOPT),
            VK_ROW(11, VKHTONL),
            VK_ROW(12, VKHTONS),
            VK_ROW(13, VKINET_ADDR),
            VK_ROW(14, VKINET_NTOA),
            VK_ROW(15, VKIOCTLSOCKET),
            VK_ROW(16, VKLISTEN),
            VK_ROW(17, VKNTOHL),
            VK_ROW(18, VKNTOHS),
            VK_ROW(19, VKRECV),
            VK_ROW(20, VKRECVFROM),
            VK_ROW(21, VKSELECT),
            VK_ROW(22, VKSEND),
            VK_ROW(23, VKSENDTO),
            VK_ROW(24, VKSETSOCKOPT),
            VK_ROW(25, VKSHUTDOWN),
            VK_ROW(26, VKSOCKET),
            VK_ROW(27, VKGETHOSTBYADDR),
            VK_ROW(28, VKGETHOSTBYNAME),
            VK_ROW(29, VKGETHOSTNAME),
            VK_ROW(30, VKINTERRUPT),
            VK_ROW(31, VKGETERRNO),
            VK_ROW(32, VKFCNTL),
            VK_ROW(33, VKOPEN),
            VK_ROW(34, VOSTSOCKWINDOWPROC),
            VK_ROW(35, VKCHECKMESSAGE),
            VK_ROW(36, VKRUNCLIENT),
            VK_ROW(37, VKWAITMUTEX),
            VK_ROW(38, VKRELEASEMUTEX),
            // VOSTSOCK.40-64: forwarders to NEWT's snmp.dll (snmp_relay.h).
            VK_SNMP_FORWARDERS(SNMP_ROW)
            VK_ROW(50, SNMP_OPENAGT),
        },
};

const ModuleDef kVkmain{
    .name = "VKMAIN",
    .fileName = "VKMAIN.EXE",
    .kind = ModuleKind::Program,
    .imports = {"VOSTSOCK"},
    .winMain = VkmainWinMain,
};

ModuleRegistration regVostsock(kVostsock);
ModuleRegistration regVkmain(kVkmain);

}  // namespace

const ModuleDef& VostsockModule() { return kVostsock; }
const ModuleDef& VkmainModule() { return kVkmain; }

}  // namespace pcv::vostsock
