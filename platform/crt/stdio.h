// The DOS C run-time's streams over the low-level layer (io.h).  A stream
// opened without 'b' is in text mode: reading turns CR LF into LF and ends
// at a Ctrl-Z, writing turns LF into CR LF.  Writes go straight to DOS, so a
// stream holds no unwritten data and fflush has nothing to do.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcv::crt {

struct FILE {
  int fd = -1;
  bool text = true;
  bool canRead = false;
  bool canWrite = false;
  bool eof = false;
  bool error = false;
  std::vector<uint8_t> buf;  // bytes read ahead, as they are in the file
  size_t pos = 0;
  int unget = -1;
};

FILE* fopen(const char* path, const char* mode);
int fclose(FILE* f);
int fgetc(FILE* f);
int ungetc(int c, FILE* f);
char* fgets(char* buf, int size, FILE* f);
size_t fread(void* buf, size_t size, size_t count, FILE* f);
int fputc(int c, FILE* f);
int fputs(const char* s, FILE* f);
size_t fwrite(const void* buf, size_t size, size_t count, FILE* f);
int fprintf(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* f, const char* format, va_list args);
int fseek(FILE* f, long offset, int origin);
long ftell(FILE* f);
void rewind(FILE* f);
int feof(FILE* f);
int ferror(FILE* f);
void clearerr(FILE* f);
int fflush(FILE* f);
int fileno(FILE* f);

}  // namespace pcv::crt
