// KERNEL file entries (_lopen family, OpenFile) over the PC's drives.
// Implemented with the DOS file layer; names are DOS names.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win16 {

using HFILE = INT;
constexpr HFILE HFILE_ERROR = -1;

// _lopen modes and OpenFile's OF_ flags.
constexpr int READ = 0;
constexpr int WRITE = 1;
constexpr int READ_WRITE = 2;
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_COMPAT = 0x0000;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_SHARE_DENY_READ = 0x0030;
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_PARSE = 0x0100;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_VERIFY = 0x0400;
constexpr UINT OF_CANCEL = 0x0800;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_PROMPT = 0x2000;
constexpr UINT OF_EXIST = 0x4000;
constexpr UINT OF_REOPEN = 0x8000;

#pragma pack(push, 1)
struct OFSTRUCT {
  BYTE cBytes;       // 0x00 length of the structure
  BYTE fFixedDisk;   // 0x01 non-zero on a fixed disk
  WORD nErrCode;     // 0x02 DOS error code when the call failed
  BYTE reserved[4];  // 0x04 date and time of the file
  char szPathName[128];  // 0x08 full path name
};
#pragma pack(pop)
static_assert(sizeof(OFSTRUCT) == 136, "OFSTRUCT is 136 bytes");

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE h, void* buf, UINT count);
UINT _lwrite(HFILE h, const void* buf, UINT count);
LONG _llseek(HFILE h, LONG offset, int origin);
HFILE _lclose(HFILE h);
HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style);
// The task's handle table holds 20 handles until this enlarges it (at most
// 255); the result is the number it now holds.
UINT SetHandleCount(UINT count);
BYTE GetTempDrive(char driveLetter);
int GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR out);

}  // namespace win16

namespace pcv::kernel {

// The Windows 3.1 search order for a bare file name: the current directory,
// the Windows directory, the system directory, the directory of the task's
// program, then each directory of PATH.
std::vector<std::string> FileSearchDirectories();
// The full DOS path of the first file of that name along the search order,
// or "" when there is none.
std::string SearchFile(const std::string& name);

}  // namespace pcv::kernel
