// The DOS C run-time's low-level file layer, as the 16-bit Microsoft C
// compilers' libraries give it to the programs that link them: file
// descriptors are the task's DOS handles, the O_ flags and errno numbers
// are those compilers' values (not the host's), and text mode turns CR LF
// into LF and stops at Ctrl-Z on reading, LF into CR LF on writing.  A file
// opened without O_BINARY is in text mode, as with _fmode at its default.
//
// The host's headers define the plain names (O_RDONLY, ENOENT, errno...) as
// macros, so the constants here carry a k prefix and errno is Errno().
// State (errno, descriptor modes) is kept per task.
#pragma once

#include <cstdint>
#include <string>

namespace pcv::crt {

// <fcntl.h>
constexpr int kO_RDONLY = 0x0000;
constexpr int kO_WRONLY = 0x0001;
constexpr int kO_RDWR = 0x0002;
constexpr int kO_APPEND = 0x0008;
constexpr int kO_CREAT = 0x0100;
constexpr int kO_TRUNC = 0x0200;
constexpr int kO_EXCL = 0x0400;
constexpr int kO_TEXT = 0x4000;
constexpr int kO_BINARY = 0x8000;
// <sys/stat.h>
constexpr int kS_IFMT = 0xF000;
constexpr int kS_IFDIR = 0x4000;
constexpr int kS_IFCHR = 0x2000;
constexpr int kS_IFREG = 0x8000;
constexpr int kS_IREAD = 0x0100;
constexpr int kS_IWRITE = 0x0080;
constexpr int kS_IEXEC = 0x0040;
// <errno.h>
constexpr int kENOENT = 2;
constexpr int kE2BIG = 7;
constexpr int kENOEXEC = 8;
constexpr int kEBADF = 9;
constexpr int kENOMEM = 12;
constexpr int kEACCES = 13;
constexpr int kEEXIST = 17;
constexpr int kEXDEV = 18;
constexpr int kEINVAL = 22;
constexpr int kEMFILE = 24;
constexpr int kENOSPC = 28;
constexpr int kERANGE = 34;
// <stdio.h> / <io.h>
constexpr int kSEEK_SET = 0;
constexpr int kSEEK_CUR = 1;
constexpr int kSEEK_END = 2;
constexpr int kEOF = -1;

// The task's errno and _doserrno (the DOS error of the last failed call).
int& Errno();
int& DosErrno();
// Sets both from a DOS error code, mapped as the run-time maps it.
void SetDosError(uint16_t dosError);

int open(const char* path, int oflag, int pmode = kS_IREAD | kS_IWRITE);
int creat(const char* path, int pmode);
int read(int fd, void* buf, unsigned count);
// Fewer bytes than asked set ENOSPC (disk full); nothing written gives -1.
int write(int fd, const void* buf, unsigned count);
int close(int fd);
long lseek(int fd, long offset, int origin);
long tell(int fd);
int eof(int fd);  // 1 at the end, 0 before it, -1 for a bad descriptor
int setmode(int fd, int mode);  // kO_TEXT or kO_BINARY; the old mode or -1

int unlink(const char* path);
int remove(const char* path);
int rename(const char* from, const char* to);
// mode 0 exists, 2 writable, 4 readable, 6 both.
int access(const char* path, int mode);
int chmod(const char* path, int pmode);
int mkdir(const char* path);
int rmdir(const char* path);
int chdir(const char* path);
char* getcwd(char* buf, int size);
int _getdrive();        // 1 = A
int _chdrive(int drive);  // 1 = A; 0 or -1

// struct stat of the run-time; the fields lose their st_ prefix, which the
// host's <sys/stat.h> takes for macros.
struct Stat {
  int16_t dev;  // drive number, 0 = A
  uint16_t mode;
  int16_t nlink;
  int32_t size;
  int32_t mtime;  // seconds since 1970, local time as DOS keeps it
  int16_t rdev;
};
int stat(const char* path, Stat* out);

// _dos_findfirst/_dos_findnext: the record is the DTA's find record byte
// for byte.  They return 0 or the DOS error (and set errno to ENOENT).
#pragma pack(push, 1)
struct find_t {
  char reserved[21];
  uint8_t attrib;
  uint16_t wr_time;
  uint16_t wr_date;
  int32_t size;
  char name[13];
};
#pragma pack(pop)
static_assert(sizeof(find_t) == 43, "find_t is the 43-byte DOS find record");
constexpr unsigned kA_NORMAL = 0x00;
constexpr unsigned kA_RDONLY = 0x01;
constexpr unsigned kA_HIDDEN = 0x02;
constexpr unsigned kA_SYSTEM = 0x04;
constexpr unsigned kA_VOLID = 0x08;
constexpr unsigned kA_SUBDIR = 0x10;
constexpr unsigned kA_ARCH = 0x20;
unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* out);
unsigned _dos_findnext(find_t* f);
// The same search with 0 / -1 results.
int findfirst(const char* pattern, find_t* out, int attributes);
int findnext(find_t* f);

// The task's environment: a pointer into its environment block, nullptr
// when the name is absent ("" when it is set but empty).
const char* getenv(const char* name);
// A name no file has yet, in TMP (else TEMP, else the current directory);
// into `buf` (144 bytes) or a buffer of the task's when null.
char* tmpnam(char* buf);

}  // namespace pcv::crt
