// TOOLHELP: walks of the global heap, local heaps, tasks and modules, the
// memory manager's figures and task-exit notifications.
//
// The records are byte-exact Win16 records (2-byte packing, as the 16-bit
// compilers laid them out).  Every call checks dwSize first and fails on a
// record of another size.  The walks report what is really there: linear
// addresses of blocks, their owners (a task's PDB, or a module handle for
// module-owned blocks such as a DLL's data segment), and the free space of
// conventional memory and of the heap above 1 MB as GT_FREE entries, in
// address order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace win16 {

#pragma pack(push, 2)

constexpr int MAX_MODULE_NAME = 8;
constexpr int MAX_PATH16 = 255;

struct GLOBALENTRY {
  DWORD dwSize;       // 0x00
  DWORD dwAddress;    // 0x04 linear address
  DWORD dwBlockSize;  // 0x08
  HGLOBAL hBlock;     // 0x0C
  WORD wcLock;        // 0x0E
  WORD wcPageLock;    // 0x10
  WORD wFlags;        // 0x12 GF_PDB_OWNER when hOwner is a PDB
  BOOL wHeapPresent;  // 0x14 the block holds a local heap
  HANDLE hOwner;      // 0x16
  WORD wType;         // 0x18 GT_
  WORD wData;         // 0x1A
  DWORD dwNext;       // 0x1C where the walk goes on
  DWORD dwNextAlt;    // 0x20
};
static_assert(sizeof(GLOBALENTRY) == 36, "GLOBALENTRY is 36 bytes");
static_assert(offsetof(GLOBALENTRY, hOwner) == 0x16 && offsetof(GLOBALENTRY, dwNext) == 0x1C);

struct GLOBALINFO {
  DWORD dwSize;      // 0x00
  WORD wcItems;      // 0x04
  WORD wcItemsFree;  // 0x06
  WORD wcItemsLRU;   // 0x08
};
static_assert(sizeof(GLOBALINFO) == 10, "GLOBALINFO is 10 bytes");

struct LOCALENTRY {
  DWORD dwSize;    // 0x00
  HLOCAL hHandle;  // 0x04
  WORD wAddress;   // 0x06 offset of the block's data
  WORD wSize;      // 0x08 data bytes
  WORD wFlags;     // 0x0A LF_
  WORD wcLock;     // 0x0C
  WORD wType;      // 0x0E LT_
  WORD hHeap;      // 0x10 as the caller gave it
  WORD wHeapType;  // 0x12 NORMAL_HEAP, USER_HEAP, GDI_HEAP
  WORD wNext;      // 0x14
};
static_assert(sizeof(LOCALENTRY) == 22, "LOCALENTRY is 22 bytes");
static_assert(offsetof(LOCALENTRY, hHeap) == 0x10 && offsetof(LOCALENTRY, wNext) == 0x14);

struct LOCALINFO {
  DWORD dwSize;  // 0x00
  WORD wcItems;  // 0x04
};
static_assert(sizeof(LOCALINFO) == 6, "LOCALINFO is 6 bytes");

struct TASKENTRY {
  DWORD dwSize;                        // 0x00
  HTASK hTask;                         // 0x04
  HTASK hTaskParent;                   // 0x06
  HINSTANCE hInst;                     // 0x08
  HMODULE hModule;                     // 0x0A
  WORD wSS;                            // 0x0C
  WORD wSP;                            // 0x0E
  WORD wStackTop;                      // 0x10
  WORD wStackMinimum;                  // 0x12
  WORD wStackBottom;                   // 0x14
  WORD wcEvents;                       // 0x16
  HGLOBAL hQueue;                      // 0x18
  char szModule[MAX_MODULE_NAME + 1];  // 0x1A
  WORD wPSPOffset;                     // 0x24 (after a pad byte)
  HANDLE hNext;                        // 0x26
};
static_assert(sizeof(TASKENTRY) == 40, "TASKENTRY is 40 bytes");
static_assert(offsetof(TASKENTRY, hInst) == 0x08 && offsetof(TASKENTRY, hNext) == 0x26);

struct MODULEENTRY {
  DWORD dwSize;                        // 0x000
  char szModule[MAX_MODULE_NAME + 1];  // 0x004
  HMODULE hModule;                     // 0x00E (after a pad byte)
  WORD wcUsage;                        // 0x010
  char szExePath[MAX_PATH16 + 1];      // 0x012
  WORD wNext;                          // 0x112
};
static_assert(sizeof(MODULEENTRY) == 276, "MODULEENTRY is 276 bytes");
static_assert(offsetof(MODULEENTRY, hModule) == 0x0E && offsetof(MODULEENTRY, wNext) == 0x112);

