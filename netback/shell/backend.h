// What every network back end shares, DLL and DOS build alike: the
// `BackEndInfo`, the `NetHandlerTable` indexed by request code, and the
// context one request runs in (`NetCall`).
//
// A back end is one source of request handlers; the DLL shell (dll_shell.h)
// and the DOS module core (dos_module.h) each run them on the record.  A
// handler reads its arguments from the current record and writes the
// result (byte 74) and the 4.3BSD error (byte 38) back; far pointers in the
// record are resolved through the call, because they are selector:offset in
// the DLL and real-mode segment:offset in the DOS module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel/module.h"
#include "socket/netconfig.h"

namespace pcv::net {

using win16::INT;

class NetCall;
using NetHandler = void (*)(NetCall& call);

struct BackEndInfo {
  const char* shortName;    // "HPARPA": also the middle of the file name
  WORD typeCode;            // stamped into byte 138
  const char* displayName;  // "HP Arpa Services"
};

// The size of the shell's own error-text buffer.
constexpr int kOwnTextSize = 50;

struct BackEnd {
  BackEndInfo info;
  const char* version = "2.0";  // the DOS module's banner
  // NetHandlerTable: null entries are the null service.
  NetHandler handlers[kNetRequestCount] = {};
  // The back end's own state, one per DLL load or resident module.
  std::shared_ptr<void> (*newState)() = nullptr;
  // NetInitBackEnd (DLL): false when the stack is absent.
  bool (*initBackEnd)(NetCall& call) = nullptr;
  // NetProbeStack (DOS module start-up): hook flag and the lookback words.
  bool (*probeStack)(NetCall& call, WORD hooked, WORD word8, WORD word10) = nullptr;
  // The failure-report convention: false when the error stays quiet; may
  // rewrite the error (a DECnet back end turns 55 into 35).
  bool (*reportable)(NetCall& call, WORD& error) = nullptr;
  const ModuleDef* dll = nullptr;  // the DLL build, whose data holds the shell's state
};

class NetCall {
 public:
  NetCall(NetConfigTable& rec, bool realMode, void* state, uint8_t* ownText, FARPTR ownTextFar)
      : rec_(rec), realMode_(realMode), state_(state), ownText_(ownText), ownTextFar_(ownTextFar) {}

  NetConfigTable& rec() { return rec_; }
  bool realMode() const { return realMode_; }
  template <class T>
  T& state() {
    return *static_cast<T*>(state_);
  }

  // Host address of `len` bytes at a far pointer of the record; nullptr
  // when any byte lies outside what the pointer's selector or the real-mode
  // megabyte covers.
  uint8_t* at(FARPTR p, uint32_t len) const;
  // The transfer buffer of byte 102.
  uint8_t* buffer(uint32_t len) const { return at(rec_.buffer, len); }
  // A NUL-terminated text at a far pointer, read at most `max` bytes.
  std::string text(FARPTR p, uint32_t max = 256) const;

  // NetErrorText: writes the text (and a non-zero code in decimal and a
  // newline) for the caller, sets byte 76 and returns -1.  With byte 136
  // positive the text goes into the buffer of byte 102 and takes at most
  // that many bytes with its NUL; otherwise into the shell's own buffer,
  // whose address is stored at byte 102.
  INT errorText(const char* text, long code);
  // NetReportFailure: the failure-report convention for `error`, then -1
  // and the error into the record.
  void reportFailure(const BackEnd& b, const char* operation, WORD error);
  // The usual success and failure ends of a handler.
  void succeed(INT result) { rec_.result = static_cast<WORD>(result); }
  void failQuietly(WORD error) {
    rec_.result = 0xFFFF;
    rec_.error = error;
  }

 private:
  NetConfigTable& rec_;
  bool realMode_;
  void* state_;
  uint8_t* ownText_;
  FARPTR ownTextFar_;
};

// NetNullService.
void NetNullService(NetCall& call);
// Runs the handler of the record's request code (the null service for
// codes without one, or outside the table).
void NetRunHandler(const BackEnd& b, NetCall& call);

// The BIOS tick count word at 0040:006C, the seed of reserved-port choice.
WORD BiosTickWord();

}  // namespace pcv::net
