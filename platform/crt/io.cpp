#include "platform/crt/io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>
#include <ctime>
#include <string>

#include "platform/crt/crt_state.h"
#include "platform/crt/stdio.h"
#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::crt {

namespace {

struct HostCrt {
  CrtState state;
};

int ErrnoOfDos(uint16_t e) {
  using namespace dos;
  switch (e) {
    case kErrFileNotFound:
    case kErrPathNotFound:
    case kErrInvalidDrive:
    case kErrNoMoreFiles: return kENOENT;
    case kErrTooManyOpenFiles: return kEMFILE;
    case kErrAccessDenied:
    case kErrInvalidAccess:
    case kErrCurrentDirectory:
    case kErrWriteProtected:
    case kErrSharingViolation:
    case kErrCannotMake: return kEACCES;
    case kErrInvalidHandle: return kEBADF;
    case kErrInsufficientMemory: return kENOMEM;
    case kErrNotSameDevice: return kEXDEV;
    case kErrFileExists: return kEEXIST;
    default: return kEINVAL;
  }
}

int FailDos(uint16_t err) {
  SetDosError(err);
  return -1;
}

int FailErrno(int e) {
  Errno() = e;
  return -1;
}

FdMode* ModeOf(int fd) {
  auto& fds = State().fds;
  auto it = fds.find(fd);
  if (it != fds.end()) return &it->second;
  if (!dos::FileOfHandle(fd)) return nullptr;
  // A handle the run-time did not open (0-4, or one from _lopen): text.
  return &fds[fd];
}

int32_t RawRead(int fd, void* buf, uint32_t n, uint16_t* err) { return dos::Read(fd, buf, n, err); }

}  // namespace

CrtState& State() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<CrtState>();
  return pc.state<HostCrt>().state;
}

int& Errno() { return State().errnoValue; }
int& DosErrno() { return State().dosErrno; }

void SetDosError(uint16_t e) {
  DosErrno() = e;
  Errno() = ErrnoOfDos(e);
}

int open(const char* path, int oflag, int pmode) {
  if (!path) return FailErrno(kEINVAL);
  int access = oflag & 3;
  if (access == 3) return FailErrno(kEINVAL);
  uint16_t err = 0;
  uint8_t attr = (pmode & kS_IWRITE) ? 0 : dos::kAttrReadOnly;
  int h = -1;
  if ((oflag & kO_CREAT) && (oflag & kO_EXCL)) {
    h = dos::Create(path, attr, true, &err);
  } else {
    h = dos::Open(path, static_cast<uint8_t>(access), &err);
    if (h < 0 && (oflag & kO_CREAT) && err == dos::kErrFileNotFound) {
      h = dos::Create(path, attr, false, &err);
    } else if (h >= 0 && (oflag & kO_TRUNC)) {
      // Truncation needs write access, as the run-time's does.
      if (access == kO_RDONLY) {
        dos::Close(h, &err);
        return FailErrno(kEACCES);
      }
      if (dos::Write(h, "", 0, &err) < 0) {
        dos::Close(h, &err);
        return FailDos(err);
      }
    }
  }
  if (h < 0) return FailDos(err);
  FdMode m;
  m.text = !(oflag & kO_BINARY);
  m.append = oflag & kO_APPEND;
  // The run-time asks DOS whether it opened a device (IOCTL 4400h).
  if (auto f = dos::FileOfHandle(h)) (void)f->deviceInfo();
  State().fds[h] = m;
  return h;
}

int creat(const char* path, int pmode) { return open(path, kO_CREAT | kO_TRUNC | kO_RDWR, pmode); }

