// Serial ports and files used through socket numbers: VKOPEN makes a serial
// socket for "COMn" and "@COMn" and a file socket for any other path.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/comm/comm.h"
#include "platform/crt/io.h"
#include "platform/dos/interrupts.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

constexpr UINT kQueueSize = 4096;

// Speed codes of the line settings record and their rates; the standard
// rates go to the port as the platform's rate constants.
struct Speed {
  DWORD bps;
  UINT dcbRate;
};
constexpr Speed kSpeeds[18] = {
    {0, 0},           {50, 50},         {75, 75},         {110, CBR_110},
    {134, 134},       {150, 150},       {200, 200},       {300, CBR_300},
    {600, CBR_600},   {1200, CBR_1200}, {1800, 1800},     {2400, CBR_2400},
    {4800, CBR_4800}, {9600, CBR_9600}, {19200, CBR_19200}, {38400, CBR_38400},
    {56000, CBR_56000}, {128000, CBR_128000},
};

// Line settings record (17 bytes): speed code at 0 (and its copy at 1 when
// read), the flag word at 4.
constexpr int kLineRecordSize = 17;
constexpr WORD LS_STOP2 = 0x01;
constexpr WORD LS_DSRFLOW = 0x02;
constexpr WORD LS_CTSFLOW = 0x04;
constexpr WORD LS_XONXOFF = 0x08;
constexpr WORD LS_MARK = 0x10;
constexpr WORD LS_DATA8 = 0x20;
constexpr WORD LS_EVEN = 0x40;
constexpr WORD LS_ODD = 0x80;

constexpr UINT kLineErrors = CE_MODE | CE_BREAK | CE_FRAME | CE_OVERRUN | CE_RXOVER | CE_RXPARITY;

// The error number of GetCommError's flags, first match in this order.
INT SerialErrno(UINT flags) {
  if (flags & CE_MODE) return 1500;
  if (flags & CE_BREAK) return 1502;
  if (flags & CE_FRAME) return 1504;
  if (flags & CE_OVERRUN) return 1508;
  if (flags & CE_RXOVER) return 1516;
  if (flags & CE_RXPARITY) return 1532;
  return 1500;
}

// "COM1".."COM9", optionally with ':'; the device name without it.
bool SerialName(const char* p, char device[8]) {
  if (std::strlen(p) < 4 || strncasecmp(p, "COM", 3) != 0 || p[3] < '1' || p[3] > '9') return false;
  if (p[4] != 0 && !(p[4] == ':' && p[5] == 0)) return false;
  std::memcpy(device, "COM", 3);
  device[3] = p[3];
  device[4] = 0;
  return true;
}

// Waits for a serial socket to become readable or writable.
int SelectOne(int s, bool forWrite) {
  SocketSet set;
  set.add(s);
  return VKSELECT(static_cast<INT>(s + 1), forWrite ? nullptr : &set, forWrite ? &set : nullptr,
                  nullptr, nullptr);
}

INT OpenSerial(int s, const char* device) {
  INT cid = static_cast<INT>(OpenComm(device, kQueueSize, kQueueSize));
  if (cid < 0) return fail(WSAENOTSOCK);
  char def[32];
  std::snprintf(def, sizeof def, "%s:9600,n,8,1", device);
  DCB dcb{};
  // A port whose line cannot be set up is not left open.
  if (BuildCommDCB(def, &dcb) != 0) {
    CloseComm(cid);
    return fail(13);
  }
  dcb.Id = static_cast<BYTE>(cid);
  dcb.XonLim = 2048;
  dcb.XoffLim = 1024;
  dcb.fBinary = 1;
  if (SetCommState(&dcb) != 0) {
    CloseComm(cid);
    return fail(5);
  }
  auto& st = S();
  attachSocket(s, KIND_SERIAL, STATE_CONNECTED, VKSOCK_STREAM);
  SerialPart& sp = st.sockets[s].serial;
  std::strcpy(sp.device, device);
  sp.commId = cid;
  sp.pendingError = 0;
  st.serialList.push_back(s);
  return static_cast<INT>(s);
}

