// The global atom entries USER needs for window properties.  KERNEL owns the
// atom table; until its entries exist, atoms.cpp gives weak stand-ins that a
// real definition replaces at link time.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomName(ATOM atom, LPSTR buf, int size);

}  // namespace win16
