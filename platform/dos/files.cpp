#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/dos/mcb.h"
#include "platform/dos/program.h"
#include "platform/dos/psp.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultHandles = 20;
constexpr int kMaxHandles = 255;

uint16_t ErrorOfErrno(int e, uint16_t fallback = kErrAccessDenied) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EEXIST: return kErrFileExists;
    case EROFS: return kErrWriteProtected;
    case EXDEV: return kErrNotSameDevice;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY: return kErrAccessDenied;
    default: return fallback;
  }
}

// Hidden, system and archive bits have no host counterpart; they are kept
// per PC by host path.  Read-only is the host's owner-write permission.
struct ExtraAttributes {
  std::map<std::string, uint8_t> bits;  // host path -> hidden|system|archive
};

uint8_t& ExtraBits(const fs::path& host) {
  auto& m = Pc::current().state<ExtraAttributes>().bits;
  auto it = m.find(host.string());
  if (it == m.end()) it = m.emplace(host.string(), kAttrArchive).first;
  return it->second;
}

uint8_t HostAttributes(const fs::path& host, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kAttrDirectory;
  uint8_t a = kAttrArchive;
  auto& m = Pc::current().state<ExtraAttributes>().bits;
  if (auto it = m.find(host.string()); it != m.end()) a = it->second;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  return a;
}

// A host file behind a DOS handle.  Writes go straight to the host file,
// with nothing held back in the PC, so whatever a program wrote is the
// host's once the write returns and outlives the PC process, ended or
// killed.  A commit asks for more, the file on the disk itself: the host is
// told to put it there when the file's last handle is closed, so that a
// program committing each small record (the file sockets do) does not wait
// for the disk every time, as with DOS's write-behind cache.
class HostFile : public DosFile {
 public:
  HostFile(int fd, int drive) : fd_(fd), drive_(drive) {}
  ~HostFile() override {
    if (fd_ < 0) return;
    if (committed_) ::fsync(fd_);
    ::close(fd_);
  }
  bool isDevice() const override { return false; }

  int32_t read(uint8_t* buf, uint32_t count, uint16_t* err) override {
    if ((openMode & 7) == kOpenWrite) {
      *err = kErrAccessDenied;
      return -1;
    }
    ssize_t n = ::read(fd_, buf, count);
    if (n < 0) {
      *err = ErrorOfErrno(errno);
      return -1;
    }
    return static_cast<int32_t>(n);
  }

  int32_t write(const uint8_t* buf, uint32_t count, uint16_t* err) override {
    if ((openMode & 7) == kOpenRead) {
      *err = kErrAccessDenied;
      return -1;
    }
    if (DriveWriteProtected(drive_)) {
      *err = kErrWriteProtected;
      return -1;
    }
    written_ = true;
    const int64_t room = FreeBytes(drive_);
    // With no free space to keep count of, the host's write alone.
    if (count > 0 && room == INT64_MAX) return hostWrite(buf, count, err);
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    struct stat st {};
    ::fstat(fd_, &st);
    if (count == 0) {
      // A write of nothing sets the file's size to the position.
      if (::ftruncate(fd_, pos) != 0) {
        *err = ErrorOfErrno(errno);
        return -1;
      }
      AdjustFreeBytes(drive_, int64_t(st.st_size) - pos);
      return 0;
    }
    int64_t growth = std::max<int64_t>(0, int64_t(pos) + count - st.st_size);
    if (growth > room) {
      // Disk full: DOS writes what fits and reports the shorter count.
      int64_t fits = std::max<int64_t>(0, int64_t(st.st_size) + room - pos);
      count = static_cast<uint32_t>(std::min<int64_t>(fits, count));
      if (count == 0) return 0;
    }
    const int32_t n = hostWrite(buf, count, err);
    if (n > 0) AdjustFreeBytes(drive_, -std::max<int64_t>(0, int64_t(pos) + n - st.st_size));
    return n;
  }

