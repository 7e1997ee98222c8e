// KERNEL: the Win16 kernel API of the emulated PC (memory, tasks, modules,
// atoms, system facts).  Buffers are native pointers; GlobalLock returns the
// host address of the block, and FarPtrOf() gives its 16:16 form.
#pragma once

#include <string>

#include "platform/kernel/types.h"

namespace win16 {

// --- Global heap ---
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_NOTIFY = 0x4000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags result bits (the low byte is the lock count).
constexpr UINT GMEM_DISCARDED = 0x4000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL h);
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
DWORD GlobalSize(HGLOBAL h);
UINT GlobalFlags(HGLOBAL h);
// Low word: the handle; high word: the selector.  0 for an unknown one.
DWORD GlobalHandle(UINT selector);
DWORD GlobalDosAlloc(DWORD bytes);
UINT GlobalDosFree(UINT selector);
DWORD GetFreeSpace(UINT flags);
// A far pointer to a locked block's first byte (GlobalLock's Win16 result).
FARPTR GlobalLockFar(HGLOBAL h);

// --- Far pointers ---
// The 16:16 form of a host pointer into the PC's memory; 0 when it has none.
FARPTR FarPtrOf(const void* p);
// The host address of a far pointer covering `len` bytes; nullptr when bad.
void* HostPtrOf(FARPTR p, DWORD len = 1);
// As HostPtrOf, but a bad pointer faults the running task.
void* MustHostPtr(FARPTR p, DWORD len = 1);
WORD GetSelectorBase(UINT sel);  // low word only; see GetSelectorBaseLinear
DWORD GetSelectorBaseLinear(UINT sel);
DWORD GetSelectorLimit(UINT sel);

// --- Tasks ---
HTASK GetCurrentTask();
BOOL IsTask(HTASK h);
UINT GetCurrentPDB();
HANDLE LockCurrentTask(BOOL lock);
BOOL Yield();
BOOL DirectedYield(HTASK h);
DWORD GetTickCount();
DWORD GetCurrentTime();
// Ends the calling task with an exit code (the C run-time's exit()).
[[noreturn]] void ExitTask(int code);

// --- Modules ---
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE h);
HMODULE GetModuleHandle(LPCSTR name);
int GetModuleFileName(HINSTANCE h, LPSTR buf, int size);
int GetModuleUsage(HINSTANCE h);
FARPROC GetProcAddress(HINSTANCE h, LPCSTR nameOrOrdinal);
// MAKEINTRESOURCE-style ordinal lookups: pass the ordinal as the name.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }
UINT WinExec(LPCSTR cmdLine, UINT cmdShow);
int GetInstanceData(HINSTANCE inst, void* dst, int count);
UINT GetWindowsDirectory(LPSTR buf, UINT size);
UINT GetSystemDirectory(LPSTR buf, UINT size);

// --- System facts ---
DWORD GetVersion();
DWORD GetWinFlags();
constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_CPU286 = 0x0002;
constexpr DWORD WF_CPU386 = 0x0004;
constexpr DWORD WF_CPU486 = 0x0008;
constexpr DWORD WF_STANDARD = 0x0010;
constexpr DWORD WF_ENHANCED = 0x0020;
constexpr DWORD WF_80x87 = 0x0400;

}  // namespace win16