INT OpenFile(int s, const char* path, INT flags, INT mode) {
  int fd = crt::open(path, static_cast<uint16_t>(flags), static_cast<uint16_t>(mode));
  // A four-letter extension may have been cut to three when the file was
  // made: only in the last path component, and never for an open that
  // would create a file under the shorter name.
  if (fd < 0 && !(flags & crt::kO_CREAT)) {
    std::string p = path;
    size_t last = p.find_last_of("\\/:");
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (last == std::string::npos || dot > last) && p.size() - dot - 1 > 3) {
      int saved = crt::Errno();
      p.resize(dot + 4);
      fd = crt::open(p.c_str(), static_cast<uint16_t>(flags), static_cast<uint16_t>(mode));
      if (fd < 0) crt::Errno() = saved;
    }
  }
  if (fd < 0) return fail(static_cast<INT>(crt::Errno()));
  attachSocket(s, KIND_FILE, STATE_CONNECTED, VKSOCK_STREAM);
  S().sockets[s].file.file = static_cast<HFILE>(fd);
  return static_cast<INT>(s);
}

}  // namespace

// VOSTSOCK.33
INT VKOPEN(LPCSTR path, INT flags, INT mode) {
  if (!path) return fail(WSAEINVAL);
  int s = allocSocket(0);
  if (s < 0) return fail(VKE_SOCKTABLEFULL);
  char device[8];
  if (path[0] == '@') {
    if (!SerialName(path + 1, device)) return fail(WSAEINVAL);
    return OpenSerial(s, device);
  }
  if (SerialName(path, device)) return OpenSerial(s, device);
  return OpenFile(s, path, flags, mode);
}

INT serialRecv(int s, LPSTR buffer, INT length) {
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  for (;;) {
    SocketEntry& e = S().sockets[s];
    if (e.kind != KIND_SERIAL) return fail(VKE_BADSOCKET);
    SerialPart& sp = e.serial;
    // A line error that came with bytes was held back for this call.
    if (sp.pendingError) {
      INT err = sp.pendingError;
      sp.pendingError = 0;
      return fail(err);
    }
    int r = ReadComm(sp.commId, buffer, length);
    if (r > 0) return static_cast<INT>(r);
    COMSTAT cs{};
    UINT flags = static_cast<UINT>(GetCommError(sp.commId, &cs));
    if (r < 0 || (flags & kLineErrors)) {
      INT got = static_cast<INT>(-r);
      if (got > 0) {
        sp.pendingError = SerialErrno(flags);
        return got;
      }
      return fail(SerialErrno(flags));
    }
    if (length == 0) return 0;
    if (e.nonBlocking) return fail(WSAEWOULDBLOCK);
    if (SelectOne(s, false) < 0) return -1;
  }
}

INT serialSend(int s, LPCSTR buffer, INT length) {
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  if (length == 0) return 0;
  for (;;) {
    SocketEntry& e = S().sockets[s];
    if (e.kind != KIND_SERIAL) return fail(VKE_BADSOCKET);
    int r = WriteComm(e.serial.commId, buffer, length);
    if (r > 0) return static_cast<INT>(r);
    COMSTAT cs{};
    UINT flags = static_cast<UINT>(GetCommError(e.serial.commId, &cs));
    if (r < 0) return static_cast<INT>(-r);
    // A full output queue (CE_TXFULL) is no line error: wait for room.
    if (flags & kLineErrors) return fail(SerialErrno(flags));
    if (e.nonBlocking) return fail(WSAEWOULDBLOCK);
    if (SelectOne(s, true) < 0) return -1;
  }
}

INT serialClose(int s) {
  auto& st = S();
  int r = CloseComm(st.sockets[s].serial.commId);
  st.serialList.erase(std::remove(st.serialList.begin(), st.serialList.end(), s), st.serialList.end());
  detachSocket(s);
  return r < 0 ? fail(VKE_COMMCLOSE) : 0;
}

