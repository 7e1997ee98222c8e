// FIXME: serial ports and files wait for the COMM and file layers.
#include "socket/state.h"

namespace pcv::vostsock {

INT serialRecv(int, LPSTR, INT) { return fail(WSAENOTSOCK); }
INT serialSend(int, LPCSTR, INT) { return fail(WSAENOTSOCK); }
INT serialClose(int s) {
  detachSocket(s);
  return 0;
}
INT serialIoctl(int, DWORD, DWORD*) { return fail(VKE_IOCTL); }
int serialReady(const SocketSet&, const SocketSet&, SocketSet&, SocketSet&, int) { return 0; }
INT fileRecv(int, LPSTR, INT) { return fail(WSAENOTSOCK); }
INT fileSend(int, LPCSTR, INT) { return fail(WSAENOTSOCK); }
INT fileClose(int s) {
  detachSocket(s);
  return 0;
}
INT VKOPEN(LPCSTR, INT, INT) { return fail(WSAENOTSOCK); }

}  // namespace pcv::vostsock