  int64_t seek(int64_t offset, int origin, uint16_t* err) override {
    if (origin < 0 || origin > 2) {
      *err = kErrInvalidFunction;
      return -1;
    }
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // DOS takes CX:DX as a signed 32-bit offset; a position before the start
    // is refused by the host and reported as DOS reports a bad seek.
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence[origin]);
    if (r < 0) {
      *err = kErrInvalidFunction;
      return -1;
    }
    return r;
  }

  bool commit(uint16_t*) override {
    committed_ = true;
    return true;
  }

  uint16_t deviceInfo() const override {
    return static_cast<uint16_t>((drive_ & 0x3F) | (written_ ? 0 : kFileNotWritten));
  }
  bool setDeviceInfo(uint16_t, uint16_t* err) override {
    *err = kErrInvalidFunction;
    return false;
  }
  bool fileTime(uint16_t* time, uint16_t* date) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    PackDosTime(st.st_mtime, time, date);
    return true;
  }

 private:
  // One write to the host file; a full host disk gives the count 0, as DOS
  // reports a full disk.
  int32_t hostWrite(const uint8_t* buf, uint32_t count, uint16_t* err) {
    ssize_t n = ::write(fd_, buf, count);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == ENOSPC) return 0;
    *err = ErrorOfErrno(errno);
    return -1;
  }

  int fd_;
  int drive_;
  bool written_ = false;
  bool committed_ = false;  // the host syncs the file at its close
};

// SHARE's checks between the opens of one file anywhere on the PC.  The
// sharing mode is bits 4-6 of the open mode: 0 compatibility (taken here as
// deny none), 1 deny all, 2 deny write, 3 deny read, 4 deny none.
struct ShareTable {
  std::map<std::pair<dev_t, ino_t>, std::vector<std::weak_ptr<DosFile>>> opens;
};

bool Denies(uint8_t mode, uint8_t otherAccess) {
  switch ((mode >> 4) & 7) {
    case 1: return true;
    case 2: return otherAccess != kOpenRead;
    case 3: return otherAccess != kOpenWrite;
    default: return false;
  }
}

bool SharingAllows(const struct stat& st, uint8_t mode, uint16_t* err) {
  auto& list = Pc::current().state<ShareTable>().opens[{st.st_dev, st.st_ino}];
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
  for (auto& w : list) {
    auto other = w.lock();
    if (Denies(other->openMode, mode & 7) || Denies(mode, other->openMode & 7)) {
      *err = kErrSharingViolation;
      return false;
    }
  }
  return true;
}

void RegisterOpen(const struct stat& st, const std::shared_ptr<DosFile>& f) {
  Pc::current().state<ShareTable>().opens[{st.st_dev, st.st_ino}].push_back(f);
}

struct HandleTable {
  std::vector<std::shared_ptr<DosFile>> slots;
  HandleTable() {
    slots.resize(kDefaultHandles);
    uint16_t err;
    for (const char* dev : {"CON", "CON", "CON", "AUX", "PRN"}) {
      auto f = OpenDevice(dev, kOpenReadWrite, &err);
      for (auto& s : slots) {
        if (!s) {
          s = f;
          break;
        }
      }
    }
  }
};

struct HostHandles {
  HandleTable table;
};

struct PspHandles {
  std::map<uint16_t, HandleTable> tables;
};

// DOS closes a program's files when it ends; so the task's table goes at
// once, not when the scheduler gets round to dropping the task.
void CloseAtExit(Pc& pc) {
  pc.scheduler().onTaskExit([](Task& t) {
    if (auto* table = t.find_state<HandleTable>()) table->slots.clear();
  });
}
PcInit closeAtExit(100, CloseAtExit);

HandleTable& Handles() {
  Pc& pc = Pc::current();
  if (auto* byPsp = pc.findState<PspHandles>(); byPsp && !byPsp->tables.empty()) {
    auto it = byPsp->tables.find(CurrentPsp());
    if (it != byPsp->tables.end()) return it->second;
  }
  if (Task* t = pc.currentTask()) return t->state_of<HandleTable>();
  return pc.state<HostHandles>().table;
}

// A full DOS path or an error: kErrPathNotFound for a directory that is not
// there, kErrFileNotFound when only the last component is missing.
struct Located {
  std::string full;
  std::string device;
  std::optional<fs::path> host;
};

