// VOSTSOCK.DLL and VKMAIN.EXE: the export table by ordinal.
#include "platform/kernel/module.h"

#include "socket/state.h"

namespace pcv::vostsock {

namespace {

// VOSTSOCK.40-64: the SNMP agent is reached only through NEWT, which is not
// bound here; SNMP_OPENAGT answers 0 (no agent) and so do the forwarders.
DWORD SnmpUnavailable() { return 0; }

#define VK_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}
#define SNMP_ROW(ord, name) ExportRow{ord, name, PCV_PROC(SnmpUnavailable)}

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
            SNMP_ROW(40, "SNMP_CLOSEAGT"),
            SNMP_ROW(41, "SNMP_COUNTVB"),
            SNMP_ROW(42, "SNMP_CREATEMSG"),
            SNMP_ROW(43, "SNMP_DESTROYMSG"),
            SNMP_ROW(44, "SNMP_GETCOMMUNITY"),
            SNMP_ROW(45, "SNMP_GETPDUREQUEST"),
            SNMP_ROW(46, "SNMP_GETREQUEST"),
            SNMP_ROW(47, "SNMP_GETVB"),
            SNMP_ROW(48, "SNMP_GETVERSION"),
            SNMP_ROW(49, "SNMP_NEXTVB"),
            SNMP_ROW(50, "SNMP_OPENAGT"),
            SNMP_ROW(51, "SNMP_PUTREPLY"),
            SNMP_ROW(52, "SNMP_PUTTRAP"),
            SNMP_ROW(53, "SNMP_REWINDVB"),
            SNMP_ROW(54, "SNMP_SETAGENTADDR"),
            SNMP_ROW(55, "SNMP_SETCOMMUNITY"),
            SNMP_ROW(56, "SNMP_SETENTERPRISE"),
            SNMP_ROW(57, "SNMP_SETGENERICTRAP"),
            SNMP_ROW(58, "SNMP_SETPDUREQUEST"),
            SNMP_ROW(59, "SNMP_SETREQUESTID"),
            SNMP_ROW(60, "SNMP_SETTIMESTAMP"),
            SNMP_ROW(61, "SNMP_SETVB"),
            SNMP_ROW(62, "SNMP_SETVERSION"),
            SNMP_ROW(63, "SNMP_GETSOURCEADDR"),
            SNMP_ROW(64, "SNMP_SETERRSTATUS"),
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
