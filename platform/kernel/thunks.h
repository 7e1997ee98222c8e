// Far addresses for native procedures.
//
// Records that Win16 programs keep hold procedures as 32-bit far addresses
// (GWL_WNDPROC, a timer callback in WM_TIMER's lParam, hook chains).  Our
// procedures are native functions, so the thunk table gives each one a
// stable address sel:off in a code segment of its own, and maps it back.
// The bytes at a thunk are INT 3, so code that jumps there stops at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv {

// The far address of a native procedure; the same procedure always gets the
// same address on one PC.  0 for a null procedure.
win16::DWORD ThunkOf(win16::FARPROC proc);
// As ThunkOf, for a procedure whose first bytes callers read (a driver's
// prologue naming its data segment): `code` is written at its address, in
// consecutive thunks of its own.  Call it before anything takes the
// procedure's address; 0 when it already has one or the code is empty.
win16::DWORD ThunkWithCode(win16::FARPROC proc, const uint8_t* code, size_t size);
// The procedure of a thunk address; nullptr for anything that is not one.
win16::FARPROC ProcOfThunk(win16::DWORD address);
// True when `address` lies in the thunk segments.
bool IsThunk(win16::DWORD address);

}  // namespace pcv

namespace win16 {

// Our procedures need no instance thunk: the data segment is reached
// through the module's state.  Both calls hand back what they are given.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

}  // namespace win16
