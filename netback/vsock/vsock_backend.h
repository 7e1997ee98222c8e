// The request handlers of the back ends over a vendor's BSD-style socket
// library (HP ARPA Services, 3Com TCP, LAN Manager TCP): one source for the
// DLL builds over WSOCKETS.DLL and the DOS builds over the stack's DOS
// sockets library.
#pragma once

#include <cstdint>
#include <string>

#include "netback/shell/backend.h"
#include "platform/vendor/wsockets.h"

namespace pcv::net::vsock {

// The vendor library's calls, bound per build.
struct VendorOps {
  vendor::WsAccept accept = nullptr;
  vendor::WsBind bind = nullptr;
  vendor::WsClose close = nullptr;
  vendor::WsConnect connect = nullptr;
  vendor::WsGetHostName gethostname = nullptr;
  vendor::WsIoctl ioctl = nullptr;
  vendor::WsListen listen = nullptr;
  vendor::WsRecv recv = nullptr;
  vendor::WsRecvFrom recvfrom = nullptr;
  vendor::WsSelect select = nullptr;
  vendor::WsSend send = nullptr;
  vendor::WsSendTo sendto = nullptr;
  vendor::WsSetSockOpt setsockopt = nullptr;
  vendor::WsSocket socket = nullptr;
  vendor::WsGetHostByName gethostbyname = nullptr;
  vendor::WsGetHostByAddr gethostbyaddr = nullptr;
  vendor::WsHtons htons = nullptr;
  vendor::WsHtonl htonl = nullptr;
};

// What differs between the builds.
struct Build {
  const BackEnd* backEnd = nullptr;
  bool dll = true;              // DLL: flags passed to recv/send; request 12 does nothing
  bool setsSelectServed = false;  // the HP ARPA DLL marks byte 36 in its listen
  // Binds the vendor calls; false when the stack is not there.
  bool (*bind)(VendorOps& ops) = nullptr;
};

struct State {
  const Build* build = nullptr;
  VendorOps ops;
  bool bound = false;
  INT slots[32];
  INT listeners[3] = {-1, -1, -1};  // services 1, 5 and 10
  INT err = 0;                     // the error cell every vendor call fills
  uint8_t hostWork[64] = {};
  uint32_t seed = 1;               // the run-time generator's state
  State() {
    for (INT& s : slots) s = -1;
  }
};

// A host name that is an address: four decimal parts, each 0-255, and
// nothing else; false for any other name.
bool DottedAddress(const std::string& name, uint8_t out[4]);

// The handler table entries of this source.
void NetListen(NetCall& c);
void NetAccept(NetCall& c);
void NetConnect(NetCall& c);
void NetSocketNumber(NetCall& c);
void NetRead(NetCall& c);
void NetWrite(NetCall& c);
void NetSelect(NetCall& c);
void NetRecvfrom(NetCall& c);
void NetSendto(NetCall& c);
void NetClose(NetCall& c);
void NetGetHostByName(NetCall& c);
void NetCloseAll(NetCall& c);
void NetNoAction(NetCall& c);
// NetInitBackEnd / NetProbeStack.
bool NetInitBackEnd(NetCall& c);
bool NetProbeStack(NetCall& c, WORD, WORD, WORD);
bool Reportable(NetCall& c, WORD& error);

// A handler table of this source for a build.
#define PCV_VSOCK_HANDLERS(closeAll)                                                                   \
  {nullptr, ::pcv::net::vsock::NetListen, ::pcv::net::vsock::NetAccept, ::pcv::net::vsock::NetConnect, \
   ::pcv::net::vsock::NetSocketNumber, ::pcv::net::vsock::NetRead, ::pcv::net::vsock::NetWrite,        \
   ::pcv::net::vsock::NetSelect, ::pcv::net::vsock::NetRecvfrom, ::pcv::net::vsock::NetSendto,         \
   ::pcv::net::vsock::NetClose, ::pcv::net::vsock::NetGetHostByName, closeAll, nullptr, nullptr,       \
   nullptr, ::pcv::net::vsock::NetNoAction}

}  // namespace pcv::net::vsock