int read(int fd, void* buf, unsigned count) {
  FdMode* m = ModeOf(fd);
  if (!m) return FailErrno(kEBADF);
  uint16_t err = 0;
  auto* out = static_cast<uint8_t*>(buf);
  if (!m->text) {
    int32_t n = RawRead(fd, out, count, &err);
    return n < 0 ? FailDos(err) : n;
  }
  if (m->eof || count == 0) return 0;
  // Text: CR LF becomes LF, Ctrl-Z ends the file (and stays there).
  unsigned got = 0;
  while (got == 0) {
    std::string raw(count, '\0');
    int32_t n;
    if (m->pushback >= 0) {
      raw[0] = static_cast<char>(m->pushback);
      m->pushback = -1;
      n = 1;
      if (count > 1) {
        int32_t more = RawRead(fd, raw.data() + 1, count - 1, &err);
        if (more < 0) return FailDos(err);
        n += more;
      }
    } else {
      n = RawRead(fd, raw.data(), count, &err);
      if (n < 0) return FailDos(err);
    }
    if (n == 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
      char c = raw[i];
      if (c == 0x1A) {
        m->eof = true;
        uint16_t e2;
        dos::Seek(fd, int64_t(i) - n, 1, &e2);
        return static_cast<int>(got);
      }
      if (c == '\r') {
        char next;
        if (i + 1 < n) {
          next = raw[i + 1];
        } else {
          int32_t k = RawRead(fd, &next, 1, &err);
          if (k <= 0) {
            out[got++] = '\r';
            break;
          }
          if (next != '\n') {
            m->pushback = static_cast<uint8_t>(next);
            out[got++] = '\r';
            break;
          }
          out[got++] = '\n';
          break;
        }
        if (next == '\n') {
          out[got++] = '\n';
          ++i;
          continue;
        }
      }
      out[got++] = static_cast<uint8_t>(c);
    }
  }
  return static_cast<int>(got);
}

int write(int fd, const void* buf, unsigned count) {
  FdMode* m = ModeOf(fd);
  if (!m) return FailErrno(kEBADF);
  uint16_t err = 0;
  if (m->append && dos::Seek(fd, 0, 2, &err) < 0) return FailDos(err);
  auto* in = static_cast<const uint8_t*>(buf);
  if (!m->text) {
    int32_t n = dos::Write(fd, in, count, &err);
    if (n < 0) return FailDos(err);
    if (static_cast<unsigned>(n) < count) {
      Errno() = kENOSPC;
      return n == 0 ? -1 : n;
    }
    return n;
  }
  // Text: each LF goes out as CR LF; the count is of the caller's bytes.
  unsigned done = 0;
  while (done < count) {
    std::string chunk;
    unsigned start = done;
    std::vector<unsigned> whole;  // source bytes complete once chunk[k] is out
    while (done < count && chunk.size() < 1024) {
      if (in[done] == '\n') {
        chunk.push_back('\r');
        whole.push_back(done);
      }
      chunk.push_back(static_cast<char>(in[done++]));
      whole.push_back(done);
    }
    int32_t n = dos::Write(fd, chunk.data(), static_cast<uint32_t>(chunk.size()), &err);
    if (n < 0) return FailDos(err);
    if (static_cast<size_t>(n) < chunk.size()) {
      unsigned src = n > 0 ? whole[n - 1] : start;
      Errno() = kENOSPC;
      return src == 0 ? -1 : static_cast<int>(src);
    }
  }
  return static_cast<int>(count);
}

int close(int fd) {
  uint16_t err = 0;
  State().fds.erase(fd);
  return dos::Close(fd, &err) ? 0 : FailDos(err);
}

long lseek(int fd, long offset, int origin) {
  FdMode* m = ModeOf(fd);
  if (!m) return FailErrno(kEBADF);
  if (origin < 0 || origin > 2) return FailErrno(kEINVAL);
  uint16_t err = 0;
  if (m->pushback >= 0 && origin == kSEEK_CUR) offset -= 1;
  m->pushback = -1;
  int64_t pos = dos::Seek(fd, offset, origin, &err);
  if (pos < 0) return FailErrno(kEINVAL);
  m->eof = false;
  return static_cast<long>(pos);
}

long tell(int fd) { return lseek(fd, 0, kSEEK_CUR); }

