// Menus as the menu manager keeps them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/menu/menu.h"

namespace pcv::menu {

struct Item {
  win16::UINT flags = 0;
  win16::UINT id = 0;  // a command, or the pop-up's handle with MF_POPUP
  std::string text;
  win16::RECT rect{};  // where the item was last shown, in screen coordinates
};

struct Menu {
  std::vector<Item> items;
  bool popup = false;
};

struct MenuState {
  std::map<win16::HMENU, Menu> menus;
  win16::WORD next = 0x4A00;
  std::map<win16::HWND, win16::HMENU> systemMenus;
};

MenuState& State();
Menu* Find(win16::HMENU h);
// The item an (item, MF_BYCOMMAND/MF_BYPOSITION) pair names, searching
// pop-ups for a command; its menu goes to *owner.
Item* Locate(win16::HMENU menu, win16::UINT item, win16::UINT flags, win16::HMENU* owner = nullptr,
             int* index = nullptr);

// The menu loop over a pop-up (or a bar whose pop-up `open` is opened):
// the chosen command, or 0.  `sys` marks the system menu.
win16::UINT RunMenuLoop(win16::HWND owner, win16::HMENU menu, int x, int y, bool bar, int open,
                        int firstChar);

// The system menu's loop opened from the keyboard: the chosen command, or 0.
win16::UINT RunSystemMenu(win16::HWND owner);

}  // namespace pcv::menu
