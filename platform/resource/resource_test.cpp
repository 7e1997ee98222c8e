#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/art.h"
#include "platform/resource/resource.h"
#include "testsupport/pc_fixture.h"

namespace pcv::resource {
namespace {

using namespace win16;

art::Picture Square(uint8_t c) {
  art::Picture p = art::Blank(32, 32);
  art::FillRect(p, 4, 4, 24, 24, c);
  return p;
}

const ResourceScript kScript{
    R"rc(
#define IDD_ABOUT 100
#define IDC_NAME 1001
// The dialog of the byte-for-byte test.
IDD_ABOUT DIALOG 10, 20, 180, 60
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "About"
FONT 8, "Helv"
BEGIN
    LTEXT "&Name:", -1, 4, 6, 30, 8
    EDITTEXT IDC_NAME, 36, 4, 100, 12, ES_AUTOHSCROLL | NOT WS_TABSTOP
    DEFPUSHBUTTON "OK", IDOK, 140, 40, 36, 14
    CONTROL "", 1002, "KTR Tabs", WS_TABSTOP, 1, 2, 3, 4
    ICON 7, 1003, 4, 30
END

PAGE1 DIALOG 0, 0, 40, 30
MENU 2
CLASS "OwnClass"
BEGIN
END

2 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 100
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 101, GRAYED
    END
    MENUITEM "&Help", 200, HELP
END

STRINGTABLE
BEGIN
    1605, "Version %s"
    1606 "Second ""quoted"""
    3, "Three"
END

1002 ACCELERATORS
BEGIN
    VK_F1, 1501, VIRTKEY
    "^C", 300
    "a", 301, VIRTKEY, ALT
END

SECOND ICON "second.ico"
7 ICON "first.ico"
Pointer CURSOR "pointer.cur"
TITLE_BITMAP BITMAP "title.bmp"

1 VERSIONINFO
 FILEVERSION 1,2,3,4
 PRODUCTVERSION 1,2,0,0
 FILEOS VOS_DOS_WINDOWS16
 FILETYPE VFT_DLL
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904E4"
        BEGIN
            VALUE "FileDescription", "Test module\0"
            VALUE "LegalCopyright", "Nobody"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1252
    END
END
)rc",
    {
        {"second.ico", [] { return art::Ico({Square(9)}); }},
        {"first.ico", [] { return art::Ico({art::Blank(16, 16, 10), Square(12)}); }},
        {"pointer.cur", [] { return art::Cur(Square(0), 3, 5); }},
        {"title.bmp", [] {
           art::Picture p = art::Blank(5, 3, 15);
           p.at(0, 0) = 9;
           p.at(4, 2) = 12;
           return art::Bmp(p);
         }},
    }};

const ModuleDef kTestRes{.name = "RESTEST", .fileName = "RESTEST.DLL", .kind = ModuleKind::Library,
                         .resources = &kScript};
ModuleRegistration reg(kTestRes);

class ResourceTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kTestRes);
  }
  HINSTANCE Load() {
    HINSTANCE h = LoadLibrary("C:\\WINDOWS\\RESTEST.DLL");
    EXPECT_GE(h, 32);
    return h;
  }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }
void Str(std::vector<uint8_t>& v, const char* s) { v.insert(v.end(), s, s + std::strlen(s) + 1); }
void W(std::vector<uint8_t>& v, unsigned x) { v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF); }
void D(std::vector<uint8_t>& v, unsigned long x) { W(v, x & 0xFFFF), W(v, (x >> 16) & 0xFFFF); }

