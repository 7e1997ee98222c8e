// KTRTABS: the tab control, window class "KTR Tabs".  A strip of tabs along
// one side of a framed page; the page's controls are siblings placed over
// it, and the page lets the mouse through to them.
#pragma once

#include <string>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::tabs {

using win16::UINT;
using win16::WORD;

// Styles: the low byte of the window style.
constexpr win16::DWORD KTS_TABS_TOP = 0x01;
constexpr win16::DWORD KTS_TABS_LEFT = 0x02;
constexpr win16::DWORD KTS_TABS_BOTTOM = 0x04;
constexpr win16::DWORD KTS_TABS_RIGHT = 0x08;
constexpr win16::DWORD KTS_TABS_JUSTIFIED = 0x10;
constexpr win16::DWORD KTS_TABS_SORTED = 0x20;
constexpr win16::DWORD KTS_COLOR_BTNFACE = 0x40;
constexpr win16::DWORD KTS_NOPREFIX = 0x80;

// Messages (WM_USER = 1024).
constexpr UINT KTM_ADDTAB = 1024 + 1;
constexpr UINT KTM_DELETETAB = 1024 + 2;
constexpr UINT KTM_GETCOUNT = 1024 + 3;
constexpr UINT KTM_GETSEL = 1024 + 4;
constexpr UINT KTM_GETDATA = 1024 + 5;
constexpr UINT KTM_GETTEXT = 1024 + 6;
constexpr UINT KTM_GETTEXTLEN = 1024 + 7;
constexpr UINT KTM_INSERTTAB = 1024 + 9;
constexpr UINT KTM_DELETEALL = 1024 + 10;
constexpr UINT KTM_SETSEL = 1024 + 11;
constexpr UINT KTM_SETDATA = 1024 + 12;
constexpr UINT KTM_SETHEIGHT = 1024 + 14;
constexpr UINT KTM_GETPAGERECT = 1024 + 16;
constexpr UINT KTM_ENABLETABS = 1024 + 17;
constexpr UINT KTM_GETTABRECT = 1024 + 18;
constexpr UINT KTM_GETTEXTRECT = 1024 + 19;
constexpr UINT KTM_HITTEST = 1024 + 20;
constexpr UINT KTM_FINDTAB = 1024 + 21;

// Notifications: WM_COMMAND to the owner, lParam MAKELONG(control, code).
constexpr WORD KTN_ADDFAILED = 1;
constexpr WORD KTN_KILLFOCUS = 2;
constexpr WORD KTN_SELCHANGE = 3;
constexpr WORD KTN_SETFOCUS = 4;
constexpr WORD KTN_UPKEY = 5;
constexpr WORD KTN_DOWNKEY = 6;
constexpr WORD KTN_TRACK = 7;

// The module, for tests that install it.
const ModuleDef& KtrTabsModule();

// The text a tab shows for a given text, and the index in it of the
// mnemonic character (-1 for none).
struct ShownText {
  std::string text;
  int mnemonic = -1;
};
ShownText ShowText(const std::string& given, bool noPrefix);

}  // namespace pcv::tabs
