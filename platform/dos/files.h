// DOS file services over the PC's drives: the handle table of each task and
// the operations behind INT 21h 3Ch-68h, the KERNEL _l* calls and the C
// run-time.  Every call returns its result and, on failure, a DOS error code
// in *err (see errors.h); nothing throws.
//
// Each task has its own handle table, as each Windows task has its PSP's:
// 20 handles by default (INT 21h 67h enlarges it), of which 0-4 are opened
// on CON, CON, CON, AUX and PRN.  A DOS program's PSP has a table of its
// own (its job file table), used whenever that PSP is current: a resident
// module that switches to its PSP (INT 21h 50h) from a Windows task finds
// the handles it opened when it started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/devices.h"

namespace pcv::dos {

// DOS file attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// INT 21h 3Dh's AL: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t kOpenRead = 0;
constexpr uint8_t kOpenWrite = 1;
constexpr uint8_t kOpenReadWrite = 2;

// --- Handles ---
// The table of a DOS program's new PSP, and its closing when the program
// ends without staying resident (DOS closes the files of a program's end).
void NewPspHandleTable(uint16_t psp);
void ClosePspHandleTable(uint16_t psp);

int AllocateHandle(std::shared_ptr<DosFile> file, uint16_t* err);
std::shared_ptr<DosFile> FileOfHandle(int handle);
bool SetHandleCount(int count, uint16_t* err);  // INT 21h 67h
int HandleCount();
int DuplicateHandle(int handle, uint16_t* err);  // INT 21h 45h

// --- Files (the path is any DOS path; a device name opens the device) ---
int Open(const std::string& path, uint8_t mode, uint16_t* err);
// Creates or truncates (3Ch); `exclusive` fails on an existing file (5Bh).
int Create(const std::string& path, uint8_t attributes, bool exclusive, uint16_t* err);
int32_t Read(int handle, void* buf, uint32_t count, uint16_t* err);
// Fewer bytes than asked and no error when the disk is full, as DOS does.
int32_t Write(int handle, const void* buf, uint32_t count, uint16_t* err);
int64_t Seek(int handle, int64_t offset, int origin, uint16_t* err);
bool Close(int handle, uint16_t* err);
bool Commit(int handle, uint16_t* err);

// --- Names and directories ---
bool Delete(const std::string& path, uint16_t* err);
bool Rename(const std::string& from, const std::string& to, uint16_t* err);
bool GetAttributes(const std::string& path, uint8_t* attributes, uint16_t* err);
bool SetAttributes(const std::string& path, uint8_t attributes, uint16_t* err);
bool MakeDirectory(const std::string& path, uint16_t* err);
bool RemoveDirectory(const std::string& path, uint16_t* err);
bool ChangeDirectory(const std::string& path, uint16_t* err);
// INT 21h 47h: drive 0 = current, 1 = A; the path without drive and leading
// backslash ("" for the root).
bool GetCurrentDirectoryOf(int drive, std::string* out, uint16_t* err);

// What a find or a status call reports of one directory entry.
struct DirEntry {
  std::string name;  // DOS name
  uint8_t attributes = 0;
  uint16_t time = 0;  // DOS packed time and date of the last write
  uint16_t date = 0;
  uint32_t size = 0;
};
bool StatPath(const std::string& path, DirEntry* out, uint16_t* err);

// --- Find first / next into a 43-byte find record (the DTA's, see dta.h) ---

// The find record, byte for byte.  DOS keeps its search state in the first
// 21 bytes; so do we: the drive, the FCB form of the name, the attributes,
// the next entry's index and which directory listing it is.
namespace findrec {
constexpr uint32_t kDrive = 0x00;     // drive number, 1 = A
constexpr uint32_t kPattern = 0x01;   // 11-byte FCB form of the search name
constexpr uint32_t kSearchAttr = 0x0C;
constexpr uint32_t kIndex = 0x0D;     // word: the next entry to look at
constexpr uint32_t kSearchId = 0x0F;  // dword: which directory listing
constexpr uint32_t kAttr = 0x15;
constexpr uint32_t kTime = 0x16;
constexpr uint32_t kDate = 0x18;
constexpr uint32_t kSize = 0x1A;
constexpr uint32_t kName = 0x1E;      // 13 bytes, NUL-terminated
constexpr uint32_t kRecordSize = 0x2B;
}  // namespace findrec

// Host symbolic links to directories are skipped, so that walking a drive
// never loops; "." and ".." come first in every directory but the root.
bool FindFirst(const std::string& pattern, uint8_t attributes, uint8_t* record, uint16_t* err);
bool FindNext(uint8_t* record, uint16_t* err);

// DOS packed date and time of a host time_t (local time).
void PackDosTime(int64_t unixTime, uint16_t* time, uint16_t* date);

}  // namespace pcv::dos