// The 16-bit template as a reader walks it: header, then items with no
// padding anywhere.
TEST_F(ResourceTest, Dialog_TemplateByteForByte) {
  HINSTANCE h = Load();
  HRSRC r = FindResource(h, MAKEINTRESOURCE(100), MAKEINTRESOURCE(RT_DIALOG));
  ASSERT_NE(r, 0);
  HGLOBAL g = LoadResource(h, r);
  auto* p = static_cast<const uint8_t*>(LockResource(g));
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> want;
  D(want, 0x80C80000 | 0x80 | 0x40);  // POPUP|CAPTION|SYSMENU, MODALFRAME, SETFONT
  want.push_back(5);
  W(want, 10), W(want, 20), W(want, 180), W(want, 60);
  want.push_back(0);  // no menu
  want.push_back(0);  // no class
  Str(want, "About");
  W(want, 8), Str(want, "Helv");
  // LTEXT: SS_LEFT | WS_GROUP, child, visible; id -1
  W(want, 4), W(want, 6), W(want, 30), W(want, 8), W(want, 0xFFFF), D(want, 0x50020000);
  want.push_back(0x82), Str(want, "&Name:"), want.push_back(0);
  // EDITTEXT: ES_LEFT|WS_BORDER|WS_TABSTOP, | ES_AUTOHSCROLL, NOT WS_TABSTOP
  W(want, 36), W(want, 4), W(want, 100), W(want, 12), W(want, 1001), D(want, 0x50800080);
  want.push_back(0x81), Str(want, ""), want.push_back(0);
  W(want, 140), W(want, 40), W(want, 36), W(want, 14), W(want, 1), D(want, 0x50010001);
  want.push_back(0x80), Str(want, "OK"), want.push_back(0);
  W(want, 1), W(want, 2), W(want, 3), W(want, 4), W(want, 1002), D(want, 0x50010000);
  Str(want, "KTR Tabs"), Str(want, ""), want.push_back(0);
  // ICON with a numbered icon: text 0xFF + WORD
  W(want, 4), W(want, 30), W(want, 0), W(want, 0), W(want, 1003), D(want, 0x50000003);
  want.push_back(0x82), want.push_back(0xFF), W(want, 7), want.push_back(0);
  ASSERT_EQ(SizeofResource(h, r), want.size());
  EXPECT_EQ(std::vector<uint8_t>(p, p + want.size()), want);
  // Loading again gives the same block.
  EXPECT_EQ(LoadResource(h, r), g);
  EXPECT_FALSE(FreeResource(g));
  EXPECT_FALSE(FreeResource(g));

  // A page template by name, case-blind, with its menu and class.
  r = FindResource(h, "page1", MAKEINTRESOURCE(RT_DIALOG));
  ASSERT_NE(r, 0);
  p = static_cast<const uint8_t*>(LockResource(LoadResource(h, r)));
  std::vector<uint8_t> page;
  D(page, 0x80880000);
  page.push_back(0);
  W(page, 0), W(page, 0), W(page, 40), W(page, 30);
  page.push_back(0xFF), W(page, 2);
  Str(page, "OwnClass");
  Str(page, "");
  EXPECT_EQ(std::vector<uint8_t>(p, p + page.size()), page);
  EXPECT_EQ(FindResource(h, "#100", MAKEINTRESOURCE(RT_DIALOG)), FindResource(h, MAKEINTRESOURCE(100), MAKEINTRESOURCE(RT_DIALOG)));
  EXPECT_EQ(FindResource(h, "NOPAGE", MAKEINTRESOURCE(RT_DIALOG)), 0);
}

TEST_F(ResourceTest, MenuAndAccelerators_Win16Formats) {
  HINSTANCE h = Load();
  const auto* menu = RawResource(h, MAKEINTRESOURCE(2), MAKEINTRESOURCE(RT_MENU));
  ASSERT_NE(menu, nullptr);
  std::vector<uint8_t> want;
  W(want, 0), W(want, 0);
  W(want, 0x10), Str(want, "&File");
  W(want, 0), W(want, 100), Str(want, "&Open");
  W(want, 0), W(want, 0), Str(want, "");
  W(want, 0x81), W(want, 101), Str(want, "E&xit");
  W(want, 0x4080), W(want, 200), Str(want, "&Help");
  EXPECT_EQ(*menu, want);

  HACCEL acc = LoadAccelerators(h, MAKEINTRESOURCE(1002));
  ASSERT_NE(acc, 0);
  auto* a = static_cast<const uint8_t*>(LockResource(acc));
  EXPECT_EQ(std::vector<uint8_t>(a, a + 15),
            Bytes({0x01, 0x70, 0, 0xDD, 0x05, 0x00, 0x03, 0, 0x2C, 0x01, 0x91, 'A', 0, 0x2D, 0x01}));
}

