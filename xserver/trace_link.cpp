#include "xserver/trace_link.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"

namespace pcv::xktr {
namespace {

using namespace win16;

constexpr WPARAM kLinkId = 4096;
constexpr WORD kStart = 1000, kStop = 1001, kRelease = 1002, kSuspend = 1004, kResume = 1005;
constexpr WORD kHello = 2000, kData = 2001, kGone = 2005;
constexpr WORD kOpen = 10, kClosed = 11, kFromClient = 12, kFromServer = 13;
constexpr size_t kSliceMax = 4096;
constexpr uint16_t kMaxClientNumber = 600;  // client * 100 + kind stays a 16-bit word
// How long a report waits for room in the tracer's queue.
constexpr int kPostTries = 1000;
constexpr DWORD kPostWaitMs = 2000;

struct TraceLinkState {
  bool tracing = false;
  HWND tracer = 0;  // the frame that started the link
  bool suspended = false;
  bool tracerBehind = false;  // the last report found no room, and went
  uint16_t lastClient = 0;
  std::set<uint16_t> traced;
};

TraceLinkState& Link() { return Pc::current().state<TraceLinkState>(); }

HWND Tracer() { return FindWindow("KTR-ZEB-ZEBTrace", nullptr); }

// The link is off: no tracer, no client traced.
void Unlink(TraceLinkState& s) {
  s.tracing = false;
  s.tracer = 0;
  s.traced.clear();
}

// Whether the link is on.  It ends with the frame that started it: a
// tracer started later is not reported to until it starts a link itself.
bool Linked(TraceLinkState& s) {
  if (s.tracing && !IsWindow(s.tracer)) Unlink(s);
  return s.tracing;
}

// The tracer's queue holds a few messages only, and one burst of a client's
// traffic makes many reports: while the queue is full the tracer is let
// run, so that no report is lost.  A tracer that takes nothing for a while
// loses that report, and later ones are not waited for (the server serves
// its clients on) until the tracer takes one again.
bool PostToTracer(HWND tracer, WORD code, WORD argument) {
  TraceLinkState& s = Link();
  const DWORD start = GetTickCount();
  for (int tries = 0;; ++tries) {
    if (PostMessage(tracer, WM_COMMAND, kLinkId, MAKELONG(code, argument))) {
      s.tracerBehind = false;
      return true;
    }
    if (s.tracerBehind || !IsWindow(tracer) || tries >= kPostTries ||
        GetTickCount() - start >= kPostWaitMs) {
      s.tracerBehind = true;
      return false;
    }
    Yield();
  }
}

void Post(uint16_t client, WORD kind, const char* data = nullptr, size_t n = 0) {
  TraceLinkState& s = Link();
  if (!Linked(s)) return;
  const HWND tracer = s.tracer;
  const DWORD size = static_cast<DWORD>(8 + n + 2);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
  if (!block) return;
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  const WORD count = static_cast<WORD>(n), code = static_cast<WORD>(client * 100 + kind);
  std::memcpy(p, &count, 2);
  std::memcpy(p + 4, &code, 2);
  if (n) std::memcpy(p + 8, data, n);
  p[9 + n] = '~';
  GlobalUnlock(block);
  if (!PostToTracer(tracer, kData, block)) GlobalFree(block);
}

}  // namespace

void TraceLinkCommand(LPARAM lParam) {
  TraceLinkState& s = Link();
  const WORD code = LOWORD(static_cast<DWORD>(lParam));
  const WORD arg = HIWORD(static_cast<DWORD>(lParam));
  switch (code) {
    case kStart:
      s.tracer = Tracer();
      s.tracing = s.tracer != 0;
      s.suspended = false;
      if (s.tracing) PostToTracer(s.tracer, kHello, 0);
      break;
    case kStop: Unlink(s); break;
    case kRelease: s.traced.erase(arg); break;
    case kSuspend: s.suspended = true; break;
    case kResume: s.suspended = false; break;
    default: break;
  }
}

uint16_t TraceLinkOpen() {
  TraceLinkState& s = Link();
  s.lastClient = static_cast<uint16_t>(s.lastClient % kMaxClientNumber + 1);
  if (Linked(s) && !s.suspended) {
    s.traced.insert(s.lastClient);
    Post(s.lastClient, kOpen);
  }
  return s.lastClient;
}

void TraceLinkData(uint16_t client, bool fromClient, const char* data, size_t n) {
  TraceLinkState& s = Link();
  if (!s.traced.count(client)) return;
  for (size_t done = 0; done < n; done += kSliceMax)
    Post(client, fromClient ? kFromClient : kFromServer, data + done, std::min(kSliceMax, n - done));
}

void TraceLinkClosed(uint16_t client) {
  TraceLinkState& s = Link();
  if (!s.traced.erase(client)) return;
  Post(client, kClosed);
}

void TraceLinkEnd() {
  TraceLinkState& s = Link();
  if (!Linked(s)) return;
  const HWND tracer = s.tracer;
  Unlink(s);
  PostToTracer(tracer, kGone, 0);
}

}  // namespace pcv::xktr
