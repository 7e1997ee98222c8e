#include "platform/crt/stdio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crt/crt_state.h"
#include "platform/crt/io.h"

namespace pcv::crt {

namespace {

constexpr size_t kBufSize = 512;
constexpr int kCtrlZ = 0x1A;

bool Valid(FILE* f) {
  if (!f) return false;
  for (auto& p : State().files) {
    if (p.get() == f) return true;
  }
  return false;
}

// The next byte as it is in the file, or kEOF.
int RawGet(FILE* f) {
  if (f->pos >= f->buf.size()) {
    f->buf.resize(kBufSize);
    int n = crt::read(f->fd, f->buf.data(), kBufSize);
    if (n <= 0) {
      f->buf.clear();
      f->pos = 0;
      if (n < 0) f->error = true;
      return kEOF;
    }
    f->buf.resize(n);
    f->pos = 0;
  }
  return f->buf[f->pos++];
}

// Gives back what was read ahead, so that the descriptor's position is the
// stream's before a write or a seek.
void DropReadAhead(FILE* f) {
  size_t ahead = f->buf.size() - f->pos + (f->unget >= 0 ? 1 : 0);
  if (ahead) crt::lseek(f->fd, -static_cast<long>(ahead), kSEEK_CUR);
  f->buf.clear();
  f->pos = 0;
  f->unget = -1;
}

// Writes bytes as they are to be in the file; false on a short write.
bool RawPut(FILE* f, const char* data, size_t n) {
  while (n > 0) {
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(n, 0xFFFF));
    int w = crt::write(f->fd, data, chunk);
    if (w <= 0 || static_cast<unsigned>(w) < chunk) {
      f->error = true;
      return false;
    }
    data += w;
    n -= w;
  }
  return true;
}

}  // namespace

FILE* fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    Errno() = kEINVAL;
    return nullptr;
  }
  std::string m(mode);
  bool plus = m.find('+') != std::string::npos;
  int flags;
  switch (m.empty() ? 0 : m[0]) {
    case 'r': flags = plus ? kO_RDWR : kO_RDONLY; break;
    case 'w': flags = (plus ? kO_RDWR : kO_WRONLY) | kO_CREAT | kO_TRUNC; break;
    case 'a': flags = (plus ? kO_RDWR : kO_WRONLY) | kO_CREAT | kO_APPEND; break;
    default: Errno() = kEINVAL; return nullptr;
  }
  bool text = m.find('b') == std::string::npos;
  // The stream does its own translation over a binary descriptor.
  int fd = crt::open(path, flags | kO_BINARY);
  if (fd < 0) return nullptr;
  auto f = std::make_unique<FILE>();
  f->fd = fd;
  f->text = text;
  f->canRead = m[0] == 'r' || plus;
  f->canWrite = m[0] != 'r' || plus;
  FILE* raw = f.get();
  State().files.push_back(std::move(f));
  return raw;
}

int fclose(FILE* f) {
  if (!Valid(f)) {
    Errno() = kEBADF;
    return kEOF;
  }
  int r = crt::close(f->fd);
  auto& files = State().files;
  files.erase(std::remove_if(files.begin(), files.end(), [f](auto& p) { return p.get() == f; }),
              files.end());
  return r == 0 ? 0 : kEOF;
}

int fgetc(FILE* f) {
  if (!f || !f->canRead) {
    if (f) f->error = true;
    return kEOF;
  }
  if (f->unget >= 0) {
    int c = f->unget;
    f->unget = -1;
    return c;
  }
  if (f->eof) return kEOF;
  int c = RawGet(f);
  if (c == kEOF) {
    f->eof = true;
    return kEOF;
  }
  if (!f->text) return c;
  if (c == kCtrlZ) {
    // The Ctrl-Z stays where it is: a later write goes before it.
    --f->pos;
    f->eof = true;
    return kEOF;
  }
  if (c == '\r') {
    int next = RawGet(f);
    if (next == '\n') return '\n';
    if (next != kEOF) --f->pos;
  }
  return c;
}

int ungetc(int c, FILE* f) {
  if (!f || c == kEOF || f->unget >= 0) return kEOF;
  f->unget = c & 0xFF;
  f->eof = false;
  return f->unget;
}

char* fgets(char* buf, int size, FILE* f) {
  if (!buf || size <= 0 || !f) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = fgetc(f);
    if (c == kEOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = 0;
  return n == 0 ? nullptr : buf;
}

size_t fread(void* buf, size_t size, size_t count, FILE* f) {
  if (!buf || !f || size == 0) return 0;
  auto* out = static_cast<uint8_t*>(buf);
  size_t total = size * count, n = 0;
  for (; n < total; ++n) {
    int c = fgetc(f);
    if (c == kEOF) break;
    out[n] = static_cast<uint8_t>(c);
  }
  return n / size;
}

size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
  if (!buf || !f || size == 0 || count == 0) return 0;
  if (!f->canWrite) {
    f->error = true;
    return 0;
  }
  DropReadAhead(f);
  f->eof = false;
  const char* in = static_cast<const char*>(buf);
  size_t total = size * count;
  if (!f->text) {
    // Whole items only count as written.
    size_t before = static_cast<size_t>(std::max<long>(0, crt::tell(f->fd)));
    if (RawPut(f, in, total)) return count;
    size_t after = static_cast<size_t>(std::max<long>(0, crt::tell(f->fd)));
    return (after > before ? after - before : 0) / size;
  }
  std::string out;
  out.reserve(total + total / 8);
  for (size_t i = 0; i < total; ++i) {
    if (in[i] == '\n') out.push_back('\r');
    out.push_back(in[i]);
  }
  return RawPut(f, out.data(), out.size()) ? count : 0;
}

int fputc(int c, FILE* f) {
  char ch = static_cast<char>(c);
  return fwrite(&ch, 1, 1, f) == 1 ? (c & 0xFF) : kEOF;
}

int fputs(const char* s, FILE* f) {
  if (!s) return kEOF;
  size_t n = std::strlen(s);
  if (n == 0) return 0;
  return fwrite(s, 1, n, f) == n ? 0 : kEOF;
}

int vfprintf(FILE* f, const char* format, va_list args) {
  if (!f || !format) return -1;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return -1;
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), format, args);
  s.resize(n);
  if (n == 0) return 0;
  return fwrite(s.data(), 1, s.size(), f) == s.size() ? n : -1;
}

int fprintf(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}

int fseek(FILE* f, long offset, int origin) {
  if (!f) return -1;
  long base = 0;
  if (origin == kSEEK_CUR) {
    base = ftell(f);
    if (base < 0) return -1;
    origin = kSEEK_SET;
  }
  f->buf.clear();
  f->pos = 0;
  f->unget = -1;
  f->eof = false;
  return crt::lseek(f->fd, base + offset, origin) < 0 ? -1 : 0;
}

long ftell(FILE* f) {
  if (!f) return -1;
  long pos = crt::tell(f->fd);
  if (pos < 0) return -1;
  return pos - static_cast<long>(f->buf.size() - f->pos) - (f->unget >= 0 ? 1 : 0);
}

void rewind(FILE* f) {
  if (!f) return;
  fseek(f, 0, kSEEK_SET);
  f->error = false;
}

int feof(FILE* f) { return f && f->eof && f->unget < 0 ? 1 : 0; }
int ferror(FILE* f) { return f && f->error ? 1 : 0; }

void clearerr(FILE* f) {
  if (f) f->eof = f->error = false;
}

int fflush(FILE* f) { return 0; }
int fileno(FILE* f) { return f ? f->fd : -1; }

}  // namespace pcv::crt