TEST_F(ResourceTest, LoadString_BundlesOf16) {
  HINSTANCE h = Load();
  char buf[64];
  EXPECT_EQ(LoadString(h, 1605, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "Version %s");
  EXPECT_EQ(LoadString(h, 1606, buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "Second \"quoted\"");
  EXPECT_EQ(LoadString(h, 3, buf, 4), 3);  // cut to the buffer, terminated
  EXPECT_STREQ(buf, "Thr");
  EXPECT_EQ(LoadString(h, 1607, buf, sizeof buf), 0);  // a gap in a bundle
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LoadString(h, 9999, buf, sizeof buf), 0);
}

TEST_F(ResourceTest, Icons_LoadDrawAndExtractInDirectoryOrder) {
  HINSTANCE h = Load();
  HICON second = LoadIcon(h, "Second");
  ASSERT_NE(second, 0);
  EXPECT_EQ(LoadIcon(h, "SECOND"), second);
  HICON seven = LoadIcon(h, MAKEINTRESOURCE(7));
  ASSERT_NE(seven, 0);
  // Of 16x16 and 32x32 images the 32x32 one is taken.
  auto* info = static_cast<const gdi::CURSORICONINFO*>(GlobalLock(seven));
  EXPECT_EQ(+info->width, 32);
  GlobalUnlock(seven);
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  PatBlt(dc, 0, 0, 100, 100, WHITENESS);
  ASSERT_TRUE(DrawIcon(dc, 10, 10, second));
  const auto& s = display::TheScreen();
  EXPECT_EQ(s.pixels[12 * s.width + 12], 255);  // transparent corner
  EXPECT_EQ(s.pixels[20 * s.width + 20], 249);  // the red square
  EXPECT_TRUE(DrawIcon(dc, 780, 590, LoadIcon(0, MAKEINTRESOURCE(IDI_HAND))));  // clipped at the edge
  DeleteDC(dc);

  EXPECT_EQ(ExtractIcon(h, "C:\\WINDOWS\\RESTEST.DLL", 0xFFFF), 2);
  HICON first = ExtractIcon(h, "C:\\WINDOWS\\RESTEST.DLL", 0);
  ASSERT_GT(first, 1);
  // Directory order: "SECOND" came first in the script.
  auto* fi = static_cast<const uint8_t*>(GlobalLock(first));
  const int ms = gdi::MaskStride(32);
  EXPECT_EQ(fi[sizeof(gdi::CURSORICONINFO) + ms * 32 + 20 * 32 + 20], 249);
  GlobalUnlock(first);
  EXPECT_TRUE(DestroyIcon(first));
  EXPECT_EQ(ExtractIcon(h, "C:\\WINDOWS\\RESTEST.DLL", 2), 0);
  writeFile("C:\\NOTES.TXT", "plain text");
  EXPECT_EQ(ExtractIcon(h, "C:\\NOTES.TXT", 0xFFFF), 0);
  EXPECT_EQ(ExtractIcon(h, "C:\\NOTES.TXT", 0), 1);

  HCURSOR c = LoadCursor(h, "pointer");
  ASSERT_NE(c, 0);
  auto* ci = static_cast<const gdi::CURSORICONINFO*>(GlobalLock(c));
  EXPECT_EQ(+ci->hotSpot.x, 3);
  EXPECT_EQ(+ci->hotSpot.y, 5);
  GlobalUnlock(c);
  EXPECT_NE(LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)), 0);
  EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(1)), 0);
}

TEST_F(ResourceTest, LoadBitmap_FromTheScriptsPicture) {
  HINSTANCE h = Load();
  HBITMAP bm = LoadBitmap(h, "title_bitmap");
  ASSERT_NE(bm, 0);
  BITMAP info;
  ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<INT>(sizeof info));
  EXPECT_EQ(+info.bmWidth, 5);
  EXPECT_EQ(+info.bmHeight, 3);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  SelectObject(mem, bm);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 4, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(mem, 2, 1), RGB(255, 255, 255));
  DeleteDC(mem);
  DeleteDC(screen);
  EXPECT_EQ(LoadBitmap(h, "NONE"), 0);
}

