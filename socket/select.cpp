// VKSELECT: waits on sockets of every kind at once.  In-library sockets
// (local, file) announce readiness through the library's sets and wake the
// waiting task, so with only those the select sleeps until woken; serial
// ports have nothing that announces them and are asked every 55 ms.
#include <algorithm>
#include <cstdint>

#include "platform/kernel/kernel.h"

#include "socket/backend.h"
#include "socket/state.h"
#include "platform/user/user.h"

namespace pcv::vostsock {

namespace {

constexpr DWORD kOneDay = 86400000;
constexpr DWORD kSerialStep = 55;
constexpr DWORD kBurst = 500;
constexpr int64_t kMaxWaitMs = 0x7FFFFFFF;

// Posts a null message to the own task and runs the pump once.
int PumpOnce() {
  PostAppMessage(GetCurrentTask(), WM_NULL, 0, 0);
  return pumpMessages(currentSlot());
}

}  // namespace

// VOSTSOCK.21
INT VKSELECT(INT count, SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet,
             const TIMEVAL* timeout) {
  auto& st = S();
  BlockingCall call;
  int n = std::clamp<int>(count, 0, kMaxSockets);
  int words = (n + 31) / 32;
  SocketSet rd, wr;
  for (int i = 0; i < words; ++i) {
    rd.w[i] = readSet ? readSet->w[i] : 0;
    wr.w[i] = writeSet ? writeSet->w[i] : 0;
  }
  bool serial = false, backEnd = false, winsock = false, newt = false;
  for (int i = 0; i < words; ++i) {
    DWORD both = rd.w[i] | wr.w[i];
    if (both & st.freeSet.w[i]) return fail(WSAEBADF);
    if (both & st.kindSet[KIND_SERIAL].w[i]) serial = true;
    if (both & st.kindSet[KIND_WINSOCK].w[i]) winsock = true;
    if (both & st.kindSet[KIND_NEWT].w[i]) newt = true;
    if (both & st.kindSet[KIND_MODULE].w[i]) backEnd = true;
  }
  // The parts in their order, each that applies setting the step.
  DWORD step = kOneDay;
  if (winsock) step = wsSelectStep(rd, n);
  // The module part: the back end's slots of the sets' module sockets.
  ModuleSelect module = moduleSelectPrepare(rd, wr, n);
  if (module.any) step = module.step;
  if (newt) step = 500;
  if (serial) step = kSerialStep;
  // The tick count is compared as a signed distance, so a deadline further
  // off than 2^31 ms (24.8 days) could not be told from a past one: such a
  // time-out is no time-out.
  bool timed = false;
  DWORD deadline = 0;
  if (timeout) {
    int64_t ms = int64_t{timeout->tv_sec} * 1000 + timeout->tv_usec / 1000;
    ms = std::max<int64_t>(ms, 0);
    if (ms < kMaxWaitMs) {
      timed = true;
      deadline = tickNow() + static_cast<DWORD>(ms);
    }
  }
  if (PumpOnce() < 0) return -1;

  SocketSet rOut, wOut;
  int result = 0;
  for (;;) {
    rOut.clear();
    wOut.clear();
    result = 0;
    bool inLibrary = false;
    for (int i = 0; i < words; ++i) {
      rOut.w[i] = rd.w[i] & st.readable.w[i];
      wOut.w[i] = wr.w[i] & st.writable.w[i];
      if (rOut.w[i] | wOut.w[i]) inLibrary = true;
    }
    if (inLibrary) result += 1;
    if (serial) result += serialReady(rd, wr, rOut, wOut, words);
    if (winsock) {
      int r = wsSelect(rd, wr, rOut, wOut, n);
      if (r < 0) return -1;
      result += r;
    }
    if (module.any) {
      int m = moduleSelectPoll(module, rd, wr, n, rOut, wOut);
      if (m < 0) return -1;
      result += m;
    }
    if (newt) {
      int r = newtSelect(rd, wr, rOut, wOut, n);
      if (r < 0) return -1;
      result += r;
    }
    if (result > 0) break;
    DWORD now = tickNow();
    DWORD until = now + step;
    if (timed) {
      LONG left = static_cast<LONG>(deadline - now);
      if (left <= 0) break;
      if (static_cast<DWORD>(left) < step) until = deadline;
    }
    int r;
    int slot = currentSlot();
    if ((backEnd || winsock) && step == kSerialStep && slot >= 0 && now - st.tasks[slot].lastTransfer <= kBurst) {
      // A busy polled connection is served at full speed: no sleep for
      // 500 ms after the last transfer, since nothing announces its data.
      r = PumpOnce();
    } else {
      // Serial ports and in-library sockets sleep until a message, a
      // wake-up or the end of the step.
      r = waitEvent(WAIT_UNTIL, until);
    }
    if (r < 0) return -1;
    // The SNMP agent's news: the select ends with nothing ready, and its
    // opener asks the agent.
    if (slot >= 0 && st.tasks[slot].snmpWake) {
      st.tasks[slot].snmpWake = false;
      rOut.clear();
      wOut.clear();
      result = 0;
      break;
    }
  }
  for (int i = 0; i < words; ++i) {
    if (readSet) readSet->w[i] = rOut.w[i];
    if (writeSet) writeSet->w[i] = wOut.w[i];
    if (exceptSet) exceptSet->w[i] = 0;
  }
  return static_cast<INT>(result);
}

}  // namespace pcv::vostsock
