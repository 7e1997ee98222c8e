// Internet sockets through NEWT's nmpcip.dll (socket kind 4).
#pragma once

#include "platform/newt/nmpcip.h"
#include "socket/vostsock.h"

namespace pcv::vostsock {

namespace nw = pcv::newt;

// The 25 entries of nmpcip.dll, bound by name.
struct NewtProcs {
  decltype(&nw::accept) accept;
  decltype(&nw::bind) bind;
  decltype(&nw::bindtowindow) bindtowindow;
  decltype(&nw::close_socket) close_socket;
  decltype(&nw::connect) connect;
  decltype(&nw::getdtablesize) getdtablesize;
  decltype(&nw::gethostbyaddr) gethostbyaddr;
  decltype(&nw::gethostbyname) gethostbyname;
  decltype(&nw::gethostid) gethostid;
  decltype(&nw::gethostname) gethostname;
  decltype(&nw::getpeername) getpeername;
  decltype(&nw::getsockname) getsockname;
  decltype(&nw::getsockopt) getsockopt;
  decltype(&nw::ioctl) ioctl;
  decltype(&nw::listen) listen;
  decltype(&nw::recv) recv;
  decltype(&nw::recvfrom) recvfrom;
  decltype(&nw::select) select;
  decltype(&nw::send) send;
  decltype(&nw::sendto) sendto;
  decltype(&nw::setsockopt) setsockopt;
  decltype(&nw::socket) socket;
  decltype(&nw::async_gethostbyname) async_gethostbyname;
  decltype(&nw::async_gethostbyaddr) async_gethostbyaddr;
  decltype(&nw::cancel_async_request) cancel_async_request;
};

struct NewtBinding {
  HINSTANCE dll = 0;
  NewtProcs p{};
  INT lastError = 0;  // 100 + n when loading failed
};

bool BindNewt();
void UnbindNewt();
bool NewtBound();
const NewtProcs& Newt();
// The library's error for a NEWT code -n: 1400 + n.
INT newtFail(INT code);

INT newtSocket(int s, INT type);
INT newtBind(int s, const void* address, INT length);
INT newtListen(int s, INT backlog);
INT newtAccept(int s, void* address, INT* length);
INT newtConnect(int s, const void* address, INT length);
INT newtRecv(int s, LPSTR buffer, INT length, INT flags, void* from, INT* fromLength, bool datagram);
INT newtSend(int s, LPCSTR buffer, INT length, INT flags, const void* to, INT toLength,
             bool datagram);
INT newtClose(int s);
INT newtName(int s, void* address, INT* length, bool peer);
INT newtGetOption(int s, INT level, INT option, void* value, INT* length);
INT newtSetOption(int s, INT level, INT option, const void* value, INT length);
INT newtIoctl(int s, DWORD request, DWORD* argument);
void newtRetarget(HTASK task);
int newtSelect(const SocketSet& read, const SocketSet& write, SocketSet& readOut,
               SocketSet& writeOut, int count);

}  // namespace pcv::vostsock