struct MEMMANINFO {
  DWORD dwSize;                // 0x00
  DWORD dwLargestFreeBlock;    // 0x04 bytes
  DWORD dwMaxPagesAvailable;   // 0x08
  DWORD dwMaxPagesLockable;    // 0x0C
  DWORD dwTotalLinearSpace;    // 0x10 pages
  DWORD dwTotalUnlockedPages;  // 0x14
  DWORD dwFreePages;           // 0x18
  DWORD dwTotalPages;          // 0x1C
  DWORD dwFreeLinearSpace;     // 0x20 pages
  DWORD dwSwapFilePages;       // 0x24
  WORD wPageSize;              // 0x28
};
static_assert(sizeof(MEMMANINFO) == 42, "MEMMANINFO is 42 bytes");

#pragma pack(pop)

// GlobalFirst/GlobalNext flags.
constexpr WORD GLOBAL_ALL = 0;
constexpr WORD GLOBAL_LRU = 1;
constexpr WORD GLOBAL_FREE = 2;
// GLOBALENTRY wType.
constexpr WORD GT_UNKNOWN = 0;
constexpr WORD GT_DGROUP = 1;
constexpr WORD GT_DATA = 2;
constexpr WORD GT_CODE = 3;
constexpr WORD GT_TASK = 4;
constexpr WORD GT_RESOURCE = 5;
constexpr WORD GT_MODULE = 6;
constexpr WORD GT_FREE = 7;
constexpr WORD GT_INTERNAL = 8;
constexpr WORD GF_PDB_OWNER = 0x0100;
// LOCALENTRY wFlags, wType and wHeapType.
constexpr WORD LF_FIXED = 1;
constexpr WORD LF_FREE = 2;
constexpr WORD LF_MOVEABLE = 4;
constexpr WORD LT_NORMAL = 0;
constexpr WORD LT_FREE = 0xFF;
constexpr WORD NORMAL_HEAP = 0;
constexpr WORD USER_HEAP = 1;
constexpr WORD GDI_HEAP = 2;

BOOL GlobalFirst(GLOBALENTRY* entry, WORD flags);
BOOL GlobalNext(GLOBALENTRY* entry, WORD flags);
BOOL GlobalEntryHandle(GLOBALENTRY* entry, HGLOBAL item);
BOOL GlobalInfo(GLOBALINFO* info);
// hHeap: the heap's selector or handle, any RPL.
BOOL LocalFirst(LOCALENTRY* entry, HGLOBAL hHeap);
BOOL LocalNext(LOCALENTRY* entry);
BOOL LocalInfo(LOCALINFO* info, HGLOBAL hHeap);
BOOL TaskFirst(TASKENTRY* entry);
BOOL TaskNext(TASKENTRY* entry);
HTASK TaskFindHandle(TASKENTRY* entry, HTASK task);
BOOL ModuleFirst(MODULEENTRY* entry);
BOOL ModuleNext(MODULEENTRY* entry);
HMODULE ModuleFindName(MODULEENTRY* entry, LPCSTR name);
HMODULE ModuleFindHandle(MODULEENTRY* entry, HMODULE module);
BOOL MemManInfo(MEMMANINFO* info);

// Notifications.  Only NFY_EXITTASK is delivered: to every registered
// callback, while the exiting task is still the current task, with the low
// byte of dwData its exit code.  A task's registration ends with the task.
constexpr WORD NFY_STARTTASK = 4;
constexpr WORD NFY_EXITTASK = 5;
constexpr WORD NF_NORMAL = 0;
constexpr WORD NF_TASKSWITCH = 1;
constexpr WORD NF_RIP = 2;
using LPFNNOTIFYCALLBACK = BOOL (*)(WORD id, DWORD data);
// task 0: the current task.  One registration per task; FALSE for a second.
BOOL NotifyRegister(HTASK task, LPFNNOTIFYCALLBACK callback, WORD flags);
BOOL NotifyUnRegister(HTASK task);

}  // namespace win16

namespace pcv {
struct ModuleDef;
// TOOLHELP's module (its data goes with its last FreeLibrary).
const ModuleDef& ToolhelpModule();
namespace toolhelp {
// How many heap blocks, DOS arena headers and free extents the global heap
// walks of the current PC have looked at: what the walks cost.
uint64_t HeapWalkLooks();
}  // namespace toolhelp
}  // namespace pcv