bool Locate(const std::string& path, Located* out, uint16_t* err) {
  out->full = FullPath(path, err);
  if (out->full.empty()) return false;
  out->device = DeviceOf(out->full);
  if (!out->device.empty()) return true;
  out->host = HostPathOf(out->full);
  if (!out->host) {
    auto dir = SplitPath(out->full).first;
    auto hostDir = HostPathOf(dir);
    std::error_code ec;
    *err = hostDir && fs::is_directory(*hostDir, ec) ? kErrFileNotFound : kErrPathNotFound;
    return false;
  }
  return true;
}

int DriveOf(const std::string& full) { return full[0] - 'A'; }

bool StatHost(const fs::path& host, struct stat* st) { return ::stat(host.c_str(), st) == 0; }

// --- find first / next ---

struct Search {
  uint32_t id;
  std::vector<DirEntry> entries;  // already filtered by pattern and attributes
};

struct SearchTable {
  uint32_t nextId = 1;
  std::map<uint32_t, Search> searches;
};

// A program never closes a search, so only the most recent ones are kept.
constexpr size_t kMaxSearches = 128;

void PutEntry(uint8_t* rec, const DirEntry& e) {
  rec[findrec::kAttr] = e.attributes;
  rec[findrec::kTime] = uint8_t(e.time);
  rec[findrec::kTime + 1] = uint8_t(e.time >> 8);
  rec[findrec::kDate] = uint8_t(e.date);
  rec[findrec::kDate + 1] = uint8_t(e.date >> 8);
  for (int i = 0; i < 4; ++i) rec[findrec::kSize + i] = uint8_t(e.size >> (8 * i));
  std::memset(rec + findrec::kName, 0, 13);
  std::memcpy(rec + findrec::kName, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Matches(uint8_t entryAttr, uint8_t searchAttr) {
  // Normal, read-only and archived entries always match; hidden, system and
  // directories only when asked for.
  return (entryAttr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~searchAttr) == 0;
}

}  // namespace

void PackDosTime(int64_t unixTime, uint16_t* time, uint16_t* date) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

namespace {

// The system file table: one number per open file, shared by the handles
// that duplicate it, as DOS's SFT numbers them.
struct SystemFiles {
  std::vector<std::weak_ptr<DosFile>> entries;
};

uint8_t SystemFileNumber(const std::shared_ptr<DosFile>& f) {
  auto& sft = Pc::current().state<SystemFiles>().entries;
  int free = -1;
  for (size_t i = 0; i < sft.size(); ++i) {
    auto held = sft[i].lock();
    if (held == f) return static_cast<uint8_t>(i);
    if (!held && free < 0) free = static_cast<int>(i);
  }
  if (free < 0) {
    if (sft.size() >= 0xFE) return 0xFE;  // more files than DOS numbers: the last number
    sft.emplace_back();
    free = static_cast<int>(sft.size() - 1);
  }
  sft[free] = f;
  return static_cast<uint8_t>(free);
}

// Writes the current PSP's job file table (at its 34h pointer, 32h entries)
// from the handle table in use, within the table's segment.
void MirrorJft() {
  const uint16_t psp = CurrentPsp();
  if (!psp) return;
  auto& mem = Pc::current().memory();
  const uint32_t a = win16::RealToLinear(psp, 0);
  const auto& slots = Handles().slots;
  const uint16_t size = mem.read16(a + kPspJftSize);
  const win16::SEGPTR at = mem.read32(a + kPspJftPointer);
  const auto n = static_cast<uint16_t>(std::min<size_t>(size, slots.size()));
  uint8_t* jft = RealModeBytes(static_cast<uint16_t>(at >> 16), static_cast<uint16_t>(at), n);
  if (!jft) return;
  for (uint16_t i = 0; i < n; ++i) jft[i] = slots[i] ? SystemFileNumber(slots[i]) : 0xFF;
}

// INT 21h 67h: a table of more than 20 handles no longer fits the PSP; it
// goes into a block of its own (owned by the PSP, so it goes with it) and
// 32h/34h name it; 20 or fewer come back to PSP:18h.
void PlaceJft(int count) {
  const uint16_t psp = CurrentPsp();
  if (!psp) return;
  auto& mem = Pc::current().memory();
  auto& mcb = Pc::current().state<McbChain>();
  const uint32_t a = win16::RealToLinear(psp, 0);
  const win16::SEGPTR old = mem.read32(a + kPspJftPointer);
  const auto oldSeg = static_cast<uint16_t>(old >> 16);
  uint16_t seg = psp, off = 0x18;
  if (count > kDefaultHandles) {
    seg = mcb.allocate(static_cast<uint16_t>((count + 15) / 16), psp);
    off = 0;
    if (!seg) return;  // the table stays where it is; handles past 20 show in no table
  }
  if (oldSeg != psp) mcb.free(oldSeg);
  mem.write16(a + kPspJftSize, static_cast<uint16_t>(std::max(count, kDefaultHandles)));
  mem.write32(a + kPspJftPointer, MakeSegPtr(seg, off));
  MirrorJft();
}

}  // namespace

void NewPspHandleTable(uint16_t psp) {
  auto& tables = Pc::current().state<PspHandles>().tables;
  tables.erase(psp);
  tables.try_emplace(psp);
}

void ClosePspHandleTable(uint16_t psp) {
  if (auto* byPsp = Pc::current().findState<PspHandles>()) byPsp->tables.erase(psp);
}

int AllocateHandle(std::shared_ptr<DosFile> file, uint16_t* err) {
  auto& slots = Handles().slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) {
      slots[i] = std::move(file);
      MirrorJft();
      return static_cast<int>(i);
    }
  }
  *err = kErrTooManyOpenFiles;
  return -1;
}

