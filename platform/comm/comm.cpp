#include "platform/comm/comm.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/comm/comm_host.h"
#include "platform/pc/pc.h"

namespace pcv::comm {

using namespace win16;

namespace {

struct LineError {
  uint64_t at;  // position in the received stream where it happened
  uint16_t flags;
};

struct Port {
  bool open = false;
  int fd = -1;
  DCB dcb{};
  std::deque<uint8_t> in;
  std::deque<uint8_t> out;
  size_t inSize = 0;
  size_t outSize = 0;
  uint64_t consumed = 0;  // bytes ReadComm has taken so far
  std::deque<LineError> pending;
  uint16_t errors = 0;
  bool breakOn = false;
  bool hangUp = false;
  int watch = 0;
  short watchEvents = 0;
};

struct Ports {
  std::array<Port, kPorts> ports;
  std::array<bool, kPorts> refuseNextSetting{};  // tests: RefuseNextSetting
  ~Ports() {
    for (auto& p : ports) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }
};

Ports& State() { return Pc::current().state<Ports>(); }

Port* OpenPort(int cid) {
  if (cid < 0 || cid >= kPorts) return nullptr;
  Port& p = State().ports[cid];
  return p.open ? &p : nullptr;
}

// Host input into the receive queue, as far as it has room.
void Drain(Port& p) {
  uint8_t buf[512];
  while (!p.hangUp && p.in.size() < p.inSize) {
    size_t room = std::min(sizeof buf, p.inSize - p.in.size());
    ssize_t n = ::read(p.fd, buf, room);
    if (n > 0) {
      p.in.insert(p.in.end(), buf, buf + n);
      continue;
    }
    // With VMIN and VTIME 0 a tty gives 0 when nothing is there; EIO says
    // the other end of a pty has gone.
    if (n < 0 && errno != EAGAIN && errno != EINTR) p.hangUp = true;
    break;
  }
}

// The transmit queue onto the line, unless a break holds it.
void Flush(Port& p) {
  while (!p.breakOn && !p.out.empty()) {
    uint8_t buf[512];
    size_t n = std::min(sizeof buf, p.out.size());
    std::copy(p.out.begin(), p.out.begin() + static_cast<long>(n), buf);
    ssize_t w = ::write(p.fd, buf, n);
    if (w <= 0) break;
    p.out.erase(p.out.begin(), p.out.begin() + w);
  }
}

void Rewatch(int cid);

// The port's descriptor is watched while data can come in or must go out,
// so that the PC's clock follows real time while a line is live.
void OnReady(int cid, short revents) {
  Port* p = OpenPort(cid);
  if (!p) return;
  if ((revents & (POLLHUP | POLLERR)) && !(revents & POLLIN)) p->hangUp = true;
  Drain(*p);
  Flush(*p);
  Rewatch(cid);
}

void Rewatch(int cid) {
  Port& p = State().ports[cid];
  short want = 0;
  if (p.open && !p.hangUp && p.in.size() < p.inSize) want |= POLLIN;
  if (p.open && !p.breakOn && !p.out.empty()) want |= POLLOUT;
  if (want == p.watchEvents) return;
  auto& s = Pc::current().scheduler();
  if (p.watch) s.unwatchFd(p.watch);
  p.watch = want ? s.watchFd(p.fd, want, [cid](short r) { OnReady(cid, r); }) : 0;
  p.watchEvents = want;
}

// Errors the reader has reached become the port's error word.
void ApplyReached(Port& p) {
  while (!p.pending.empty() && p.pending.front().at <= p.consumed) {
    p.errors |= p.pending.front().flags;
    p.pending.pop_front();
  }
}

struct RateRow {
  UINT index;
  uint32_t rate;
};
constexpr RateRow kCbrRates[] = {
    {CBR_110, 110},       {CBR_300, 300},       {CBR_600, 600},       {CBR_1200, 1200},
    {CBR_2400, 2400},     {CBR_4800, 4800},     {CBR_9600, 9600},     {CBR_14400, 14400},
    {CBR_19200, 19200},   {CBR_38400, 38400},   {CBR_56000, 56000},   {CBR_57600, 57600},
    {CBR_115200, 115200}, {CBR_128000, 128000}, {CBR_256000, 256000},
};

host::LineSettings LineOf(const DCB& d) {
  host::LineSettings l;
  l.rate = RateOf(d.BaudRate);
  l.dataBits = d.ByteSize;
  l.parity = d.Parity;
  l.twoStopBits = d.StopBits != ONESTOPBIT;
  l.xonOutput = d.fOutX;
  l.xonInput = d.fInX;
  l.rtsCts = d.fOutxCtsFlow || d.fRtsflow;
  return l;
}

// "COM1", "com1:" -> 0; -1 for anything else.
int PortIndexOf(const std::string& name, size_t* end) {
  if (name.size() < 4) return -1;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return -1;
  }
  if (name[3] < '1' || name[3] > '9') return -1;
  size_t e = 4;
  if (e < name.size() && std::isdigit(static_cast<unsigned char>(name[e]))) return -1;
  if (e < name.size() && name[e] == ':') ++e;
  *end = e;
  return name[3] - '1';
}

}  // namespace

