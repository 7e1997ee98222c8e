// The custom-control interfaces KTRTABS gives the two dialog editors of
// its time: one asks HCTLINFO and friends, the other LISTCLASSES and the
// RW entries.
#pragma once

#include "platform/dialog/dialog.h"
#include "platform/kernel/types.h"

namespace pcv::tabs {

using win16::BOOL;
using win16::DWORD;
using win16::FARPROC;
using win16::HGLOBAL;
using win16::HINSTANCE;
using win16::HWND;
using win16::LPARAM;
using win16::LPSTR;
using win16::UINT;
using win16::WPARAM;

// The editor's style block: x, y, cx, cy, id (words), then the style.
constexpr int kStyleOffset = 10;

HGLOBAL HCTLINFO();
BOOL FSHOWCTLSTYLEDLG(HWND owner, HGLOBAL style, FARPROC strToId, FARPROC idToStr);
BOOL FCTLSTYLEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
UINT WTRANSLATECTLFLAGS(DWORD style, LPSTR buffer, UINT size);
HGLOBAL LISTCLASSES(LPSTR appClass, UINT version, FARPROC loadRes, FARPROC editRes);
HGLOBAL RWINFO();
BOOL RWSTYLE(HWND owner, HGLOBAL style, FARPROC strToId, FARPROC idToStr);
BOOL RWSTYLEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
HINSTANCE RWFLAGS(DWORD style, LPSTR buffer, UINT size);

}  // namespace pcv::tabs