TEST_F(ResourceTest, Version_QueryValues) {
  Load();
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSize("C:\\WINDOWS\\RESTEST.DLL", &handle);
  ASSERT_GT(size, 52u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfo("C:\\WINDOWS\\RESTEST.DLL", 0, size, block.data()));
  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &p, &len));
  EXPECT_EQ(len, 52u);
  uint32_t fixed[13];
  std::memcpy(fixed, p, 52);
  EXPECT_EQ(fixed[0], 0xFEEF04BDu);
  EXPECT_EQ(fixed[2], 0x00010002u);
  EXPECT_EQ(fixed[3], 0x00030004u);
  EXPECT_EQ(fixed[9], 2u);  // VFT_DLL
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\FileDescription", &p, &len));
  EXPECT_STREQ(static_cast<const char*>(p), "Test module");
  EXPECT_EQ(len, 12u);
  ASSERT_TRUE(VerQueryValue(block.data(), "\\stringfileinfo\\040904e4\\LegalCopyright", &p, &len));
  EXPECT_STREQ(static_cast<const char*>(p), "Nobody");
  ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &p, &len));
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0x09);
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\Missing", &p, &len));
  // A copy cut short is walked only as far as it goes.
  std::vector<uint8_t> small(60);
  ASSERT_TRUE(GetFileVersionInfo("C:\\WINDOWS\\RESTEST.DLL", 0, 60, small.data()));
  EXPECT_FALSE(VerQueryValue(small.data(), "\\StringFileInfo\\040904E4\\FileDescription", &p, &len));
  EXPECT_EQ(GetFileVersionInfoSize("C:\\NOFILE.DLL", &handle), 0u);
}

// A version resource whose root claims more than the resource holds (or that
// is too short for its two sizes) is walked only inside the copy made of it.
TEST_F(ResourceTest, Version_RootClaimingMoreThanTheResource) {
  HINSTANCE h = Load();
  auto& list = const_cast<std::vector<Resource>&>(*ResourcesOf(kTestRes));
  Resource* version = nullptr;
  for (Resource& r : list)
    if (r.type.isId && r.type.id == RT_VERSION) version = &r;
  ASSERT_NE(version, nullptr);
  const std::vector<uint8_t> kept = version->data;
  DWORD handle = 0;
  version->data = {0x3D, 0x01, 0x02};
  EXPECT_EQ(GetFileVersionInfoSize("C:\\WINDOWS\\RESTEST.DLL", &handle), 0u) << "no version block";
  // Root of 64 bytes, one child "AB" of 12: only 16 bytes are there.
  version->data = {64, 0, 0, 0, 'R', 0, 0, 0, 12, 0, 0, 0, 'A', 'B', 0, 0};
  const DWORD size = GetFileVersionInfoSize("C:\\WINDOWS\\RESTEST.DLL", &handle);
  ASSERT_EQ(size, 16u);
  auto block = std::make_unique<uint8_t[]>(size);
  ASSERT_TRUE(GetFileVersionInfo("C:\\WINDOWS\\RESTEST.DLL", handle, size, block.get()));
  EXPECT_EQ(block[0], 16) << "the copy's root says how much there is";
  void* p = nullptr;
  UINT len = 0;
  EXPECT_FALSE(VerQueryValue(block.get(), "\\AB\\C", &p, &len));
  version->data = kept;
  FreeLibrary(h);
}