std::shared_ptr<DosFile> FileOfHandle(int handle) {
  auto& slots = Handles().slots;
  if (handle < 0 || handle >= static_cast<int>(slots.size())) return nullptr;
  return slots[handle];
}

bool SetHandleCount(int count, uint16_t* err) {
  auto& slots = Handles().slots;
  if (count < 0 || count > kMaxHandles) {
    *err = kErrInsufficientMemory;
    return false;
  }
  count = std::max(count, kDefaultHandles);
  for (size_t i = count; i < slots.size(); ++i) {
    if (slots[i]) {
      *err = kErrTooManyOpenFiles;
      return false;
    }
  }
  slots.resize(count);
  PlaceJft(count);
  return true;
}

int HandleCount() { return static_cast<int>(Handles().slots.size()); }

int DuplicateHandle(int handle, uint16_t* err) {
  auto f = FileOfHandle(handle);
  if (!f) {
    *err = kErrInvalidHandle;
    return -1;
  }
  return AllocateHandle(f, err);
}

int Open(const std::string& path, uint8_t mode, uint16_t* err) {
  uint8_t access = mode & 7;
  if (access > kOpenReadWrite) {
    *err = kErrInvalidAccess;
    return -1;
  }
  Located loc;
  if (!Locate(path, &loc, err)) return -1;
  if (!loc.device.empty()) {
    auto f = OpenDevice(loc.device, mode, err);
    return f ? AllocateHandle(std::move(f), err) : -1;
  }
  struct stat st {};
  if (!StatHost(*loc.host, &st)) {
    *err = kErrFileNotFound;
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    *err = kErrAccessDenied;
    return -1;
  }
  if (access != kOpenRead && DriveWriteProtected(DriveOf(loc.full))) {
    *err = kErrWriteProtected;
    return -1;
  }
  // The read-only attribute is the owner's write bit, which the host does
  // not enforce for root: DOS's refusal is made here.
  if (access != kOpenRead && !(st.st_mode & S_IWUSR)) {
    *err = kErrAccessDenied;
    return -1;
  }
  if (!SharingAllows(st, mode, err)) return -1;
  static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd = ::open(loc.host->c_str(), flags[access] | O_CLOEXEC);
  if (fd < 0) {
    *err = ErrorOfErrno(errno);
    return -1;
  }
  auto f = std::make_shared<HostFile>(fd, DriveOf(loc.full));
  f->name = loc.full;
  f->openMode = mode;
  RegisterOpen(st, f);
  return AllocateHandle(std::move(f), err);
}

