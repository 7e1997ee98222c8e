// Message boxes without a screen, beeps, and the end of the session.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

}  // namespace

void ScriptMessageBox(const std::string& match, int answer, int times) {
  State().boxScript.push_back(MessageBoxScript{match, answer, std::max(times, 0)});
}

void ClearMessageBoxScript() {
  State().boxScript.clear();
}

void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  State().boxHandler = std::move(handler);
}

const std::vector<MessageBoxRecord>& MessageBoxLog() {
  return State().boxLog;
}

const std::vector<UINT>& BeepLog() {
  return State().beeps;
}

bool SessionEnded() {
  return State().sessionEnded;
}

DWORD SessionEndCode() {
  return State().sessionCode;
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv;
using namespace pcv::user;

int MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  auto& s = State();
  MessageBoxRecord rec;
  rec.caption = caption ? caption : "Error";
  rec.text = text ? text : "";
  rec.type = type;
  std::vector<int> buttons = ButtonsOf(type);
  size_t defIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  int answer = 0;
  for (auto it = s.boxScript.begin(); it != s.boxScript.end(); ++it) {
    if (!SameText(it->match, rec.text) && !SameText(it->match, rec.caption)) continue;
    answer = it->answer;
    rec.scripted = true;
    if (it->remaining > 0 && --it->remaining == 0) s.boxScript.erase(it);
    break;
  }
  if (!rec.scripted && s.boxHandler) {
    answer = s.boxHandler(rec);
    rec.scripted = answer != 0;
  }
  if (rec.scripted && std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    Pc::current().report("MessageBox \"" + rec.caption + "\": answer " + std::to_string(answer) +
                         " is not a button of the box; the default button answers");
    rec.scripted = false;
  }
  if (!rec.scripted) answer = buttons[defIndex];
  rec.answer = answer;
  s.boxLog.push_back(rec);
  Pc::current().report("MessageBox \"" + rec.caption + "\": \"" + rec.text + "\" -> " +
                       std::to_string(answer));
  return answer;
}

void MessageBeep(UINT type) {
  State().beeps.push_back(type);
  Pc::current().report("MessageBeep " + std::to_string(type));
}

BOOL ExitWindows(DWORD returnCode, UINT) {
  auto& s = State();
  std::vector<HWND> tops = FindWnd(s.desktop)->children;
  std::vector<HWND> agreed;
  for (HWND h : tops) {
    if (!IsWindow(h)) continue;
    if (!SendMessage(h, WM_QUERYENDSESSION, 0, 0)) {
      // One refusal cancels the end; those that agreed hear it is off.
      for (HWND a : agreed) {
        if (IsWindow(a)) SendMessage(a, WM_ENDSESSION, FALSE, 0);
      }
      Pc::current().report("ExitWindows refused");
      return FALSE;
    }
    agreed.push_back(h);
  }
  for (HWND h : agreed) {
    if (IsWindow(h)) SendMessage(h, WM_ENDSESSION, TRUE, 0);
  }
  s.sessionEnded = true;
  s.sessionCode = returnCode;
  Pc::current().report("ExitWindows " + std::to_string(returnCode));
  // The session is over: the PC stops and the caller does not come back.
  Pc::current().stop();
  if (Pc::current().currentTask()) Pc::current().scheduler().exitCurrent(0);
  return TRUE;
}

}  // namespace win16