// A key that runs to the end of the block is read no further than the block.
TEST(VerQueryValue, KeyRunningPastTheBlockMatchesNothing) {
  // Root of 24 bytes ("R"), one child of 16 whose key fills it without a NUL;
  // an exact allocation, so that a byte read past it is caught.
  const uint8_t bytes[24] = {24, 0, 0, 0, 'R', 0, 0, 0, 16, 0, 0, 0,
                             'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
  auto block = std::make_unique<uint8_t[]>(sizeof bytes);
  std::memcpy(block.get(), bytes, sizeof bytes);
  void* p = nullptr;
  UINT len = 0;
  EXPECT_FALSE(VerQueryValue(block.get(), "\\ABCDEFGHIJKL", &p, &len));
  EXPECT_FALSE(VerQueryValue(block.get(), "\\ABCDEFGHIJKLM\\X", &p, &len));
  // A root too small for its own two sizes.
  auto tiny = std::make_unique<uint8_t[]>(2);
  tiny[0] = 2, tiny[1] = 0;
  EXPECT_FALSE(VerQueryValue(tiny.get(), "\\", &p, &len));
}

// Expressions are 32-bit integers that wrap: negating 0x80000000 gives it back.
TEST(ResourceCompiler, Expressions_WrapIn32Bits) {
  const Compiled c = Compile(
      "1 DIALOG 0,0,10,10\nSTYLE -WS_POPUP | -0x80000000\nBEGIN\nEND\n"
      "2 RCDATA\nBEGIN\n -1, -0x80000000, ~0, -(-5)\nEND\n");
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.resources.size(), 2u);
  const auto& dlg = c.resources[0].data;
  ASSERT_GE(dlg.size(), 4u);
  EXPECT_EQ(dlg[0] | dlg[1] << 8 | dlg[2] << 16 | uint32_t(dlg[3]) << 24, 0x80000000u);
  EXPECT_EQ(c.resources[1].data, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 5, 0}));
}

// A header shared with the module's code gives the ids.
TEST(ResourceCompiler, Include_TakesTheHeadersDefines) {
  const std::vector<ResourceFile> files = {
      {"ids.h", [] {
         const std::string h = "// ids\n#define IDS_TITLE 42\n#define IDS_NEXT IDS_TITLE\n#include \"more.h\"\n";
         return std::vector<uint8_t>(h.begin(), h.end());
       }},
      {"more.h", [] {
         const std::string h = "#define IDS_MORE 7\n";
         return std::vector<uint8_t>(h.begin(), h.end());
       }},
  };
  const Compiled c = Compile("#include <windows.h>\n#include \"IDS.H\"\nSTRINGTABLE\nBEGIN\n IDS_NEXT, \"t\"\n IDS_MORE, \"m\"\nEND\n", files);
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.resources.size(), 2u);  // bundles 1 (id 7) and 3 (id 42)
  EXPECT_EQ(c.resources[0].name.id, 1);
  EXPECT_EQ(c.resources[1].name.id, 3);
  EXPECT_EQ(Compile("#include \"gone.h\"\n", files).error, "line 1: no file GONE.H for this module");
}

TEST(ResourceCompiler, Compile_ErrorsNameTheLine) {
  struct Row {
    const char* rc;
    const char* error;
  } rows[] = {
      {"1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT \"a\" 5, 1, 1, 1, 1\nEND\n", "line 3: ',' expected"},
      {"1 WIDGET\n", "line 1: unknown resource type WIDGET"},
      {"STRINGTABLE\nBEGIN\n 1, \"a\"\n 1, \"b\"\nEND\n", "line 4: string 1 defined twice"},
      {"1 ICON \"missing.ico\"\n", "line 1: no file MISSING.ICO for this module"},
      {"1 MENU\nBEGIN\n MENUITEM \"x\", 1\n", "line 4: END expected"},
      {"1 DIALOG 0,0,1,1\nSTYLE WS_BOGUS\nBEGIN\nEND\n", "line 2: unknown name WS_BOGUS"},
      {"STRINGTABLE BEGIN 1 \"open\nEND\n", "line 1: string not closed"},
  };
  for (const Row& r : rows) {
    const Compiled c = Compile(r.rc);
    EXPECT_FALSE(c.ok) << r.rc;
    EXPECT_EQ(c.error, r.error) << r.rc;
    EXPECT_TRUE(c.resources.empty());
  }
}

}  // namespace
}  // namespace pcv::resource
