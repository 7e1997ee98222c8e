// KERNEL file entries over the DOS file services.  HFILEs are the task's
// DOS handles, as in Windows 3.1.
#include "platform/kernel/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

std::vector<std::string> FileSearchDirectories() {
  Pc& pc = Pc::current();
  std::vector<std::string> dirs;
  dirs.push_back(dos::FullPath("."));
  dirs.push_back(pc.config().windowsDir);
  dirs.push_back(pc.config().systemDir);
  if (Instance* i = CurrentInstance(); i && i->module && !i->module->path.empty()) {
    dirs.push_back(dos::SplitPath(i->module->path).first);
  }
  if (auto path = dos::GetEnv("PATH")) {
    std::string cur;
    for (size_t k = 0; k <= path->size(); ++k) {
      if (k == path->size() || (*path)[k] == ';') {
        if (!cur.empty()) dirs.push_back(cur);
        cur.clear();
      } else {
        cur.push_back((*path)[k]);
      }
    }
  }
  return dirs;
}

std::string SearchFile(const std::string& name) {
  for (auto& d : FileSearchDirectories()) {
    if (d.empty()) continue;
    std::string full = dos::FullPath(d + (d.back() == '\\' ? "" : "\\") + name);
    if (full.empty()) continue;
    uint8_t attr = 0;
    uint16_t err = 0;
    if (dos::GetAttributes(full, &attr, &err) && !(attr & dos::kAttrDirectory)) return full;
  }
  return {};
}

}  // namespace pcv::kernel

