// The one reader of strings behind far pointers.
//
// A far pointer reaches only what its descriptor allows: the bytes from its
// offset to the selector's limit, the end of its 64 KB offset range and the
// end of the PC's memory, whichever comes first.  Every string a program
// hands over as a far pointer (window texts, control messages, records that
// hold LPSTR fields) is read here, never by strlen on the host address.
#pragma once

#include <cstddef>
#include <string>

#include "platform/kernel/types.h"

namespace pcv {

// How many bytes from `p` on its descriptor allows (0 for a bad pointer).
uint32_t FarRoom(win16::FARPTR p);

// Reads the NUL-terminated string at `p` into *out, at most `max` bytes.
// True when the NUL came within them; false for a null or bad pointer or
// when the limit (or `max`) came first, *out then holding what was there.
bool ReadFarString(win16::FARPTR p, std::string* out, size_t max = 0xFFFF);

// The string at `p`, or `fallback` when it has no NUL within reach (a
// window title, say, where an unreadable text reads as none).
std::string FarStringOr(win16::FARPTR p, const std::string& fallback = {});

}  // namespace pcv
