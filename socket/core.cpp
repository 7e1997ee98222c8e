// The task table, the socket table and the calls that register a task.
#include <cstring>
#include <memory>
#include <typeindex>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"
#include "socket/backend.h"
#include "socket/state.h"
#include "platform/user/user.h"

namespace pcv::vostsock {

// Every call reaches the tables many times; finding the DLL's data by
// module and type each time is most of the cost of a small transfer.  The
// pointer is kept beside a weak reference to the data itself: the data goes
// with the DLL's unload or with the PC, and only one PC exists at a time,
// so data still alive is the running PC's.
namespace {
struct StateCache {
  std::weak_ptr<void> data;
  State* state = nullptr;
};
StateCache cache;
}  // namespace

State& S() {
  if (cache.state && !cache.data.expired()) return *cache.state;
  State& st = DllData<State>(VostsockModule());
  auto* m = kernel::FindLoadedByDef(VostsockModule());
  cache.data = m->data[std::type_index(typeid(State))];
  cache.state = &st;
  return st;
}

int findTask(HTASK task) {
  auto& st = S();
  if (!task) return -1;
  if (st.tasks[st.lastTaskHit].task == task) return st.lastTaskHit;
  for (int i = 0; i < kMaxTasks; ++i) {
    if (st.tasks[i].task == task) {
      st.lastTaskHit = i;
      return i;
    }
  }
  return -1;
}

int currentSlot() { return findTask(GetCurrentTask()); }

INT setErrno(INT n) {
  int slot = currentSlot();
  if (slot < 0) return 0;
  // The bound stack's own error; without Windows Sockets it has no number.
  if (n == 0) n = WinsockBound() ? WinsockLastError() : 1;
  // Would-block from the network back end or from NEWT.
  if (n == 1035 || n == 1435) n = WSAEWOULDBLOCK;
  S().tasks[slot].err = n;
  return n;
}

INT fail(INT n) {
  setErrno(n);
  return -1;
}

SocketEntry* checkSocket(INT s) {
  if (s < 0 || s >= kMaxSockets || S().sockets[s].kind == KIND_FREE) {
    setErrno(VKE_BADSOCKET);
    return nullptr;
  }
  return &S().sockets[s];
}

int allocSocket(INT family) {
  auto& st = S();
  for (int s = 0; s < kMaxSockets; ++s) {
    if (st.freeSet.has(s)) {
      st.sockets[s] = SocketEntry{};
      st.sockets[s].family = static_cast<WORD>(family);
      return s;
    }
  }
  return -1;
}

namespace {

WORD* CountFor(const SocketEntry& e) {
  VKDATA& d = S().vkdata;
  switch (e.kind) {
    case KIND_LOCAL: return &d.openLocal;
    case KIND_SERIAL: return &d.openSerial;
    case KIND_FILE: return &d.openFile;
    case KIND_PSEUDO: return &d.openPseudo;
    case KIND_MODULE:
    case KIND_WINSOCK:
    case KIND_NEWT:
      if (e.family == VKAF_DECNET && e.kind != KIND_NEWT) return &d.openDecnet;
      if (e.family == VKAF_INET || e.kind == KIND_NEWT) {
        if (e.type == VKSOCK_STREAM) return &d.openTcp;
        if (e.type == VKSOCK_DGRAM) return &d.openUdp;
      }
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

void attachSocket(int s, Kind kind, WORD state, WORD type) {
  auto& st = S();
  SocketEntry& e = st.sockets[s];
  e.kind = kind;
  e.creator = e.owner = GetCurrentTask();
  e.state = state;
  e.type = type;
  st.freeSet.remove(s);
  if (kind == KIND_LOCAL) e.local = LocalPart{};
  if (kind >= KIND_LOCAL && kind <= KIND_SERIAL) st.kindSet[kind].add(s);
  if (kind == KIND_FILE) {
    st.readable.add(s);
    st.writable.add(s);
  }
  if (WORD* c = CountFor(e)) ++*c;
}

void detachSocket(int s) {
  auto& st = S();
  SocketEntry& e = st.sockets[s];
  if (e.kind == KIND_FREE) return;
  if (e.kind == KIND_LOCAL) {
    if (e.local.buffer) GlobalFree(e.local.buffer);
    if (e.local.name) GlobalFree(e.local.name);
    e.local.buffer = e.local.name = 0;
  }
  if (e.kind >= KIND_LOCAL && e.kind <= KIND_SERIAL) st.kindSet[e.kind].remove(s);
  if (WORD* c = CountFor(e); c && *c) --*c;
  st.freeSet.add(s);
  st.readable.remove(s);
  st.writable.remove(s);
  e.kind = KIND_FREE;
}

namespace {

void PostWakeup(HTASK task, int slot, WPARAM wParam) {
  auto& st = S();
  if (slot >= 0) {
    if (st.tasks[slot].wakeQueued) return;
    st.tasks[slot].wakeQueued = true;
  }
  PostAppMessage(task, WM_VK_WAKEUP, wParam, static_cast<LPARAM>(++st.wakeSequence));
}

}  // namespace

void wakeSocketOwner(int s) {
  HTASK owner = S().sockets[s].owner;
  PostWakeup(owner, findTask(owner), static_cast<WPARAM>(s));
}

void wakeTask(int slot) {
  auto& st = S();
  if (!st.tasks[slot].task) return;
  PostWakeup(st.tasks[slot].task, slot, static_cast<WPARAM>(slot));
}

// The library's tick copy is precise enough for select's 500 ms rule and
// costs no clock read per transfer.
void noteTransfer(int s) {
  auto& st = S();
  int slot = findTask(st.sockets[s].owner);
  if (slot >= 0) st.tasks[slot].lastTransfer = st.tick;
}

void resetTables() {
  auto& st = S();
  for (auto& e : st.sockets) e.kind = KIND_FREE;
  for (auto& t : st.tasks) t.task = 0;
  for (auto& k : st.kindSet) k.clear();
  st.readable.clear();
  st.writable.clear();
  for (auto& w : st.freeSet.w) w = 0xFFFFFFFFu;
  st.taskCount = 0;
  st.deadlineHead = -1;
  st.serialList.clear();
  st.tablesReset = true;
}

namespace {

// Closes what a task leaves behind and frees its entry.
void ReleaseTask(int slot, HTASK task) {
  auto& st = S();
  for (int s = 0; s < kMaxSockets; ++s) {
    if (st.sockets[s].kind != KIND_FREE && st.sockets[s].creator == task) VKCLOSESOCKET(s);
  }
  if (WinsockBound()) WinsockTaskCleanup();
  // NEWT's own clean-up of the task's heap block belonged to the vendor's
  // library; the stand-in frees a task's state when the task ends.
  // Leave the deadline list if a wait was cut short.
  for (INT* link = &st.deadlineHead; *link >= 0; link = &st.tasks[*link].next) {
    if (*link == slot) {
      *link = st.tasks[slot].next;
      break;
    }
  }
  st.tasks[slot] = TaskEntry{};
  --st.taskCount;
}

// A task that ends without VKCLEANUP would keep its sockets (and its peers
// waiting on them) for good: its clean-up runs at its exit instead.
struct ExitHook {
  bool installed = false;
};

void InstallExitHook() {
  auto& pc = Pc::current();
  auto& hook = pc.state<ExitHook>();
  if (hook.installed) return;
  hook.installed = true;
  pc.scheduler().onTaskExit([](Task& t) {
    if (!kernel::FindLoadedByDef(VostsockModule())) return;
    auto& st = S();
    if (static_cast<HTASK>(st.background) == t.handle && st.background > 0) return;
    int slot = findTask(t.handle);
    if (slot < 0) return;
    ReleaseTask(slot, t.handle);
    if (st.taskCount == 0) stopBackground(false);
  });
}

}  // namespace

// VOSTSOCK.2
BOOL VKSTARTUP(WORD flags, LPCSTR, LPVOID, VKDATA* info) {
  auto& st = S();
  InstallExitHook();
  // The two input words are read before the library's record is copied over.
  WORD accelIn = info ? info->accelTable : 0;
  WORD notifyIn = info ? info->notifyWindow : 0;
  BOOL result = TRUE;
  if (st.taskCount == 0) {
    st.startFlags = flags;
    if (!startBackground()) {
      if (info) std::memcpy(info, &st.vkdata, sizeof(VKDATA));
      return FALSE;
    }
  }
  if (flags != 0) {
    HTASK self = GetCurrentTask();
    int freeSlot = -1, slot = -1;
    for (int i = 0; i < kMaxTasks; ++i) {
      if (st.tasks[i].task == self) {
        slot = i;
        break;
      }
      if (freeSlot < 0 && st.tasks[i].task == 0) freeSlot = i;
    }
    if (slot < 0) {
      if (freeSlot < 0) {
        st.vkdata.refusal = VKE_TASKTABLEFULL;
        result = FALSE;
      } else if (WinsockBound() && !WinsockTaskStartup()) {
        st.vkdata.refusal = VKE_REFUSEDTASK;
        result = FALSE;
      } else {
        slot = freeSlot;
        st.tasks[slot] = TaskEntry{};
        st.tasks[slot].task = self;
        st.tasks[slot].notifyWindow = st.window;
        ++st.taskCount;
      }
    }
    if (result) {
      TaskEntry& t = st.tasks[slot];
      t.options |= flags;
      if (flags & VKOPT_ACCELERATORS) t.accelTable = accelIn;
      if (flags & VKOPT_NOTIFYWINDOW) {
        t.notifyWindow = notifyIn ? notifyIn : st.window;
        wsRetarget(self);
        newtRetarget(self);
      }
    }
  }
  if (st.taskCount == 0) stopBackground();
  if (info) std::memcpy(info, &st.vkdata, sizeof(VKDATA));
  return result;
}

// VOSTSOCK.3
INT VKCLEANUP() {
  auto& st = S();
  int slot = currentSlot();
  if (slot < 0) return 0;
  // Called from a window procedure inside one of this task's own blocking
  // calls: the running call still uses the sockets, so nothing is freed.
  if (st.tasks[slot].waitDepth > 0) return 0;
  ReleaseTask(slot, st.tasks[slot].task);
  // The PC-NFS DLL's close-all releases what the stack holds for this task.
  backendClose(false);
  if (st.taskCount == 0) stopBackground();
  return 0;
}

// VOSTSOCK.31
INT VKGETERRNO() {
  int slot = currentSlot();
  return slot < 0 ? static_cast<INT>(VKE_NOTREGISTERED) : S().tasks[slot].err;
}

// VOSTSOCK.30: reserved; has no effect.
INT VKINTERRUPT() { return 0; }

// VOSTSOCK.37, VOSTSOCK.38
INT VKWAITMUTEX() { return 0; }
INT VKRELEASEMUTEX() { return 0; }

}  // namespace pcv::vostsock
