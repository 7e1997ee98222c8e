// What Windows Sockets and NEWT sockets do alike: the library's own ioctl
// requests, the wait of a blocking call and the option forms.
#include <cstring>

#include "socket/state.h"

namespace pcv::vostsock {

bool inetIoctl(int s, DWORD request, DWORD* argument) {
  if (request == VKFIONSPACE) {
    *argument = 100;
    return true;
  }
  if (request == VKFIONREAD) {
    SocketSet rd;
    rd.add(s);
    TIMEVAL zero{0, 0};
    *argument = VKSELECT(s + 1, &rd, nullptr, nullptr, &zero) > 0 ? 1 : 0;
    return true;
  }
  return false;
}

INT inetWait(int s, bool write) {
  SocketSet set;
  set.add(s);
  INT r = write ? VKSELECT(s + 1, nullptr, &set, nullptr, nullptr)
                : VKSELECT(s + 1, &set, nullptr, nullptr, nullptr);
  return r < 0 ? -1 : 0;
}

void inetOption(INT& option, const void*& value, INT& length) {
  static const BYTE kNoLinger[4] = {};
  if (option == VKSO_DONTLINGER) {
    option = VKSO_LINGER;
    value = kNoLinger;
    length = 4;
  } else if (length == 4 && option != VKSO_LINGER) {
    length = 2;
  }
}

}  // namespace pcv::vostsock
