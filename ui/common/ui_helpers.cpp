#include "ui/common/ui_helpers.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "socket/client/sockclient.h"

namespace pcv::ui {

namespace sc = pcv::sockclient;
using vostsock::kLocalNameMax;
using vostsock::SOCKADDR_LOCAL;
using vostsock::VKAF_LOCAL;
using vostsock::VKSOCK_STREAM;

namespace {

struct HelperState {
  INT diagSocket = -1;
};

HelperState& St() { return Pc::current().state<HelperState>(); }

// The socket error of a connect to a name nobody listens on: 2 in the
// older libraries, 10051 in this one.
constexpr INT kNoSuchService = 2;

SOCKADDR_LOCAL LocalAddress(const char* name) {
  SOCKADDR_LOCAL a{};
  a.family = VKAF_LOCAL;
  std::strncpy(a.name, name, sizeof a.name - 1);
  return a;
}

}  // namespace

int ConnectDiagInput() {
  auto& st = St();
  int s = sc::socket(VKAF_LOCAL, VKSOCK_STREAM, 1);
  if (s < 0) return 0;
  SOCKADDR_LOCAL a = LocalAddress("diaginput");
  if (sc::connect(s, &a, sizeof a) != 0) {
    sc::close(s);
    return 0;
  }
  if (st.diagSocket >= 0) sc::close(st.diagSocket);
  st.diagSocket = s;
  return 1;
}

void CloseDiagInput() {
  auto& st = St();
  if (st.diagSocket >= 0) sc::close(st.diagSocket);
  st.diagSocket = -1;
}

int ReportError(int destination, const char* format, ...) {
  char line[kErrorLineSize];
  constexpr size_t kPrefix = sizeof kUiLogPrefix - 1;
  std::memcpy(line, kUiLogPrefix, kPrefix);
  // Room is kept for the line feed the log form may add and for the NUL.
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line + kPrefix, sizeof line - kPrefix - 1, format, ap);
  va_end(ap);
  if (n < 0) return 0;
  size_t len = std::strlen(line);
  if (destination == REPORT_LOG) {
    if (len == kPrefix || line[len - 1] != '\n') {
      line[len++] = '\n';
      line[len] = 0;
    }
    // A lost channel loses the line, without a word.
    auto& st = St();
    if (st.diagSocket >= 0) sc::write(st.diagSocket, line, static_cast<int>(len));
  } else {
    MessageBox(0, line + kPrefix, kErrorBoxTitle, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
  }
  return 0;
}

char* DupString(const char* text) {
  if (!text || !*text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void ReplaceString(char** variable, const char* text) {
  std::free(*variable);
  *variable = nullptr;
  if (!text) return;
  size_t n = std::strlen(text) + 1;
  *variable = static_cast<char*>(std::malloc(n));
  if (*variable) std::memcpy(*variable, text, n);
}

int FreeString(char** variable) {
  std::free(*variable);
  *variable = nullptr;
  return 0;
}

void TrimBlanks(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
  size_t b = 0;
  while (text[b] && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  if (b) std::memmove(text, text + b, n - b + 1);
}

int HasText(const char* text) {
  if (!text || !*text || std::strcmp(text, "?") == 0) return 0;
  for (const char* p = text; *p; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) return 1;
  }
  return 0;
}

const char* FileNamePart(const char* path) {
  for (char sep : {'/', '\\', ':'}) {
    if (const char* p = std::strrchr(path, sep)) return p + 1;
  }
  return path;
}

void CenterWindow(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2;
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

void CenterWindowAtCursor(HWND window) {
  // Without a mouse the count of its buttons is 0.
  if (!GetSystemMetrics(SM_CMOUSEBUTTONS)) {
    CenterWindow(window);
    return;
  }
  RECT r;
  GetWindowRect(window, &r);
  POINT pt;
  GetCursorPos(&pt);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Each axis is corrected once: a negative position goes to 0 without a
  // look at the far edge, so a window larger than the screen may end left
  // of or above it.
  auto place = [](int centre, int size, int screen) {
    int p = centre - size / 2;
    if (p < 0) return 0;
    if (p + size > screen) p -= p + size - screen;
    return p;
  };
  int x = place(pt.x, w, GetSystemMetrics(SM_CXSCREEN));
  int y = place(pt.y, h, GetSystemMetrics(SM_CYSCREEN));
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

INT ConnectLocalService(const char* name, int tries) {
  if (!name || std::strlen(name) >= static_cast<size_t>(kLocalNameMax)) return -1;
  SOCKADDR_LOCAL a = LocalAddress(name);
  for (;;) {
    int s = sc::socket(VKAF_LOCAL, VKSOCK_STREAM, 0);
    if (s < 0) return -1;
    if (sc::connect(s, &a, sizeof a) == 0) {
      DWORD on = 1;
      if (sc::ioctl(s, static_cast<long>(vostsock::VKFIONBIO), &on) != 0) {
        sc::close(s);
        return -1;
      }
      return static_cast<INT>(s);
    }
    int err = sc::sockerrno();
    sc::close(s);
    // The service may not listen yet: this library says so with 10051.
    if ((err == kNoSuchService || err == vostsock::WSAENETUNREACH) && tries > 0) {
      Yield();
      --tries;
      continue;
    }
    sc::sockerrno() = err;  // the close must not hide why the connect failed
    return -1;
  }
}

int SendToLocalService(const char* name, const void* bytes, int length) {
  INT s = -1;
  for (int attempt = 0; attempt < 5 && s < 0; ++attempt) {
    if (attempt) Yield();  // lets the service's task run before the next try
    s = ConnectLocalService(name, 2);
  }
  if (s < 0) return 1;
  int n = sc::write(s, static_cast<const char*>(bytes), length);
  sc::close(s);
  return n == length ? 0 : 2;
}

}  // namespace pcv::ui
