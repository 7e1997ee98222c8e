// VOSTA16.DLL: the 16-bit services the X server reaches through its
// stepdown glue.  Buffers are native pointers; the event queue is handed
// out as a far pointer, as the server reads it in place.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace pcv::vosta16 {

using namespace win16;

const ModuleDef& Vosta16Module();

// --- Input: the event queue, hooks and grabs ---
FARPTR WIN16INITEVENTHOOK(WORD reserved, WORD wakeMessage);
WORD WIN16RELEASEEVENTHOOK();
WORD WIN16VERIFYEVENTHOOK();
void WIN16ENABLEMESSAGE();
void WIN16INITLOCKKEYSTATES();
WORD WIN16GETKEYBOARDDRIVERDATA();
WORD WIN16RELEASEKEYBOARDDRIVERDATA();
INT WIN16TOASCII(UINT vk, UINT scan, const BYTE* keyState, DWORD* result, UINT state);
WORD WIN16GETMOUSEBUTTONCOUNT();
WORD WIN16SETCALLWNDPROCHOOK(HWND target, UINT message);
WORD WIN16SETGETMSGHOOK(HWND target, UINT message);
WORD WIN16SETSYSMSGHOOK(HWND target, UINT message);
HWND WIN16GRABKEYBOARD(HWND window);
HWND WIN16GRABPOINTER(HWND window);
DWORD WIN16MAPTIMERCALLBACK(WORD high, WORD low);
using ServerHookProc = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
DWORD WIN16SETWINDOWSHOOKEX(ServerHookProc callback);
LRESULT CALLWNDPROCHOOK(int code, WPARAM wParam, LPARAM lParam);
LRESULT GETMSGHOOK(int code, WPARAM wParam, LPARAM lParam);
LRESULT SYSMSGHOOK(int code, WPARAM wParam, LPARAM lParam);
LRESULT WIN16CALLWNDPROC(int code, WPARAM wParam, LPARAM lParam);

}  // namespace pcv::vosta16
