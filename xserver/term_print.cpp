#include "xserver/term_print.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace pcv::xktr {

using namespace win16;

namespace {

constexpr UINT WM_LPRECV_SET_SPOOL_DIR = WM_USER + 11;
constexpr UINT WM_LPRECV_PRINT_TEMP = WM_USER + 12;
constexpr char kLprecvClass[] = "KTR_LprecvWClass";
constexpr int kMaxNumber = 10000;  // four digits

bool Exists(const std::string& path) {
  OFSTRUCT of{};
  return OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

void Delete(const std::string& path) {
  OFSTRUCT of{};
  OpenFile(path.c_str(), &of, OF_DELETE);
}

// The directory as a change of directory takes it: no separator at its
// end, but for a drive's root.
std::string WithoutSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == '\\' && !(dir.size() == 3 && dir[1] == ':')) dir.pop_back();
  return dir;
}

}  // namespace

std::string TerminalPrint(const std::string& dir, std::string_view text) {
  HWND lprecv = FindWindow(kLprecvClass, nullptr);
  if (!lprecv) return "no print service";
  if (dir.empty()) return "no files directory";
  const std::string spool = WithoutSeparator(dir);
  const std::string prefix = spool.back() == '\\' ? spool : spool + '\\';
  // The first number without a file: the daemon removes what it printed.
  int number = 0;
  std::string path;
  for (; number < kMaxNumber; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "pr%04d.tmp", number);
    path = prefix + name;
    if (!Exists(path)) break;
  }
  if (number == kMaxNumber) return "no free print file in " + spool;
  HFILE h = _lcreat(path.c_str(), 0);
  if (h == HFILE_ERROR) return "cannot create " + path;
  const UINT written = _lwrite(h, text.data(), static_cast<UINT>(text.size()));
  _lclose(h);
  if (written != text.size()) {
    Delete(path);
    return "cannot write " + path;
  }
  // The block is the daemon's to free once it has taken the directory.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(spool.size() + 1));
  char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    Delete(path);
    return "out of memory";
  }
  std::memcpy(p, spool.c_str(), spool.size() + 1);
  GlobalUnlock(block);
  if (!PostMessage(lprecv, WM_LPRECV_SET_SPOOL_DIR, static_cast<WPARAM>(block), 0)) {
    GlobalFree(block);
    Delete(path);
    return "print service not reached";
  }
  if (!PostMessage(lprecv, WM_LPRECV_PRINT_TEMP, static_cast<WPARAM>(number), 0)) {
    Delete(path);
    return "print service not reached";
  }
  return {};
}

}  // namespace pcv::xktr
