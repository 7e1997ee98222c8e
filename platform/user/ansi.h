// USER's text helpers of the Windows character set (here Latin-1 treated
// as ASCII for case: letters a-z and A-Z).
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

// Compares case-blind; <0, 0 or >0.
int lstrcmpi(LPCSTR a, LPCSTR b);
// Change the string in place and return it.
LPSTR AnsiUpper(LPSTR s);
LPSTR AnsiLower(LPSTR s);
// The next and the previous character (single-byte text).
LPSTR AnsiNext(LPCSTR p);
LPSTR AnsiPrev(LPCSTR start, LPCSTR p);

}  // namespace win16