int Create(const std::string& path, uint8_t attributes, bool exclusive, uint16_t* err) {
  if (attributes & (kAttrVolume | kAttrDirectory)) {
    *err = kErrAccessDenied;
    return -1;
  }
  std::string full = FullPath(path, err);
  if (full.empty()) return -1;
  if (std::string dev = DeviceOf(full); !dev.empty()) {
    auto f = OpenDevice(dev, kOpenReadWrite, err);
    return f ? AllocateHandle(std::move(f), err) : -1;
  }
  auto host = HostPathForCreate(full);
  if (!host) {
    *err = kErrPathNotFound;
    return -1;
  }
  int drive = DriveOf(full);
  if (DriveWriteProtected(drive)) {
    *err = kErrWriteProtected;
    return -1;
  }
  struct stat st {};
  bool exists = ::lstat(host->c_str(), &st) == 0;
  if (exists) {
    if (exclusive) {
      *err = kErrFileExists;
      return -1;
    }
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
      *err = kErrAccessDenied;
      return -1;
    }
    if (!SharingAllows(st, kOpenReadWrite, err)) return -1;
  }
  int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0),
                  0666);
  if (fd < 0) {
    *err = ErrorOfErrno(errno);
    return -1;
  }
  if (exists) AdjustFreeBytes(drive, st.st_size);
  // The new handle may write even when the file is made read-only.
  if (attributes & kAttrReadOnly) ::fchmod(fd, 0444);
  Pc::current().state<ExtraAttributes>().bits[host->string()] =
      static_cast<uint8_t>(kAttrArchive | (attributes & (kAttrHidden | kAttrSystem)));
  auto f = std::make_shared<HostFile>(fd, drive);
  f->name = full;
  f->openMode = kOpenReadWrite;
  if (::fstat(fd, &st) == 0) RegisterOpen(st, f);
  return AllocateHandle(std::move(f), err);
}

int32_t Read(int handle, void* buf, uint32_t count, uint16_t* err) {
  auto f = FileOfHandle(handle);
  if (!f) {
    *err = kErrInvalidHandle;
    return -1;
  }
  return f->read(static_cast<uint8_t*>(buf), count, err);
}

int32_t Write(int handle, const void* buf, uint32_t count, uint16_t* err) {
  auto f = FileOfHandle(handle);
  if (!f) {
    *err = kErrInvalidHandle;
    return -1;
  }
  return f->write(static_cast<const uint8_t*>(buf), count, err);
}

int64_t Seek(int handle, int64_t offset, int origin, uint16_t* err) {
  auto f = FileOfHandle(handle);
  if (!f) {
    *err = kErrInvalidHandle;
    return -1;
  }
  return f->seek(offset, origin, err);
}

bool Close(int handle, uint16_t* err) {
  auto& slots = Handles().slots;
  if (handle < 0 || handle >= static_cast<int>(slots.size()) || !slots[handle]) {
    *err = kErrInvalidHandle;
    return false;
  }
  slots[handle].reset();
  MirrorJft();
  return true;
}

bool Commit(int handle, uint16_t* err) {
  auto f = FileOfHandle(handle);
  if (!f) {
    *err = kErrInvalidHandle;
    return false;
  }
  return f->commit(err);
}

bool Delete(const std::string& path, uint16_t* err) {
  Located loc;
  if (!Locate(path, &loc, err)) return false;
  if (!loc.device.empty()) {
    *err = kErrAccessDenied;
    return false;
  }
  struct stat st {};
  if (::lstat(loc.host->c_str(), &st) != 0) {
    *err = kErrFileNotFound;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *err = kErrAccessDenied;
    return false;
  }
  int drive = DriveOf(loc.full);
  if (DriveWriteProtected(drive)) {
    *err = kErrWriteProtected;
    return false;
  }
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    *err = kErrAccessDenied;
    return false;
  }
  if (::unlink(loc.host->c_str()) != 0) {
    *err = ErrorOfErrno(errno);
    return false;
  }
  Pc::current().state<ExtraAttributes>().bits.erase(loc.host->string());
  AdjustFreeBytes(drive, st.st_size);
  return true;
}

