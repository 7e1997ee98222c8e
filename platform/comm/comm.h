// COMM: the Win16 serial port API over host ttys.
//
// Each COMn maps to a host device set in the PC's configuration
// (settings["COM1"] = "/dev/pts/5"); the line settings of SetCommState go to
// it through termios, rates without a termios constant included.  Reads and
// writes never block: ReadComm gives what has arrived, WriteComm queues what
// the line cannot take yet.  Line errors (framing, parity, overrun, break)
// cannot be produced on a pty; tests inject them with InjectLineError and
// GetCommError reports them as a real port would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace win16 {

#pragma pack(push, 1)
struct DCB {
  BYTE Id;            // 0x00 the port's id (OpenComm's result)
  UINT BaudRate;      // 0x01 bits per second, or a CBR_ index
  BYTE ByteSize;      // 0x03 4-8
  BYTE Parity;        // 0x04 NOPARITY...SPACEPARITY
  BYTE StopBits;      // 0x05 ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
  UINT RlsTimeout;    // 0x06
  UINT CtsTimeout;    // 0x08
  UINT DsrTimeout;    // 0x0A
  UINT fBinary : 1;       // 0x0C bit 0
  UINT fRtsDisable : 1;
  UINT fParity : 1;
  UINT fOutxCtsFlow : 1;
  UINT fOutxDsrFlow : 1;
  UINT fDummy : 2;
  UINT fDtrDisable : 1;
  UINT fOutX : 1;         // 0x0D bit 0
  UINT fInX : 1;
  UINT fPeChar : 1;
  UINT fNull : 1;
  UINT fChEvt : 1;
  UINT fDtrflow : 1;
  UINT fRtsflow : 1;
  UINT fDummy2 : 1;
  char XonChar;       // 0x0E
  char XoffChar;      // 0x0F
  UINT XonLim;        // 0x10
  UINT XoffLim;       // 0x12
  char PeChar;        // 0x14
  char EofChar;       // 0x15
  char EvtChar;       // 0x16
  UINT TxDelay;       // 0x17
};

struct COMSTAT {
  BYTE status;   // 0x00 CSTF_ bits
  UINT cbInQue;  // 0x01
  UINT cbOutQue; // 0x03
};
#pragma pack(pop)
static_assert(sizeof(DCB) == 25, "DCB is 25 bytes");
static_assert(offsetof(DCB, XonChar) == 0x0E);
static_assert(offsetof(DCB, XonLim) == 0x10);
static_assert(offsetof(DCB, TxDelay) == 0x17);
static_assert(sizeof(COMSTAT) == 5, "COMSTAT is 5 bytes");

// Rate indices for BaudRate.
constexpr UINT CBR_110 = 0xFF10;
constexpr UINT CBR_300 = 0xFF11;
constexpr UINT CBR_600 = 0xFF12;
constexpr UINT CBR_1200 = 0xFF13;
constexpr UINT CBR_2400 = 0xFF14;
constexpr UINT CBR_4800 = 0xFF15;
constexpr UINT CBR_9600 = 0xFF16;
constexpr UINT CBR_14400 = 0xFF17;
constexpr UINT CBR_19200 = 0xFF18;
constexpr UINT CBR_38400 = 0xFF1B;
constexpr UINT CBR_56000 = 0xFF1F;
constexpr UINT CBR_57600 = 0xFF20;
constexpr UINT CBR_115200 = 0xFF21;
constexpr UINT CBR_128000 = 0xFF23;
constexpr UINT CBR_256000 = 0xFF27;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

// OpenComm and the other calls' errors.
constexpr int IE_BADID = -1;
constexpr int IE_OPEN = -2;
constexpr int IE_NOPEN = -3;
constexpr int IE_MEMORY = -4;
constexpr int IE_DEFAULT = -5;
constexpr int IE_HARDWARE = -10;
constexpr int IE_BYTESIZE = -11;
constexpr int IE_BAUDRATE = -12;

// GetCommError flags.
constexpr UINT CE_RXOVER = 0x0001;
constexpr UINT CE_OVERRUN = 0x0002;
constexpr UINT CE_RXPARITY = 0x0004;
constexpr UINT CE_FRAME = 0x0008;
constexpr UINT CE_BREAK = 0x0010;
constexpr UINT CE_CTSTO = 0x0020;
constexpr UINT CE_DSRTO = 0x0040;
constexpr UINT CE_RLSDTO = 0x0080;
constexpr UINT CE_TXFULL = 0x0100;
constexpr UINT CE_PTO = 0x0200;
constexpr UINT CE_IOE = 0x0400;
constexpr UINT CE_DNS = 0x0800;
constexpr UINT CE_OOP = 0x1000;
constexpr UINT CE_MODE = 0x8000;

constexpr BYTE CSTF_CTSHOLD = 0x01;
constexpr BYTE CSTF_DSRHOLD = 0x02;
constexpr BYTE CSTF_RLSDHOLD = 0x04;
constexpr BYTE CSTF_XOFFHOLD = 0x08;
constexpr BYTE CSTF_XOFFSENT = 0x10;
constexpr BYTE CSTF_EOF = 0x20;
constexpr BYTE CSTF_TXIM = 0x40;

// EscapeCommFunction.
constexpr int SETXOFF = 1;
constexpr int SETXON = 2;
constexpr int SETRTS = 3;
constexpr int CLRRTS = 4;
constexpr int SETDTR = 5;
constexpr int CLRDTR = 6;
constexpr int RESETDEV = 7;
constexpr int GETMAXLPT = 8;
constexpr int GETMAXCOM = 9;

int OpenComm(LPCSTR name, UINT inQueue, UINT outQueue);
int CloseComm(int cid);
int BuildCommDCB(LPCSTR def, DCB* dcb);
int GetCommState(int cid, DCB* dcb);
int SetCommState(const DCB* dcb);
int ReadComm(int cid, void* buf, int size);
int WriteComm(int cid, const void* buf, int size);
int GetCommError(int cid, COMSTAT* stat);
int SetCommBreak(int cid);
int ClearCommBreak(int cid);
int FlushComm(int cid, int queue);
LONG EscapeCommFunction(int cid, int func);

}  // namespace win16

namespace pcv::comm {

// The number of COM ports the PC offers (COM1-COM9).
constexpr int kPorts = 9;

// Tests: a line error arriving after every byte received so far; the next
// ReadComm stops there and GetCommError reports `ceFlags` (CE_FRAME,
// CE_RXPARITY, CE_OVERRUN, CE_BREAK).  `port` is 1 for COM1.  false when
// the port is not open.
bool InjectLineError(int port, uint16_t ceFlags);
// Tests: the next SetCommState of port `port` (1 for COM1) fails as a line
// that will not take its settings (IE_HARDWARE).
void RefuseNextSetting(int port);
// The bits per second a DCB rate field means (a CBR_ index or a plain
// rate); 0 when it means none.
uint32_t RateOf(uint16_t baudRate);

}  // namespace pcv::comm
