// Hook chains.  Hooks of the task a message belongs to run before the
// system-wide ones, newest first in each group; CallNextHookEx walks the
// chain that was current when the calling hook was entered.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

struct HookCall {
  int type;
  std::vector<HHOOK> chain;
};

struct HookCalls {
  std::vector<HookCall> stack;
};

// Hook calls nest per task: a hook that sends to another task may see that
// task's hooks run before it returns.
HookCalls& Calls() {
  if (Task* t = Pc::current().currentTask()) return t->state_of<HookCalls>();
  return Pc::current().state<HookCalls>();
}

bool Applies(const Hook& h, int type, Task* t) {
  return h.type == type && (!h.task || h.task == t);
}

std::vector<HHOOK> ChainFor(int type, Task* t) {
  std::vector<HHOOK> chain;
  auto& hooks = State().hooks;
  for (auto& h : hooks) {
    if (h.type == type && h.task && h.task == t) chain.push_back(h.handle);
  }
  for (auto& h : hooks) {
    if (h.type == type && !h.task) chain.push_back(h.handle);
  }
  return chain;
}

const Hook* Find(HHOOK handle) {
  for (auto& h : State().hooks) {
    if (h.handle == handle) return &h;
  }
  return nullptr;
}

// Calls the chain from position `from`; hooks removed meanwhile are skipped.
LRESULT RunChain(int type, const std::vector<HHOOK>& chain, size_t from, int code, WPARAM wParam,
                 LPARAM lParam) {
  for (size_t i = from; i < chain.size(); ++i) {
    const Hook* h = Find(chain[i]);
    if (!h) continue;
    HOOKPROC proc = h->proc;
    auto& calls = Calls();
    calls.stack.push_back(HookCall{type, chain});
    // A task that faults in a hook ends, and its call records with it.
    LRESULT r = proc(code, wParam, lParam);
    calls.stack.pop_back();
    return r;
  }
  return 0;
}

bool ValidType(int type) {
  return type >= WH_MSGFILTER && type <= WH_HARDWARE;
}

// These hooks see every task's events whatever the caller asks.
bool SystemOnly(int type) {
  return type == WH_SYSMSGFILTER || type == WH_HARDWARE || type == WH_JOURNALRECORD ||
         type == WH_JOURNALPLAYBACK;
}

}  // namespace

bool HasHooks(int type, Task* t) {
  auto* s = Pc::current().findState<UserState>();
  if (!s) return false;
  for (auto& h : s->hooks) {
    if (Applies(h, type, t)) return true;
  }
  return false;
}

LRESULT CallHooks(int type, Task* t, int code, WPARAM wParam, LPARAM lParam) {
  return RunChain(type, ChainFor(type, t), 0, code, wParam, lParam);
}

void TaskHooksGone(Task* t) {
  auto& hooks = State().hooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(),
                             [t](const Hook& h) { return h.task == t || h.installer == t; }),
              hooks.end());
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv;
using namespace pcv::user;

HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE instance, HTASK task) {
  if (!ValidType(type) || !proc) return 0;
  auto& s = State();
  Task* target = nullptr;
  if (task && !SystemOnly(type)) {
    target = Pc::current().scheduler().find(task);
    if (!target) return 0;
  }
  Hook h;
  h.handle = s.nextHook++;
  h.type = type;
  h.proc = proc;
  h.instance = instance;
  h.task = target;
  h.installer = Pc::current().currentTask();
  s.hooks.insert(s.hooks.begin(), h);
  return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = State().hooks;
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& calls = Calls();
  // The innermost call whose chain holds this hook says what comes next.
  for (auto it = calls.stack.rbegin(); it != calls.stack.rend(); ++it) {
    auto pos = std::find(it->chain.begin(), it->chain.end(), hook);
    if (pos == it->chain.end()) continue;
    int type = it->type;
    std::vector<HHOOK> chain = it->chain;
    return RunChain(type, chain, static_cast<size_t>(pos - it->chain.begin()) + 1, code, wParam,
                    lParam);
  }
  // Called outside a hook call: the chain as it stands now.
  const Hook* h = Find(hook);
  if (!h) return 0;
  std::vector<HHOOK> chain = ChainFor(h->type, Pc::current().currentTask());
  auto pos = std::find(chain.begin(), chain.end(), hook);
  if (pos == chain.end()) return 0;
  return RunChain(h->type, chain, static_cast<size_t>(pos - chain.begin()) + 1, code, wParam,
                  lParam);
}

HHOOK SetWindowsHook(int type, HOOKPROC proc) {
  // The old form hooks the calling task for message filters, else the system.
  HTASK task = type == WH_MSGFILTER ? GetCurrentTask() : 0;
  return SetWindowsHookEx(type, proc, 0, task);
}

BOOL UnhookWindowsHook(int type, HOOKPROC proc) {
  auto& hooks = State().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(),
                         [&](const Hook& h) { return h.type == type && h.proc == proc; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HHOOK* hook) {
  if (!hook) return 0;
  return CallNextHookEx(*hook, code, wParam, lParam);
}

BOOL CallMsgFilter(MSG* msg, int code) {
  if (!msg) return FALSE;
  Task* t = Pc::current().currentTask();
  if (!HasHooks(WH_SYSMSGFILTER, t) && !HasHooks(WH_MSGFILTER, t)) return FALSE;
  PcRecord rec(sizeof(MSG));
  *rec.as<MSG>() = *msg;
  BOOL taken = FALSE;
  if (CallHooks(WH_SYSMSGFILTER, t, code, 0, static_cast<LPARAM>(rec.far()))) {
    taken = TRUE;
  } else if (CallHooks(WH_MSGFILTER, t, code, 0, static_cast<LPARAM>(rec.far()))) {
    taken = TRUE;
  }
  *msg = *rec.as<MSG>();
  return taken;
}

}  // namespace win16
