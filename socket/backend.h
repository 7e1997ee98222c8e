// The request channel to a network back end: a resident DOS network module
// found by its "peltonet" interrupt, or the back-end DLL nb<type>.dll, both
// served through one NetConfigTable.  Sockets of kind 2 (module sockets)
// turn into requests on it.
#pragma once

#include <cstdint>
#include <string>

#include "socket/netconfig.h"
#include "socket/state.h"

namespace pcv::vostsock {

// The back-end part of a module socket.
struct ModulePart {
  INT slot = -1;         // the back end's slot, -1 until it gave one
  WORD port = 0;         // bound port, host order
  WORD protocol = 0;
  bool bound = false;
  WORD linger = 1;
  BYTE object[14] = {};  // DECnet object block
  BYTE peer[16] = {};    // peer address stored at connect or accept
};

// Opens the back end of a network type; true when one is bound.
bool backendOpen(const std::string& type);
// Close-all; with `final` also unloads the back end and frees everything.
void backendClose(bool final);
bool backendBound();
// The calling task's back-end error of its last request (1000 + this is
// what a failing call reports).
WORD backendError();

// Module sockets (VKSOCKET's side and the calls by kind).
INT moduleCreate(int s, INT family, INT type, INT protocol);
INT moduleBind(int s, const void* address, INT length);
INT moduleListen(int s);
INT moduleAccept(int s, void* address, INT* length);
INT moduleConnect(int s, const void* address, INT length);
INT moduleRecv(int s, LPSTR buffer, INT length, INT flags);
INT moduleSend(int s, LPCSTR buffer, INT length, INT flags);
INT moduleRecvFrom(int s, LPSTR buffer, INT length, INT flags, void* address, INT* addressLength);
INT moduleSendTo(int s, LPCSTR buffer, INT length, INT flags, const void* address, INT addressLength);
INT moduleClose(int s);
INT modulePeerName(int s, void* address, INT* length);
INT moduleSockName(int s, void* address, INT* length);
INT moduleSetOption(int s, INT option, const void* value, INT length);
INT moduleIoctl(int s, DWORD request, DWORD* argument);
const ModulePart& modulePart(int s);

// VKSELECT's module part: the slot masks of the sets' module sockets.
struct ModuleSelect {
  bool any = false;       // the sets hold module sockets
  DWORD readMask = 0;
  DWORD writeMask = 0;
  int count = 0;          // highest slot plus one
  bool datagrams = false; // the read set holds datagram sockets
  DWORD step = 0;         // the select's polling step for this part
};
ModuleSelect moduleSelectPrepare(const SocketSet& read, const SocketSet& write, int count);
// One poll: adds ready module sockets to the out sets; the module count,
// or -1 with the error stored.
int moduleSelectPoll(const ModuleSelect& ms, const SocketSet& read, const SocketSet& write, int count,
                     SocketSet& readOut, SocketSet& writeOut);

// Request 11: the host record (laid out as NetHostRecord) for a name, or
// nullptr with the back-end error kept.  The record and what it points at
// lie in the transfer buffer until the next request.
const net::NetHostRecord* moduleHostByName(LPCSTR name);
// Host address of a far pointer of a host record.
const void* moduleHostPointer(FARPTR p, DWORD length);
// Request 16.
INT moduleRunClient(LPCSTR host, LPCSTR user, LPCSTR password, LPCSTR account, LPCSTR command);

// The logger to "diaginput" (background task's log): never blocks.
void logDiagnostic(const std::string& text);

}  // namespace pcv::vostsock
