// Win16 scalar types, handles and far pointers.
//
// Handles and selectors are 16-bit as in Windows 3.1; far pointers are 32-bit
// selector:offset values that the descriptor table resolves.  Code calls the
// Win16 API with native pointers where the API takes a buffer; far pointers
// appear only where a record stores one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win16 {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using BOOL = int16_t;
using INT = int16_t;
using LONG = int32_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using ATOM = uint16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

using HANDLE = uint16_t;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HTASK = HANDLE;
using HWND = HANDLE;

// A 16:16 far pointer: selector in the high word, offset in the low word.
using FARPTR = DWORD;
// A real-mode segment:offset address, laid out like a far pointer.
using SEGPTR = DWORD;

// Native code addresses.  Where a record must hold a procedure in 32 bits
// the thunk table gives it a far address (see thunks.h).
using FARPROC = void (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr WORD SELECTOROF(FARPTR p) { return static_cast<WORD>(p >> 16); }
constexpr WORD OFFSETOF(FARPTR p) { return static_cast<WORD>(p & 0xFFFF); }
constexpr FARPTR MAKELP(WORD sel, WORD off) { return (static_cast<DWORD>(sel) << 16) | off; }
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }
constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>(v >> 8); }
constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>((static_cast<DWORD>(hi) << 16) | lo);
}
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>((hi << 8) | lo); }

// Linear address of a real-mode segment:offset.
constexpr DWORD RealToLinear(WORD seg, WORD off) { return (static_cast<DWORD>(seg) << 4) + off; }

}  // namespace win16

namespace win16 {

// GDI and USER share these.
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HBITMAP = HANDLE;
using HRGN = HANDLE;
using HPALETTE = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;
using HRSRC = HANDLE;
using HACCEL = HANDLE;
using COLORREF = DWORD;

#pragma pack(push, 1)
struct POINT {
  INT x, y;
};
struct SIZE {
  INT cx, cy;
};
struct RECT {
  INT left, top, right, bottom;
};
#pragma pack(pop)

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r | (g << 8) | (static_cast<DWORD>(b) << 16));
}

}  // namespace win16
