#include "tools/tracer/win16_file_io.h"

#include <algorithm>

#include "platform/kernel/file.h"

namespace pcv::tracer {
namespace {

// _lread and _lwrite move at most 65534 bytes a call and return 0xFFFF on error.
constexpr uint32_t kMaxPiece = 0xFFFE;
constexpr win16::UINT kLError = 0xFFFF;

}  // namespace

TraceFileIo::Handle Win16FileIo::Open(const std::string& path, Mode mode) {
  int m = mode == kRead ? win16::READ : mode == kWrite ? win16::WRITE : win16::READ_WRITE;
  win16::HFILE h = win16::_lopen(path.c_str(), m);
  return h == win16::HFILE_ERROR ? kBadFile : h;
}

TraceFileIo::Handle Win16FileIo::Create(const std::string& path) {
  win16::HFILE h = win16::_lcreat(path.c_str(), 0);
  return h == win16::HFILE_ERROR ? kBadFile : h;
}

uint32_t Win16FileIo::Read(Handle h, void* buf, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    auto want = static_cast<win16::UINT>(std::min(count - done, kMaxPiece));
    win16::UINT n =
        win16::_lread(static_cast<win16::HFILE>(h), static_cast<char*>(buf) + done, want);
    if (n == kLError || n == 0) break;
    done += n;
    if (n < want) break;  // end of file
  }
  return done;
}

uint32_t Win16FileIo::Write(Handle h, const void* buf, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    auto want = static_cast<win16::UINT>(std::min(count - done, kMaxPiece));
    win16::UINT n =
        win16::_lwrite(static_cast<win16::HFILE>(h), static_cast<const char*>(buf) + done, want);
    if (n == kLError) break;
    done += n;
    if (n < want) break;  // disk full
  }
  return done;
}

int32_t Win16FileIo::Seek(Handle h, int32_t offset, Origin origin) {
  return win16::_llseek(static_cast<win16::HFILE>(h), offset, origin);
}

bool Win16FileIo::Close(Handle h) {
  return win16::_lclose(static_cast<win16::HFILE>(h)) == 0;
}

}  // namespace pcv::tracer
