// termios2 lives in the kernel's headers, which clash with <termios.h>; this
// file includes only them.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/comm/comm_host.h"

namespace pcv::comm::host {

namespace {

struct StandardRate {
  uint32_t rate;
  unsigned int code;
};
constexpr StandardRate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

bool SetLine(int fd, const LineSettings& line) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  // Raw: no input or output processing, no echo, no signals.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD);
  t.c_cflag |= CREAD | CLOCAL;
  switch (line.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (line.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (line.parity) t.c_iflag |= INPCK;
  if (line.twoStopBits) t.c_cflag |= CSTOPB;
  if (line.xonOutput) t.c_iflag |= IXON;
  if (line.xonInput) t.c_iflag |= IXOFF;
  if (line.rtsCts) t.c_cflag |= CRTSCTS;
  unsigned int code = BOTHER;
  for (auto& r : kRates) {
    if (r.rate == line.rate) code = r.code;
  }
  t.c_cflag |= code;
  t.c_cflag &= ~(CBAUD << IBSHIFT);  // input rate follows the output rate
  t.c_ispeed = line.rate;
  t.c_ospeed = line.rate;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

bool GetLine(int fd, LineSettings* line) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  line->rate = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: line->dataBits = 5; break;
    case CS6: line->dataBits = 6; break;
    case CS7: line->dataBits = 7; break;
    default: line->dataBits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) {
    line->parity = 0;
  } else if (t.c_cflag & CMSPAR) {
    line->parity = (t.c_cflag & PARODD) ? 3 : 4;
  } else {
    line->parity = (t.c_cflag & PARODD) ? 1 : 2;
  }
  line->twoStopBits = (t.c_cflag & CSTOPB) != 0;
  line->xonOutput = (t.c_iflag & IXON) != 0;
  line->xonInput = (t.c_iflag & IXOFF) != 0;
  line->rtsCts = (t.c_cflag & CRTSCTS) != 0;
  return true;
}

bool SetBreak(int fd, bool on) { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0; }

bool SetModemLine(int fd, bool rts, bool on) {
  int bits = rts ? TIOCM_RTS : TIOCM_DTR;
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool Discard(int fd, bool input) { return ioctl(fd, TCFLSH, input ? TCIFLUSH : TCOFLUSH) == 0; }

bool SuspendOutput(int fd, bool suspend) {
  return ioctl(fd, TCXONC, suspend ? TCOOFF : TCOON) == 0;
}

}  // namespace pcv::comm::host