uint32_t RateOf(uint16_t baudRate) {
  if (baudRate >= 0xFF00) {
    for (auto& r : kCbrRates) {
      if (r.index == baudRate) return r.rate;
    }
    return 0;
  }
  return baudRate;
}

bool InjectLineError(int port, uint16_t ceFlags) {
  Port* p = OpenPort(port - 1);
  if (!p) return false;
  Drain(*p);
  p->pending.push_back({p->consumed + p->in.size(), ceFlags});
  return true;
}

void RefuseNextSetting(int port) {
  if (port >= 1 && port <= kPorts) State().refuseNextSetting[port - 1] = true;
}

}  // namespace pcv::comm

namespace win16 {

using namespace pcv::comm;

int OpenComm(LPCSTR name, UINT inQueue, UINT outQueue) {
  if (!name) return IE_BADID;
  size_t end = 0;
  std::string n(name);
  int cid = PortIndexOf(n, &end);
  if (cid < 0 || end != n.size()) return IE_BADID;
  auto& st = State();
  Port& p = st.ports[cid];
  if (p.open) return IE_OPEN;
  auto& settings = pcv::Pc::current().config().settings;
  auto it = settings.find("COM" + std::to_string(cid + 1));
  if (it == settings.end() || it->second.empty()) return IE_BADID;
  if (inQueue == 0 || outQueue == 0) return IE_MEMORY;
  int fd = ::open(it->second.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return IE_HARDWARE;
  if (!isatty(fd)) {
    ::close(fd);
    return IE_HARDWARE;
  }
  p = Port{};
  p.fd = fd;
  p.inSize = inQueue;
  p.outSize = outQueue;
  // Until SetCommState: 9600 bits per second, no parity, 8 data bits, 1 stop bit.
  p.dcb.Id = static_cast<BYTE>(cid);
  p.dcb.BaudRate = 9600;
  p.dcb.ByteSize = 8;
  p.dcb.Parity = NOPARITY;
  p.dcb.StopBits = ONESTOPBIT;
  p.dcb.fBinary = 1;
  p.dcb.XonChar = 0x11;
  p.dcb.XoffChar = 0x13;
  p.dcb.XonLim = static_cast<UINT>(inQueue / 4);
  p.dcb.XoffLim = static_cast<UINT>(inQueue / 4);
  if (!pcv::comm::host::SetLine(fd, LineOf(p.dcb))) {
    ::close(fd);
    p = Port{};
    return IE_HARDWARE;
  }
  p.open = true;
  Rewatch(cid);
  return cid;
}

int CloseComm(int cid) {
  Port* p = OpenPort(cid);
  if (!p) return IE_NOPEN;
  // What the line takes now still goes; the rest is dropped.
  p->breakOn = false;
  Flush(*p);
  p->open = false;
  Rewatch(cid);
  ::close(p->fd);
  *p = Port{};
  return 0;
}

int BuildCommDCB(LPCSTR def, DCB* dcb) {
  if (!def || !dcb) return -1;
  std::string s(def);
  size_t pos = 0;
  int cid = PortIndexOf(s, &pos);
  if (cid < 0) return -1;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  // baud[,parity[,data[,stop[,flow]]]]
  std::vector<std::string> fields;
  std::string cur;
  for (size_t i = pos; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',') {
      size_t b = cur.find_first_not_of(' '), e = cur.find_last_not_of(' ');
      fields.push_back(b == std::string::npos ? "" : cur.substr(b, e - b + 1));
      cur.clear();
    } else {
      cur.push_back(s[i]);
    }
  }
  if (fields.empty() || fields[0].empty() || fields.size() > 5) return -1;
  for (char c : fields[0]) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  if (fields[0].size() > 6) return -1;
  uint32_t rate = static_cast<uint32_t>(std::stoul(fields[0]));
  // MODE's two-digit forms.
  struct Short {
    uint32_t given, rate;
  };
  constexpr Short kShort[] = {{11, 110}, {15, 150}, {30, 300},  {60, 600},  {12, 1200},
                              {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
  if (fields[0].size() == 2) {
    bool known = false;
    for (auto& k : kShort) {
      if (k.given == rate) {
        rate = k.rate;
        known = true;
      }
    }
    if (!known) return -1;
  }
  UINT baud = 0;
  if (rate < 50) return -1;
  if (rate < 0xFF00) {
    baud = static_cast<UINT>(rate);
  } else {
    for (auto& r : kCbrRates) {
      if (r.rate == rate) baud = r.index;
    }
    if (!baud) return -1;
  }
  // Defaults as MODE has them: even parity, 7 data bits, 1 stop bit (2 at 110).
  BYTE parity = EVENPARITY, size = 7, stop = rate == 110 ? TWOSTOPBITS : ONESTOPBIT;
  if (fields.size() > 1 && !fields[1].empty()) {
    if (fields[1].size() != 1) return -1;
    switch (std::tolower(static_cast<unsigned char>(fields[1][0]))) {
      case 'n': parity = NOPARITY; break;
      case 'o': parity = ODDPARITY; break;
      case 'e': parity = EVENPARITY; break;
      case 'm': parity = MARKPARITY; break;
      case 's': parity = SPACEPARITY; break;
      default: return -1;
    }
  }
  if (fields.size() > 2 && !fields[2].empty()) {
    if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return -1;
    size = static_cast<BYTE>(fields[2][0] - '0');
  }
  if (fields.size() > 3 && !fields[3].empty()) {
    if (fields[3] == "1") stop = ONESTOPBIT;
    else if (fields[3] == "1.5") stop = ONE5STOPBITS;
    else if (fields[3] == "2") stop = TWOSTOPBITS;
    else return -1;
  }
  int flow = 0;  // 1 XON/XOFF, 2 hardware
  if (fields.size() > 4 && !fields[4].empty()) {
    if (fields[4].size() != 1) return -1;
    switch (std::tolower(static_cast<unsigned char>(fields[4][0]))) {
      case 'x': flow = 1; break;
      case 'p': flow = 2; break;
      case 'e': case 'b': case 'r': case 'n': break;  // MODE's retry letters
      default: return -1;
    }
  }
  // Only what the text names changes.
  dcb->Id = static_cast<BYTE>(cid);
  dcb->BaudRate = baud;
  dcb->Parity = parity;
  dcb->ByteSize = size;
  dcb->StopBits = stop;
  if (flow == 1) {
    dcb->fOutX = 1;
    dcb->fInX = 1;
  } else if (flow == 2) {
    dcb->fOutxCtsFlow = 1;
    dcb->fRtsflow = 1;
  }
  return 0;
}

int GetCommState(int cid, DCB* dcb) {
  Port* p = OpenPort(cid);
  if (!p || !dcb) return IE_BADID;
  *dcb = p->dcb;
  return 0;
}

int SetCommState(const DCB* dcb) {
  if (!dcb) return IE_BADID;
  Port* p = OpenPort(dcb->Id);
  if (!p) return dcb->Id < kPorts ? IE_NOPEN : IE_BADID;
  if (dcb->ByteSize < 5 || dcb->ByteSize > 8) return IE_BYTESIZE;
  if (RateOf(dcb->BaudRate) == 0) return IE_BAUDRATE;
  if (dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS) return IE_DEFAULT;
  if ((dcb->fOutX || dcb->fInX) && dcb->XonChar == dcb->XoffChar) return IE_DEFAULT;
  if (std::exchange(State().refuseNextSetting[dcb->Id], false)) return IE_HARDWARE;
  if (!pcv::comm::host::SetLine(p->fd, LineOf(*dcb))) return IE_HARDWARE;
  p->dcb = *dcb;
  return 0;
}

int ReadComm(int cid, void* buf, int size) {
  Port* p = OpenPort(cid);
  if (!p) return -1;
  if (size <= 0 || !buf) return 0;
  Drain(*p);
  ApplyReached(*p);
  size_t avail = p->in.size();
  // A line error stops the read at the byte where it happened.
  if (!p->pending.empty()) avail = std::min<size_t>(avail, p->pending.front().at - p->consumed);
  size_t n = std::min<size_t>(avail, static_cast<size_t>(size));
  auto* out = static_cast<uint8_t*>(buf);
  std::copy(p->in.begin(), p->in.begin() + static_cast<long>(n), out);
  p->in.erase(p->in.begin(), p->in.begin() + static_cast<long>(n));
  p->consumed += n;
  ApplyReached(*p);
  Rewatch(cid);
  return p->errors ? -static_cast<int>(n) : static_cast<int>(n);
}

int WriteComm(int cid, const void* buf, int size) {
  Port* p = OpenPort(cid);
  if (!p) return -1;
  if (size <= 0 || !buf) return 0;
  auto* in = static_cast<const uint8_t*>(buf);
  size_t room = p->outSize > p->out.size() ? p->outSize - p->out.size() : 0;
  size_t n = std::min<size_t>(room, static_cast<size_t>(size));
  p->out.insert(p->out.end(), in, in + n);
  Flush(*p);
  Rewatch(cid);
  if (n < static_cast<size_t>(size)) {
    p->errors |= CE_TXFULL;
    return -static_cast<int>(n);
  }
  return static_cast<int>(n);
}

int GetCommError(int cid, COMSTAT* stat) {
  Port* p = OpenPort(cid);
  if (!p) return CE_MODE;
  Drain(*p);
  Flush(*p);
  ApplyReached(*p);
  Rewatch(cid);
  if (stat) {
    stat->status = 0;
    stat->cbInQue = static_cast<UINT>(std::min<size_t>(p->in.size(), 0xFFFF));
    stat->cbOutQue = static_cast<UINT>(std::min<size_t>(p->out.size(), 0xFFFF));
  }
  int e = p->errors;
  p->errors = 0;
  return e;
}

int SetCommBreak(int cid) {
  Port* p = OpenPort(cid);
  if (!p) return -1;
  // A pty has no break condition to set; the held output is what counts.
  pcv::comm::host::SetBreak(p->fd, true);
  p->breakOn = true;
  Rewatch(cid);
  return 0;
}

int ClearCommBreak(int cid) {
  Port* p = OpenPort(cid);
  if (!p) return -1;
  pcv::comm::host::SetBreak(p->fd, false);
  p->breakOn = false;
  Flush(*p);
  Rewatch(cid);
  return 0;
}

int FlushComm(int cid, int queue) {
  Port* p = OpenPort(cid);
  if (!p) return -1;
  if (queue == 0) {
    p->out.clear();
    pcv::comm::host::Discard(p->fd, false);
  } else if (queue == 1) {
    // Errors still ahead in the discarded input go with it.
    Drain(*p);
    p->consumed += p->in.size();
    p->in.clear();
    pcv::comm::host::Discard(p->fd, true);
    p->pending.clear();
  } else {
    return -1;
  }
  Rewatch(cid);
  return 0;
}

LONG EscapeCommFunction(int cid, int func) {
  if (func == GETMAXCOM) return kPorts - 1;
  if (func == GETMAXLPT) return 0;
  Port* p = OpenPort(cid);
  if (!p) return -1;
  switch (func) {
    case SETXOFF: pcv::comm::host::SuspendOutput(p->fd, true); return 0;
    case SETXON: pcv::comm::host::SuspendOutput(p->fd, false); return 0;
    // Modem lines: a pty has none, so a refusal there is not an error.
    case SETRTS: pcv::comm::host::SetModemLine(p->fd, true, true); return 0;
    case CLRRTS: pcv::comm::host::SetModemLine(p->fd, true, false); return 0;
    case SETDTR: pcv::comm::host::SetModemLine(p->fd, false, true); return 0;
    case CLRDTR: pcv::comm::host::SetModemLine(p->fd, false, false); return 0;
    case RESETDEV: return 0;
    default: return -1;
  }
}

}  // namespace win16
