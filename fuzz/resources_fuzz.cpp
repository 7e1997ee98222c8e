// Compiled resources through their loaders: the first byte picks one of a
// module's resources by type (in the order of kTypes: strings, accelerators,
// menu, dialog, icon image and group, cursor image and group, bitmap,
// version block), the rest replaces its bytes as
// if the module's compiler had made them, and every loader then reads it.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "fuzz/fuzz_pc.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/resource/art.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"

using namespace pcv;
using namespace win16;
namespace art = pcv::resource::art;

namespace {

art::Picture Square(uint8_t c) {
  art::Picture p = art::Blank(16, 16);
  art::FillRect(p, 2, 2, 12, 12, c);
  return p;
}

const resource::ResourceScript kScript{
    R"rc(
STRINGTABLE
BEGIN
    1, "One"
    2, "Two"
END
1 ACCELERATORS
BEGIN
    VK_F1, 100, VIRTKEY
    "^C", 101
END
1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 100
    END
END
1 DIALOG 0, 0, 80, 40
STYLE WS_POPUP | WS_CAPTION
CAPTION "Fuzz"
FONT 8, "Helv"
BEGIN
    LTEXT "&Name:", -1, 4, 6, 30, 8
    EDITTEXT 10, 36, 4, 30, 12
    DEFPUSHBUTTON "OK", IDOK, 4, 20, 30, 14
END
1 ICON "one.ico"
1 CURSOR "one.cur"
1 BITMAP "one.bmp"
1 VERSIONINFO
 FILEVERSION 1,2,3,4
BEGIN
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1252
    END
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904E4"
        BEGIN
            VALUE "FileDescription", "Fuzz"
            VALUE "ProductName", "Fuzz"
        END
    END
END
)rc",
    {
        {"one.ico", [] { return art::Ico({Square(9), art::Blank(32, 32, 12)}); }},
        {"one.cur", [] { return art::Cur(Square(0), 3, 5); }},
        {"one.bmp", [] { return art::Bmp(Square(4)); }},
    }};

const ModuleDef kFuzzRes{.name = "FUZZRES", .fileName = "FUZZRES.DLL", .kind = ModuleKind::Library,
                         .resources = &kScript};
ModuleRegistration reg(kFuzzRes);

BOOL NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void LoadEverything(HINSTANCE inst) {
  char text[300];
  for (UINT id = 0; id < 20; ++id) LoadString(inst, id, text, sizeof text);
  if (HACCEL acc = LoadAccelerators(inst, MAKEINTRESOURCE(1))) {
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, 0, 0, inst, nullptr);
    for (WPARAM key : {WPARAM(VK_F1), WPARAM('C'), WPARAM(3)}) {
      MSG msg{w, WM_KEYDOWN, key, 0, 0, {0, 0}};
      TranslateAccelerator(w, acc, &msg);
      msg.message = WM_CHAR;
      TranslateAccelerator(w, acc, &msg);
    }
    DestroyWindow(w);
    FreeResource(acc);
  }
  if (HMENU m = LoadMenu(inst, MAKEINTRESOURCE(1))) DestroyMenu(m);
  if (HWND d = CreateDialog(inst, MAKEINTRESOURCE(1), 0, NoDialogProc)) DestroyWindow(d);
  if (HICON i = LoadIcon(inst, MAKEINTRESOURCE(1))) DestroyIcon(i);
  LoadCursor(inst, MAKEINTRESOURCE(1));
  if (HBITMAP b = LoadBitmap(inst, MAKEINTRESOURCE(1))) DeleteObject(b);
  const UINT count = ExtractIcon(inst, "C:\\WINDOWS\\FUZZRES.DLL", 0xFFFF);
  for (UINT k = 0; k < count && k < 4; ++k)
    if (HICON i = ExtractIcon(inst, "C:\\WINDOWS\\FUZZRES.DLL", k)) DestroyIcon(i);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize("C:\\WINDOWS\\FUZZRES.DLL", &handle);
  if (size > 0) {
    std::vector<uint8_t> block(size);
    if (GetFileVersionInfo("C:\\WINDOWS\\FUZZRES.DLL", handle, size, block.data())) {
      void* p = nullptr;
      UINT len = 0;
      for (const char* path : {"\\", "\\StringFileInfo\\040904E4\\FileDescription", "\\VarFileInfo\\Translation",
                               "\\StringFileInfo", "\\A\\B\\C\\D"})
        VerQueryValue(block.data(), path, &p, &len);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc({&kFuzzRes});
  if (size < 1) return 0;
  pc->beginInput(50);
  pc->runTask([&] {
    HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\FUZZRES.DLL");
    if (inst < 32) fuzz::Finding("the fuzz module does not load");
    // The loaders read what the compiler left; here the fuzzer's bytes.
    auto& list = const_cast<std::vector<resource::Resource>&>(*resource::ResourcesOf(kFuzzRes));
    using namespace resource;
    static constexpr uint16_t kTypes[] = {RT_STRING, RT_ACCELERATOR, RT_MENU,         RT_DIALOG, RT_ICON,
                                          RT_GROUP_ICON, RT_CURSOR, RT_GROUP_CURSOR, RT_BITMAP, RT_VERSION};
    const uint16_t type = kTypes[data[0] % std::size(kTypes)];
    auto it = std::find_if(list.begin(), list.end(), [type](const Resource& r) { return r.type.isId && r.type.id == type; });
    if (it == list.end()) fuzz::Finding("the fuzz module lacks a resource type");
    Resource& r = *it;
    const std::vector<uint8_t> kept = r.data;
    r.data.assign(data + 1, data + size);
    LoadEverything(inst);
    r.data = kept;
    FreeLibrary(inst);
  });
  return 0;
}