INT serialIoctl(int s, DWORD request, DWORD* argument) {
  int cid = S().sockets[s].serial.commId;
  COMSTAT cs{};
  switch (request) {
    case VKTIOCCBRK: return ClearCommBreak(cid) < 0 ? fail(WSAEFAULT) : 0;
    case VKTIOCSBRK: return SetCommBreak(cid) < 0 ? fail(WSAEFAULT) : 0;
    case VKFIONREAD:
      GetCommError(cid, &cs);
      GetCommError(cid, &cs);
      *argument = cs.cbInQue;
      return 0;
    case VKFIONSPACE:
      GetCommError(cid, &cs);
      *argument = kQueueSize - std::min<UINT>(UINT{cs.cbOutQue}, kQueueSize);
      return 0;
    case VKTIOCGETP: {
      DCB dcb{};
      if (GetCommState(cid, &dcb) != 0) return fail(WSAEFAULT);
      BYTE* rec = reinterpret_cast<BYTE*>(argument);
      DWORD rate = comm::RateOf(dcb.BaudRate);
      BYTE code = 0;
      for (BYTE c = 1; c < 18 && !code; ++c) {
        if (kSpeeds[c].bps == rate) code = c;
      }
      rec[0] = rec[1] = code;
      WORD f = 0;
      if (dcb.ByteSize == 8) f = LS_DATA8;
      else if (dcb.Parity == EVENPARITY) f = LS_EVEN;
      else if (dcb.Parity == ODDPARITY) f = LS_ODD;
      else if (dcb.Parity == MARKPARITY) f = LS_MARK;
      rec[4] = LOBYTE(f);
      rec[5] = HIBYTE(f);
      return 0;
    }
    case VKTIOCSETP: {
      const BYTE* rec = reinterpret_cast<const BYTE*>(argument);
      WORD f = MAKEWORD(rec[4], rec[5]);
      DCB dcb{};
      if (GetCommState(cid, &dcb) != 0) return fail(WSAEFAULT);
      dcb.BaudRate = kSpeeds[rec[0] % 18].dcbRate;
      dcb.ByteSize = (f & LS_DATA8) ? 8 : 7;
      dcb.Parity = (f & LS_EVEN) ? EVENPARITY : (f & LS_ODD) ? ODDPARITY : (f & LS_MARK) ? MARKPARITY : NOPARITY;
      dcb.StopBits = (f & LS_STOP2) ? TWOSTOPBITS : ONESTOPBIT;
      dcb.fOutX = dcb.fInX = (f & LS_XONXOFF) ? 1 : 0;
      dcb.fOutxCtsFlow = dcb.fRtsflow = (f & LS_CTSFLOW) ? 1 : 0;
      dcb.fOutxDsrFlow = dcb.fDtrflow = (f & LS_DSRFLOW) ? 1 : 0;
      return SetCommState(&dcb) != 0 ? fail(WSAEFAULT) : 0;
    }
    default: return fail(VKE_IOCTL);
  }
}

int serialReady(const SocketSet& read, const SocketSet& write, SocketSet& readOut, SocketSet& writeOut,
                int words) {
  auto& st = S();
  int any = 0;
  for (int s : st.serialList) {
    if (s >= words * 32 || (!read.has(s) && !write.has(s))) continue;
    COMSTAT cs{};
    GetCommError(st.sockets[s].serial.commId, &cs);
    if (read.has(s) && cs.cbInQue > 0) {
      readOut.add(s);
      any = 1;
    }
    if (write.has(s) && cs.cbOutQue < kQueueSize) {
      writeOut.add(s);
      any = 1;
    }
  }
  return any;
}

INT fileRecv(int s, LPSTR buffer, INT length) {
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  int r = crt::read(S().sockets[s].file.file, buffer, static_cast<unsigned>(length));
  return r < 0 ? fail(static_cast<INT>(crt::Errno())) : static_cast<INT>(r);
}

INT fileSend(int s, LPCSTR buffer, INT length) {
  if (length < 0 || (length > 0 && !buffer)) return fail(WSAEINVAL);
  HFILE fd = S().sockets[s].file.file;
  int r = crt::write(fd, buffer, static_cast<unsigned>(length));
  if (r < 0) return fail(static_cast<INT>(crt::Errno()));
  // Commit the file (INT 21h 68h) so that what was written is on the disk.
  dos::RealModeRegs regs{};
  regs.setAx(0x6800);
  regs.setBx(static_cast<WORD>(fd));
  dos::CallInterrupt(0x21, regs);
  return static_cast<INT>(r);
}

INT fileClose(int s) {
  crt::close(S().sockets[s].file.file);
  detachSocket(s);
  return 0;
}

}  // namespace pcv::vostsock