bool Rename(const std::string& from, const std::string& to, uint16_t* err) {
  Located src;
  if (!Locate(from, &src, err)) return false;
  std::string dst = FullPath(to, err);
  if (dst.empty()) return false;
  if (!src.device.empty() || !DeviceOf(dst).empty()) {
    *err = kErrAccessDenied;
    return false;
  }
  if (dst[0] != src.full[0]) {
    *err = kErrNotSameDevice;
    return false;
  }
  if (DriveWriteProtected(DriveOf(dst))) {
    *err = kErrWriteProtected;
    return false;
  }
  auto dstHost = HostPathForCreate(dst);
  if (!dstHost) {
    *err = kErrPathNotFound;
    return false;
  }
  struct stat st {};
  // The same entry under another case is a rename in place; anything else
  // that exists under the new name blocks it.
  if (::lstat(dstHost->c_str(), &st) == 0 && *dstHost != *src.host) {
    *err = kErrAccessDenied;
    return false;
  }
  fs::path target = dstHost->parent_path() / SplitPath(dst).second;
  if (::rename(src.host->c_str(), target.c_str()) != 0) {
    *err = ErrorOfErrno(errno);
    return false;
  }
  auto& bits = Pc::current().state<ExtraAttributes>().bits;
  if (auto it = bits.find(src.host->string()); it != bits.end()) {
    uint8_t b = it->second;
    bits.erase(it);
    bits[target.string()] = b;
  }
  return true;
}

bool GetAttributes(const std::string& path, uint8_t* attributes, uint16_t* err) {
  DirEntry e;
  if (!StatPath(path, &e, err)) return false;
  *attributes = e.attributes;
  return true;
}

