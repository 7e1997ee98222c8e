// The tracer's file calls over host files, for tests and the benchmark.  DOS
// paths map into a host folder: "c:\traces\a.trc" is <root>/c/traces/a.trc;
// any other path is a host path, with backslashes as separators.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tracer/tracer_seams.h"

namespace pcv::tracer::testing {

class HostFileIo : public TraceFileIo {
 public:
  explicit HostFileIo(std::filesystem::path root = {}) : root_(std::move(root)) {}
  ~HostFileIo() override {
    for (int fd : open_) ::close(fd);
  }

  std::string HostPath(const std::string& path) const {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
      std::string drive(1, static_cast<char>(std::tolower(static_cast<unsigned char>(p[0]))));
      return (root_ / drive).string() + (p.size() > 2 && p[2] != '/' ? "/" : "") + p.substr(2);
    }
    return p;
  }

  Handle Open(const std::string& path, Mode mode) override {
    int flags = mode == kRead ? O_RDONLY : mode == kWrite ? O_WRONLY : O_RDWR;
    return Track(::open(HostPath(path).c_str(), flags));
  }
  Handle Create(const std::string& path) override {
    return Track(::open(HostPath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
  }
  uint32_t Read(Handle h, void* buf, uint32_t count) override {
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = ::read(h, static_cast<char*>(buf) + done, count - done);
      if (n <= 0) break;
      done += static_cast<uint32_t>(n);
    }
    return done;
  }
  uint32_t Write(Handle h, const void* buf, uint32_t count) override {
    if (failWritesAfter_ >= 0) {
      if (failWritesAfter_ == 0) return 0;
      --failWritesAfter_;
    }
    ssize_t n = ::write(h, buf, count);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
  }
  int32_t Seek(Handle h, int32_t offset, Origin origin) override {
    int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCur ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(h, offset, whence);
    return r < 0 ? -1 : static_cast<int32_t>(r);
  }
  bool Close(Handle h) override {
    auto it = std::find(open_.begin(), open_.end(), h);
    if (it == open_.end()) return false;
    open_.erase(it);
    return ::close(h) == 0;
  }
  bool Exists(const std::string& path) override { return std::filesystem::exists(HostPath(path)); }

  size_t OpenCount() const { return open_.size(); }
  // Lets `n` more writes through, then fails every write (a full disk).
  void FailWritesAfter(int n) { failWritesAfter_ = n; }

 private:
  Handle Track(int fd) {
    if (fd < 0) return kBadFile;
    open_.push_back(fd);
    return fd;
  }
  std::filesystem::path root_;
  std::vector<int> open_;
  int failWritesAfter_ = -1;
};

// Records every box and debug line; answers boxes with IDOK.
class RecordingHost : public TracerHost {
 public:
  struct Box {
    std::string text, title;
    unsigned style;
  };
  int MessageBox(std::string_view text, std::string_view title, unsigned style) override {
    boxes.push_back({std::string(text), std::string(title), style});
    return 1;
  }
  void DebugOutput(std::string_view text) override { debug.emplace_back(text); }
  bool MessageWindowLine(std::string_view line) override {
    if (!messageWindow) return false;
    window.emplace_back(line);
    return true;
  }
  void ProgressTotal(long total) override { progressTotal = total; }
  void ProgressDone(long done) override { progressDone.push_back(done); }

  std::vector<Box> boxes;
  std::vector<std::string> debug;
  std::vector<std::string> window;
  bool messageWindow = true;
  long progressTotal = -1;
  std::vector<long> progressDone;
};

}  // namespace pcv::tracer::testing