namespace win16 {

using namespace pcv;

namespace {

constexpr UINT kOpenBits = 0x0073;  // access and sharing bits of the DOS open

bool HasPath(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

void CopyOut(char* dst, size_t size, const std::string& s) {
  if (!dst || size == 0) return;
  size_t n = std::min(s.size(), size - 1);
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

HFILE Fail(OFSTRUCT* of, uint16_t err) {
  of->nErrCode = err;
  return HFILE_ERROR;
}

// The date and time of an open file into bytes 4-7 of the OFSTRUCT.
void StampTime(OFSTRUCT* of, int h) {
  uint16_t t = 0, d = 0;
  if (auto f = dos::FileOfHandle(h)) f->fileTime(&t, &d);
  of->reserved[0] = LOBYTE(d);
  of->reserved[1] = HIBYTE(d);
  of->reserved[2] = LOBYTE(t);
  of->reserved[3] = HIBYTE(t);
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
  if (!path) return HFILE_ERROR;
  uint16_t err = 0;
  int h = dos::Open(path, static_cast<uint8_t>(mode & kOpenBits), &err);
  return h < 0 ? HFILE_ERROR : static_cast<HFILE>(h);
}

HFILE _lcreat(LPCSTR path, int attributes) {
  if (!path) return HFILE_ERROR;
  uint16_t err = 0;
  int h = dos::Create(path, static_cast<uint8_t>(attributes & 0x07), false, &err);
  return h < 0 ? HFILE_ERROR : static_cast<HFILE>(h);
}

UINT _lread(HFILE h, void* buf, UINT count) {
  uint16_t err = 0;
  int32_t n = dos::Read(h, buf, count, &err);
  return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE h, const void* buf, UINT count) {
  uint16_t err = 0;
  int32_t n = dos::Write(h, buf, count, &err);
  return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

LONG _llseek(HFILE h, LONG offset, int origin) {
  uint16_t err = 0;
  int64_t pos = dos::Seek(h, offset, origin, &err);
  return pos < 0 ? -1 : static_cast<LONG>(pos);
}

HFILE _lclose(HFILE h) {
  uint16_t err = 0;
  return dos::Close(h, &err) ? 0 : HFILE_ERROR;
}

HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style) {
  if (!of) return HFILE_ERROR;
  std::string name = (style & OF_REOPEN) ? std::string(of->szPathName, strnlen(of->szPathName, 128))
                                         : std::string(path ? path : "");
  of->cBytes = sizeof(OFSTRUCT);
  of->nErrCode = 0;
  uint16_t err = 0;
  std::string full = dos::FullPath(name, &err);
  if (full.empty()) return Fail(of, err ? err : uint16_t(dos::kErrFileNotFound));
  CopyOut(of->szPathName, sizeof(of->szPathName), full);
  of->fFixedDisk = dos::DriveFixed(full[0] - 'A') ? 1 : 0;
  if (style & OF_PARSE) return 0;

  // A bare name is looked for along the search path, unless it is made.
  if (!HasPath(name) && !(style & OF_CREATE) && dos::DeviceOf(full).empty()) {
    std::string found = kernel::SearchFile(name);
    if (found.empty()) return Fail(of, dos::kErrFileNotFound);
    full = found;
    CopyOut(of->szPathName, sizeof(of->szPathName), full);
    of->fFixedDisk = dos::DriveFixed(full[0] - 'A') ? 1 : 0;
  }

  if (style & OF_DELETE) {
    if (!dos::Delete(full, &err)) return Fail(of, err);
    return 1;
  }
  int h;
  if (style & OF_CREATE) {
    h = dos::Create(full, 0, false, &err);
  } else {
    h = dos::Open(full, static_cast<uint8_t>((style & OF_EXIST) ? 0 : (style & kOpenBits)), &err);
  }
  if (h < 0) return Fail(of, err);
  if (style & OF_VERIFY) {
    BYTE before[4];
    std::memcpy(before, of->reserved, 4);
    StampTime(of, h);
    if (std::memcmp(before, of->reserved, 4) != 0) {
      dos::Close(h, &err);
      return Fail(of, dos::kErrFileNotFound);
    }
  } else {
    StampTime(of, h);
  }
  if (style & OF_EXIST) dos::Close(h, &err);
  return static_cast<HFILE>(h);
}

UINT SetHandleCount(UINT count) {
  uint16_t err = 0;
  // A table that cannot shrink (its top handles are open) stays as it is.
  dos::SetHandleCount(std::min<UINT>(count, 255), &err);
  return static_cast<UINT>(dos::HandleCount());
}

BYTE GetTempDrive(char) {
  if (auto temp = dos::GetEnv("TEMP"); temp && temp->size() >= 2 && (*temp)[1] == ':') {
    char d = static_cast<char>(std::toupper(static_cast<unsigned char>((*temp)[0])));
    if (dos::DriveExists(d - 'A')) return static_cast<BYTE>(d);
  }
  for (int d = 2; d < dos::kLastDrive; ++d) {
    if (dos::DriveExists(d) && dos::DriveFixed(d)) return static_cast<BYTE>('A' + d);
  }
  return 'C';
}

int GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR out) {
  constexpr BYTE kForceDrive = 0x80;
  std::string dir;
  char letter = static_cast<char>(std::toupper(drive & 0x7F));
  if (drive & kForceDrive) {
    int d = letter ? letter - 'A' : dos::CurrentDrive();
    dir = dos::FullPath(std::string(1, static_cast<char>('A' + d)) + ":.");
  } else {
    uint8_t attr = 0;
    uint16_t err = 0;
    auto temp = dos::GetEnv("TEMP");
    if (temp && !temp->empty()) dir = dos::FullPath(*temp);
    if (dir.empty() || !dos::GetAttributes(dir, &attr, &err) || !(attr & dos::kAttrDirectory)) {
      dir = std::string(1, static_cast<char>(GetTempDrive(0))) + ":\\";
    }
  }
  if (dir.empty()) return 0;
  std::string pre;
  for (int i = 0; prefix && prefix[i] && i < 3; ++i) {
    pre.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(prefix[i]))));
  }
  auto nameFor = [&](UINT n) {
    char num[8];
    std::snprintf(num, sizeof num, "%04X", n);
    return dir + (dir.back() == '\\' ? "" : "\\") + "~" + pre + num + ".TMP";
  };
  if (unique != 0) {
    CopyOut(out, 144, nameFor(unique));
    return unique;
  }
  // A number from the clock, then the next free one; the file is made, so
  // that another caller cannot take the same name.
  UINT n = static_cast<UINT>(GetTickCount());
  for (int tries = 0; tries < 0x10000; ++tries, ++n) {
    if (n == 0) continue;
    std::string name = nameFor(n);
    uint16_t err = 0;
    int h = dos::Create(name, 0, true, &err);
    if (h >= 0) {
      dos::Close(h, &err);
      CopyOut(out, 144, name);
      return n;
    }
    if (err != dos::kErrFileExists) return 0;
  }
  return 0;
}

}  // namespace win16
