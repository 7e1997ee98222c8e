// The request context shared by both builds: far pointers, error texts, the
// failure-report convention and the null service.
#include "netback/shell/backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/bios.h"
#include "platform/pc/pc.h"

namespace pcv::net {

uint8_t* NetCall::at(FARPTR p, uint32_t len) const {
  Pc& pc = Pc::current();
  if (!realMode_) return static_cast<uint8_t*>(pc.ldt().host(p, len));
  uint32_t linear = win16::RealToLinear(win16::SELECTOROF(p), win16::OFFSETOF(p));
  if (len > LinearMemory::kRealModeReach || linear > LinearMemory::kRealModeReach - len) return nullptr;
  return pc.memory().host(linear, len);
}

std::string NetCall::text(FARPTR p, uint32_t max) const {
  std::string out;
  for (uint32_t i = 0; i < max; ++i) {
    const uint8_t* c = at(p + i, 1);
    if (!c || !*c) break;
    out += static_cast<char>(*c);
  }
  return out;
}

INT NetCall::errorText(const char* text, long code) {
  std::string t = text;
  if (code != 0) t += std::to_string(code) + "\n";
  uint8_t* target = nullptr;
  uint32_t room = 0;
  if (static_cast<int16_t>(rec_.textSize) > 0) {
    room = rec_.textSize;
    // The caller's buffer may be shorter than it says: take what its
    // pointer really covers.
    while (room > 0 && !(target = at(rec_.buffer, room))) room /= 2;
  } else {
    target = ownText_;
    room = kOwnTextSize;
    rec_.buffer = ownTextFar_;
  }
  if (target && room > 0) {
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(t.size()), room - 1);
    std::memcpy(target, t.data(), n);
    target[n] = 0;
  }
  rec_.errorText = 1;
  return -1;
}

void NetCall::reportFailure(const BackEnd& b, const char* operation, WORD error) {
  bool loud = b.reportable ? b.reportable(*this, error) : true;
  if (loud) {
    std::string t = std::string(operation) + " failed with network error ";
    errorText(t.c_str(), error);
  }
  rec_.result = 0xFFFF;
  rec_.error = error;
}

void NetNullService(NetCall& call) { call.errorText("null net service requested", 0); }

void NetRunHandler(const BackEnd& b, NetCall& call) {
  WORD code = call.rec().request;
  NetHandler h = code < kNetRequestCount ? b.handlers[code] : nullptr;
  (h ? h : NetNullService)(call);
}

WORD BiosTickWord() { return static_cast<WORD>(bios::TickCount()); }

}  // namespace pcv::net