int eof(int fd) {
  FdMode* m = ModeOf(fd);
  if (!m) return FailErrno(kEBADF);
  if (m->eof) return 1;
  uint16_t err = 0;
  int64_t cur = dos::Seek(fd, 0, 1, &err);
  int64_t end = dos::Seek(fd, 0, 2, &err);
  dos::Seek(fd, cur, 0, &err);
  return cur >= end && m->pushback < 0 ? 1 : 0;
}

int setmode(int fd, int mode) {
  FdMode* m = ModeOf(fd);
  if (!m) return FailErrno(kEBADF);
  if (mode != kO_TEXT && mode != kO_BINARY) return FailErrno(kEINVAL);
  int old = m->text ? kO_TEXT : kO_BINARY;
  m->text = mode == kO_TEXT;
  return old;
}

int unlink(const char* path) {
  uint16_t err = 0;
  if (!path) return FailErrno(kEINVAL);
  return dos::Delete(path, &err) ? 0 : FailDos(err);
}

int remove(const char* path) { return unlink(path); }

int rename(const char* from, const char* to) {
  uint16_t err = 0;
  if (!from || !to) return FailErrno(kEINVAL);
  return dos::Rename(from, to, &err) ? 0 : FailDos(err);
}

int access(const char* path, int mode) {
  uint16_t err = 0;
  uint8_t attr = 0;
  if (!path) return FailErrno(kEINVAL);
  if (!dos::GetAttributes(path, &attr, &err)) return FailDos(err);
  if ((mode & 2) && (attr & dos::kAttrReadOnly)) return FailErrno(kEACCES);
  return 0;
}

int chmod(const char* path, int pmode) {
  uint16_t err = 0;
  uint8_t attr = 0;
  if (!path) return FailErrno(kEINVAL);
  if (!dos::GetAttributes(path, &attr, &err)) return FailDos(err);
  attr = static_cast<uint8_t>((attr & ~dos::kAttrReadOnly) | ((pmode & kS_IWRITE) ? 0 : dos::kAttrReadOnly));
  if (attr & dos::kAttrDirectory) return 0;
  return dos::SetAttributes(path, attr, &err) ? 0 : FailDos(err);
}

int mkdir(const char* path) {
  uint16_t err = 0;
  if (!path) return FailErrno(kEINVAL);
  return dos::MakeDirectory(path, &err) ? 0 : FailDos(err);
}

int rmdir(const char* path) {
  uint16_t err = 0;
  if (!path) return FailErrno(kEINVAL);
  return dos::RemoveDirectory(path, &err) ? 0 : FailDos(err);
}

int chdir(const char* path) {
  uint16_t err = 0;
  if (!path) return FailErrno(kEINVAL);
  return dos::ChangeDirectory(path, &err) ? 0 : FailDos(err);
}

char* getcwd(char* buf, int size) {
  std::string cwd = dos::FullPath(".");
  if (!buf || size <= 0 || static_cast<int>(cwd.size()) + 1 > size) {
    Errno() = kERANGE;
    return nullptr;
  }
  std::memcpy(buf, cwd.c_str(), cwd.size() + 1);
  return buf;
}

int _getdrive() { return dos::CurrentDrive() + 1; }

int _chdrive(int drive) { return dos::SetCurrentDrive(drive - 1) ? 0 : -1; }

