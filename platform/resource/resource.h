// Resources of loaded modules: FindResource and friends, strings,
// accelerators, icons, cursors, bitmaps, ExtractIcon and version data.
// Names and types match case-blind; "#123" names the number 123.
#pragma once

#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"
#include "platform/resource/rc.h"

namespace win16 {


HRSRC FindResource(HINSTANCE inst, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE inst, HRSRC res);
void* LockResource(HGLOBAL h);
BOOL UnlockResource(HGLOBAL h);
BOOL FreeResource(HGLOBAL h);
DWORD SizeofResource(HINSTANCE inst, HRSRC res);
INT LoadString(HINSTANCE inst, UINT id, LPSTR buf, INT size);
HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name);
HICON LoadIcon(HINSTANCE inst, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE inst, LPCSTR name);
BOOL DestroyIcon(HICON icon);
// Index 0xFFFF (-1): the number of icons in the file.  Icons count in
// resource-directory order.  1 for a file that is neither a module nor an
// icon file, 0 for an index past the last icon.
HICON ExtractIcon(HINSTANCE inst, LPCSTR file, UINT index);

DWORD GetFileVersionInfoSize(LPCSTR file, DWORD* handle);
BOOL GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD len, void* data);
BOOL VerQueryValue(const void* block, LPCSTR subBlock, void** buffer, UINT* len);

constexpr WORD IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514,
               IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516;
constexpr WORD IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
               IDC_UPARROW = 32516, IDC_SIZE = 32640, IDC_ICON = 32641, IDC_SIZENWSE = 32642,
               IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645;

}  // namespace win16

namespace pcv::resource {

// A module's compiled resources (compiled once per PC); null for a module
// without resources.  A script that does not compile is reported on the PC
// and treated as empty.
const std::vector<Resource>* ResourcesOf(const ModuleDef& def);
// The raw bytes of a resource of a loaded instance or module (for USER's
// LoadMenu and CreateDialog), or null.
const std::vector<uint8_t>* RawResource(win16::HINSTANCE inst, win16::LPCSTR name, win16::LPCSTR type);

}  // namespace pcv::resource
