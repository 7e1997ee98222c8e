// KERNEL: the Win16 kernel API of the emulated PC (memory, tasks, modules,
// atoms, system facts).  Buffers are native pointers; GlobalLock returns the
// host address of the block, and FarPtrOf() gives its 16:16 form.
#pragma once

#include <functional>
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
// Locks a block in place (it moves no more until GlobalUnfix).
void GlobalFix(HGLOBAL h);
BOOL GlobalUnfix(HGLOBAL h);
// Compacts nothing (blocks do not fragment the linear space enough to
// matter); returns the largest free block in bytes.
DWORD GlobalCompact(DWORD minFree);
// LockSegment/UnlockSegment of a data segment; -1 (LockData/UnlockData) is
// the current one.  The handle, or 0.
HGLOBAL LockSegment(UINT segment);
void UnlockSegment(UINT segment);
inline HGLOBAL LockData(int) { return LockSegment(static_cast<UINT>(-1)); }
inline void UnlockData(int) { UnlockSegment(static_cast<UINT>(-1)); }

// --- Local heap (on the current data segment; see local_heap.h) ---
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_NOCOMPACT = 0x0010;
constexpr UINT LMEM_NODISCARD = 0x0020;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LMEM_MODIFY = 0x0080;
constexpr UINT LMEM_DISCARDABLE = 0x0F00;
constexpr UINT LMEM_DISCARDED = 0x4000;
constexpr UINT LMEM_LOCKCOUNT = 0x00FF;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// `segment` 0 is the current data segment; `end` is the heap's last byte.
BOOL LocalInit(UINT segment, UINT start, UINT end);
HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalReAlloc(HLOCAL h, UINT bytes, UINT flags);
HLOCAL LocalFree(HLOCAL h);
// The host address of the block's data; good until the heap next grows.
void* LocalLock(HLOCAL h);
BOOL LocalUnlock(HLOCAL h);
UINT LocalSize(HLOCAL h);
UINT LocalFlags(HLOCAL h);
// The handle of the block whose data starts at that offset, or 0.
HLOCAL LocalHandle(UINT address);
UINT LocalCompact(UINT minFree);
inline HLOCAL LocalDiscard(HLOCAL h) { return LocalReAlloc(h, 0, LMEM_MOVEABLE); }

// --- Far pointers ---
// The 16:16 form of a host pointer into the PC's memory; 0 when it has none.
FARPTR FarPtrOf(const void* p);
// The host address of a far pointer covering `len` bytes; nullptr when bad.
void* HostPtrOf(FARPTR p, DWORD len = 1);
// As HostPtrOf, but a bad pointer faults the running task.
void* MustHostPtr(FARPTR p, DWORD len = 1);
// --- Selectors (answered from the descriptor table) ---
// The whole 32-bit linear base; 0 for a selector that is not allocated.
DWORD GetSelectorBase(UINT sel);
DWORD GetSelectorLimit(UINT sel);
// A new selector copying `sel`'s descriptor (a data selector of limit 0 for
// `sel` 0); 0 when none is left.
UINT AllocSelector(UINT sel);
// 0 when freed; the selector itself when it is not one a program may free
// (a system selector, or one of a global block: GlobalFree frees those).
UINT FreeSelector(UINT sel);
// The selector, or 0 when it cannot be changed.
UINT SetSelectorBase(UINT sel, DWORD base);
// Always 0, as in Windows.
UINT SetSelectorLimit(UINT sel, DWORD limit);
// Makes `dst` the code alias of a data selector `src` (or the data alias of
// a code selector); returns `dst`, or 0.
UINT PrestoChangoSelector(UINT src, UINT dst);
// Far-pointer checks over `count` bytes: TRUE when any byte cannot be read
// (written) through the pointer.  A count of 0 is never bad.
BOOL IsBadReadPtr(FARPTR p, UINT count);
BOOL IsBadWritePtr(FARPTR p, UINT count);
BOOL IsBadHugeReadPtr(FARPTR p, DWORD count);
BOOL IsBadHugeWritePtr(FARPTR p, DWORD count);
BOOL IsBadCodePtr(FARPTR p);
// TRUE when the string up to its NUL, or to `max` bytes, cannot be read.
BOOL IsBadStringPtr(FARPTR p, UINT max);

// --- Tasks ---
HTASK GetCurrentTask();
BOOL IsTask(HTASK h);
UINT GetCurrentPDB();
HANDLE LockCurrentTask(BOOL lock);
// The task LockCurrentTask locked, or 0.
HTASK IsTaskLocked();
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

// --- Atoms (atoms.h has the layout) ---
// MAKEINTATOM values below 0xC000 are integer atoms; so are names "#1234".
inline LPCSTR MAKEINTATOM(WORD i) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(i)); }
BOOL InitAtomTable(int buckets);
ATOM AddAtom(LPCSTR name);
ATOM FindAtom(LPCSTR name);
// 0 when done, the atom itself when it is no atom.
ATOM DeleteAtom(ATOM atom);
UINT GetAtomName(ATOM atom, LPSTR buf, int size);
HLOCAL GetAtomHandle(ATOM atom);
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomName(ATOM atom, LPSTR buf, int size);

// --- Catch and Throw ---
// A Win16 catch buffer: 9 words.  Here words 0-1 hold the catch point's
// number and word 2 its task.
struct CATCHBUF {
  WORD words[9];
};
static_assert(sizeof(CATCHBUF) == 18, "CATCHBUF is 9 words");
using LPCATCHBUF = CATCHBUF*;
// C++ cannot return twice from one call, so the catch point is the call of
// Catch itself around the code that may throw:
//
//   CATCHBUF buf;
//   int code = Catch(buf, [&] { ServiceLoop(); });   // 0: the loop returned
//   if (code) { ... a Throw(buf, code) left the loop ... }
//
// Throw(buf, n) unwinds the task's stack (C++ destructors run) from any
// depth below the Catch, through blocking calls such as a wait for a
// message, and makes that Catch return n (0 reads as a normal return, as
// in Windows).  It is built on an exception that only Catch stops: code in
// between must not swallow it with catch (...) without rethrowing.  A Throw
// to a catch point that has returned, or belongs to another task, faults
// the running task instead of jumping anywhere.
int Catch(CATCHBUF& buf, const std::function<void()>& body);
[[noreturn]] void Throw(const CATCHBUF& buf, int value);

// --- Strings (native pointers; a null pointer reads as "") ---
int lstrcmp(LPCSTR a, LPCSTR b);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
// Copies at most size - 1 characters and always ends with a NUL.
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int size);
LPSTR lstrcat(LPSTR dst, LPCSTR src);
int lstrlen(LPCSTR s);

// --- Debugging ---
// Writes the text to the host's standard error when the PC's setting
// "debug-output" is a number other than 0 (carriage returns dropped);
// otherwise nothing happens, as on a PC without a debug terminal.
void OutputDebugString(LPCSTR text);

// --- System facts ---
// SetErrorMode flags; the mode belongs to the task.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
UINT SetErrorMode(UINT mode);
// Free resources in percent.  The PC's settings "gdi-resources" and
// "user-resources" (0-100, default 90) set them; the system figure is the
// smaller of the two.
constexpr UINT GFSR_SYSTEMRESOURCES = 0;
constexpr UINT GFSR_GDIRESOURCES = 1;
constexpr UINT GFSR_USERRESOURCES = 2;
UINT GetFreeSystemResources(UINT which);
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
