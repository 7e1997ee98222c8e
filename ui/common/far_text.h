// Texts to and from controls by message: the string travels through a
// block of the PC's memory as a far pointer, as every message's does.
#pragma once

#include <string>

#include "platform/kernel/types.h"

namespace pcv::ui {

using namespace win16;

// Sends `message` with the text as a far pointer in lParam.
LRESULT SendItemText(HWND window, UINT message, WPARAM wParam, const char* text);
// Sends `message` with a far buffer of `size` bytes in lParam and returns
// the text the control wrote there (empty on an error result).
std::string ReceiveItemText(HWND window, UINT message, WPARAM wParam, int size);

}  // namespace pcv::ui