int stat(const char* path, Stat* out) {
  uint16_t err = 0;
  dos::DirEntry e;
  if (!path || !out) return FailErrno(kEINVAL);
  if (!dos::StatPath(path, &e, &err)) return FailDos(err);
  std::string full = dos::FullPath(path);
  std::memset(out, 0, sizeof *out);
  out->dev = out->rdev = static_cast<int16_t>(full[0] - 'A');
  out->nlink = 1;
  bool device = !dos::DeviceOf(full).empty();
  uint16_t mode = device ? kS_IFCHR : (e.attributes & dos::kAttrDirectory) ? kS_IFDIR : kS_IFREG;
  mode |= kS_IREAD;
  if (!(e.attributes & dos::kAttrReadOnly)) mode |= kS_IWRITE;
  auto ext = e.name.substr(e.name.find('.') == std::string::npos ? e.name.size() : e.name.find('.'));
  if ((mode & kS_IFDIR) || ext == ".EXE" || ext == ".COM" || ext == ".BAT") mode |= kS_IEXEC;
  out->mode = mode;
  out->size = static_cast<int32_t>(e.size);
  if (e.date) {
    struct tm tm {};
    tm.tm_year = (e.date >> 9) + 80;
    tm.tm_mon = ((e.date >> 5) & 15) - 1;
    tm.tm_mday = e.date & 31;
    tm.tm_hour = e.time >> 11;
    tm.tm_min = (e.time >> 5) & 63;
    tm.tm_sec = (e.time & 31) * 2;
    tm.tm_isdst = -1;
    out->mtime = static_cast<int32_t>(mktime(&tm));
  }
  return 0;
}

unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* out) {
  uint16_t err = 0;
  if (!pattern || !out) {
    FailErrno(kEINVAL);
    return dos::kErrInvalidFunction;
  }
  if (dos::FindFirst(pattern, static_cast<uint8_t>(attributes), reinterpret_cast<uint8_t*>(out), &err)) {
    return 0;
  }
  DosErrno() = err;
  Errno() = kENOENT;
  return err;
}

unsigned _dos_findnext(find_t* f) {
  uint16_t err = 0;
  if (!f) {
    FailErrno(kEINVAL);
    return dos::kErrInvalidFunction;
  }
  if (dos::FindNext(reinterpret_cast<uint8_t*>(f), &err)) return 0;
  DosErrno() = err;
  Errno() = kENOENT;
  return err;
}

int findfirst(const char* pattern, find_t* out, int attributes) {
  return _dos_findfirst(pattern, static_cast<unsigned>(attributes), out) == 0 ? 0 : -1;
}

int findnext(find_t* f) { return _dos_findnext(f) == 0 ? 0 : -1; }

const char* getenv(const char* name) {
  if (!name || !*name) return nullptr;
  // The block is read within its selector's limit: a string without its
  // NUL there ends the search.
  const win16::FARPTR env = win16::GetDOSEnvironment();
  const uint32_t room = pcv::FarRoom(env);
  auto* block = static_cast<const char*>(win16::HostPtrOf(env, room));
  if (!block) return nullptr;
  const size_t len = std::strlen(name);
  for (const char* p = block; p < block + room && *p;) {
    const auto* end = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(block + room - p)));
    if (!end) break;
    if (static_cast<size_t>(end - p) > len && strncasecmp(p, name, len) == 0 && p[len] == '=') return p + len + 1;
    p = end + 1;
  }
  return nullptr;
}

char* tmpnam(char* buf) {
  auto& st = State();
  char* out = buf ? buf : st.tmpName.data();
  std::string dir;
  for (const char* var : {"TMP", "TEMP"}) {
    if (const char* v = getenv(var); v && *v) {
      uint8_t attr = 0;
      uint16_t err = 0;
      std::string full = dos::FullPath(v);
      if (!full.empty() && dos::GetAttributes(full, &attr, &err) && (attr & dos::kAttrDirectory)) {
        dir = full;
        break;
      }
    }
  }
  if (dir.empty()) dir = dos::FullPath(".");
  if (dir.empty()) return nullptr;
  for (unsigned tries = 0; tries < 0x10000; ++tries) {
    unsigned n = ++st.tmpCounter & 0xFFFF;
    char name[16];
    std::snprintf(name, sizeof name, "~TMP%04X.TMP", n);
    std::string path = dir + (dir.back() == '\\' ? "" : "\\") + name;
    uint8_t attr = 0;
    uint16_t err = 0;
    if (!dos::GetAttributes(path, &attr, &err) && path.size() < st.tmpName.size()) {
      std::memcpy(out, path.c_str(), path.size() + 1);
      return out;
    }
  }
  return nullptr;
}

}  // namespace pcv::crt