bool SetAttributes(const std::string& path, uint8_t attributes, uint16_t* err) {
  Located loc;
  if (!Locate(path, &loc, err)) return false;
  if (!loc.device.empty() || (attributes & (kAttrVolume | kAttrDirectory))) {
    *err = kErrAccessDenied;
    return false;
  }
  struct stat st {};
  if (!StatHost(*loc.host, &st)) {
    *err = kErrFileNotFound;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *err = kErrAccessDenied;
    return false;
  }
  if (DriveWriteProtected(DriveOf(loc.full))) {
    *err = kErrWriteProtected;
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
  if (::chmod(loc.host->c_str(), mode) != 0) {
    *err = ErrorOfErrno(errno);
    return false;
  }
  ExtraBits(*loc.host) = attributes & (kAttrHidden | kAttrSystem | kAttrArchive);
  return true;
}

bool MakeDirectory(const std::string& path, uint16_t* err) {
  std::string full = FullPath(path, err);
  if (full.empty()) return false;
  if (full.size() <= 3 || !DeviceOf(full).empty()) {
    *err = kErrAccessDenied;
    return false;
  }
  auto host = HostPathForCreate(full);
  if (!host) {
    *err = kErrPathNotFound;
    return false;
  }
  if (DriveWriteProtected(DriveOf(full))) {
    *err = kErrWriteProtected;
    return false;
  }
  if (::mkdir(host->c_str(), 0777) != 0) {
    *err = errno == ENOENT ? kErrPathNotFound : kErrAccessDenied;
    return false;
  }
  return true;
}

bool RemoveDirectory(const std::string& path, uint16_t* err) {
  Located loc;
  if (!Locate(path, &loc, err)) {
    *err = kErrPathNotFound;
    return false;
  }
  std::error_code ec;
  if (loc.full.size() <= 3 || !loc.device.empty() || !fs::is_directory(*loc.host, ec) ||
      fs::is_symlink(*loc.host, ec)) {
    *err = loc.full.size() <= 3 || !loc.device.empty() ? kErrAccessDenied : kErrPathNotFound;
    return false;
  }
  std::string cwd = CurrentDirectory(DriveOf(loc.full));
  if (loc.full.substr(2) == cwd) {
    *err = kErrCurrentDirectory;
    return false;
  }
  if (DriveWriteProtected(DriveOf(loc.full))) {
    *err = kErrWriteProtected;
    return false;
  }
  if (::rmdir(loc.host->c_str()) != 0) {
    *err = kErrAccessDenied;
    return false;
  }
  return true;
}

bool ChangeDirectory(const std::string& path, uint16_t* err) {
  return SetCurrentDirectory(path, err);
}

bool GetCurrentDirectoryOf(int drive, std::string* out, uint16_t* err) {
  int d = drive == 0 ? CurrentDrive() : drive - 1;
  if (!DriveExists(d)) {
    *err = kErrInvalidDrive;
    return false;
  }
  std::string cwd = CurrentDirectory(d);
  *out = cwd.size() > 1 ? cwd.substr(1) : std::string();
  return true;
}

bool StatPath(const std::string& path, DirEntry* out, uint16_t* err) {
  Located loc;
  if (!Locate(path, &loc, err)) return false;
  if (!loc.device.empty()) {
    *out = DirEntry{loc.device, 0, 0, 0, 0};
    return true;
  }
  struct stat st {};
  if (!StatHost(*loc.host, &st)) {
    *err = kErrFileNotFound;
    return false;
  }
  out->name = SplitPath(loc.full).second;
  out->attributes = HostAttributes(*loc.host, st);
  out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
  PackDosTime(st.st_mtime, &out->time, &out->date);
  return true;
}

bool FindFirst(const std::string& pattern, uint8_t attributes, uint8_t* rec, uint16_t* err) {
  std::string full = FullPath(pattern, err, true);
  if (full.empty()) return false;
  auto [dir, name] = SplitPath(full);
  auto hostDir = HostPathOf(dir);
  std::error_code ec;
  if (!hostDir || !fs::is_directory(*hostDir, ec)) {
    *err = kErrPathNotFound;
    return false;
  }
  std::memset(rec, 0, findrec::kRecordSize);
  rec[findrec::kDrive] = static_cast<uint8_t>(DriveOf(full) + 1);
  std::string fcb = FcbName(name.empty() ? "*.*" : name);
  std::memcpy(rec + findrec::kPattern, fcb.data(), 11);
  rec[findrec::kSearchAttr] = attributes;

  Search s;
  // A volume-label search finds none: the drives have no labels.
  if (attributes != kAttrVolume && !name.empty()) {
    if (full.size() > 3 && (attributes & kAttrDirectory)) {
      struct stat st {};
      uint16_t t = 0, d = 0;
      if (StatHost(*hostDir, &st)) PackDosTime(st.st_mtime, &t, &d);
      for (const char* dot : {".", ".."}) {
        if (FcbMatch(fcb, FcbName(dot))) s.entries.push_back({dot, kAttrDirectory, t, d, 0});
      }
    }
    std::vector<DirEntry> found;
    for (auto it = fs::directory_iterator(*hostDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      auto dn = DosNameOfHost(it->path().filename().string());
      if (!dn || !FcbMatch(fcb, FcbName(*dn))) continue;
      struct stat lst {}, st {};
      if (::lstat(it->path().c_str(), &lst) != 0) continue;
      if (S_ISLNK(lst.st_mode)) {
        // A link to a directory could loop a drive walk: skip it.
        if (!StatHost(it->path(), &st) || S_ISDIR(st.st_mode)) continue;
      } else {
        st = lst;
      }
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
      DirEntry e;
      e.name = *dn;
      e.attributes = HostAttributes(it->path(), st);
      e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
      PackDosTime(st.st_mtime, &e.time, &e.date);
      if (Matches(e.attributes, attributes)) found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (auto& e : found) s.entries.push_back(std::move(e));
  }
  if (s.entries.empty()) {
    *err = kErrFileNotFound;
    return false;
  }
  auto& table = Pc::current().state<SearchTable>();
  s.id = table.nextId++;
  if (table.nextId == 0) table.nextId = 1;
  while (table.searches.size() >= kMaxSearches) table.searches.erase(table.searches.begin());
  uint32_t id = s.id;
  PutEntry(rec, s.entries[0]);
  table.searches.emplace(id, std::move(s));
  for (int i = 0; i < 4; ++i) rec[findrec::kSearchId + i] = uint8_t(id >> (8 * i));
  rec[findrec::kIndex] = 1;
  rec[findrec::kIndex + 1] = 0;
  return true;
}

bool FindNext(uint8_t* rec, uint16_t* err) {
  auto& table = Pc::current().state<SearchTable>();
  auto it = table.searches.find(Read32(rec + findrec::kSearchId));
  uint16_t index = static_cast<uint16_t>(rec[findrec::kIndex] | (rec[findrec::kIndex + 1] << 8));
  if (it == table.searches.end() || index >= it->second.entries.size()) {
    *err = kErrNoMoreFiles;
    return false;
  }
  PutEntry(rec, it->second.entries[index]);
  ++index;
  rec[findrec::kIndex] = uint8_t(index);
  rec[findrec::kIndex + 1] = uint8_t(index >> 8);
  return true;
}

}  // namespace pcv::dos
