// The tracer's two outlets to the platform: its file calls and its message
// boxes.  The engine reaches files and the user only through these, so that
// it runs headless over host files in tests and over KERNEL's _lopen family
// and USER's MessageBox in the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pcv::tracer {

// _lopen-style file calls.  Handles are small integers, kBadFile on failure;
// counts are those actually transferred (a short count is the caller's error).
class TraceFileIo {
 public:
  using Handle = int;
  static constexpr Handle kBadFile = -1;
  enum Mode { kRead = 0, kWrite = 1, kReadWrite = 2 };
  enum Origin { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

  virtual ~TraceFileIo() = default;
  virtual Handle Open(const std::string& path, Mode mode) = 0;
  // Creates the file, or truncates an existing one, open for reading and writing.
  virtual Handle Create(const std::string& path) = 0;
  virtual uint32_t Read(Handle h, void* buf, uint32_t count) = 0;
  virtual uint32_t Write(Handle h, const void* buf, uint32_t count) = 0;
  // The new position, or -1.
  virtual int32_t Seek(Handle h, int32_t offset, Origin origin) = 0;
  virtual bool Close(Handle h) = 0;
  virtual bool Exists(const std::string& path) {
    Handle h = Open(path, kRead);
    if (h == kBadFile) return false;
    Close(h);
    return true;
  }
};

// Message box styles the tracer uses (the Win16 values).
constexpr unsigned kMbOk = 0x0000;
constexpr unsigned kMbIconStop = 0x0010;  // MB_ICONHAND: the error icon
constexpr unsigned kMbIconInformation = 0x0040;

// The window side of the engine: boxes, the debugger output, the message
// window and the progress window.  Only MessageBox is required.
class TracerHost {
 public:
  virtual ~TracerHost() = default;
  virtual int MessageBox(std::string_view text, std::string_view title, unsigned style) = 0;
  virtual void DebugOutput(std::string_view text) {}
  // The message window's list; false when that window does not exist.
  virtual bool MessageWindowLine(std::string_view line) { return false; }
  // Replay progress and the message dispatch that lets the user scroll meanwhile.
  virtual void ProgressTotal(long total) {}
  virtual void ProgressDone(long done) {}
  virtual void ProgressEnd() {}
  virtual void DispatchPending() {}

  // The direct link: one command posted to the X server's window.
  enum class PostResult { kPosted, kFailed, kNoServer };
  virtual PostResult PostServerCommand(uint16_t code, uint16_t argument) {
    return PostResult::kNoServer;
  }
  // Waits up to 10 ticks of 500 ms for the X server's window; true once it is there.
  virtual bool WaitForServer() { return false; }
  // Lets the other tasks run `times` times.
  virtual void YieldToTasks(int times) {}

  // A connection's window was opened or closed, its counters changed; the
  // toolbar must follow the listen and the current connection.
  virtual void ConnectionWindow(int slot, bool open) {}
  virtual void CountersChanged(int slot) {}
  virtual void ToolbarChanged() {}
};

}  // namespace pcv::tracer
