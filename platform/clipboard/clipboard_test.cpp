#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

HGLOBAL Text(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(std::strlen(s) + 1));
  std::strcpy(static_cast<char*>(GlobalLock(h)), s);
  GlobalUnlock(h);
  return h;
}

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROYCLIPBOARD) Log().push_back("DESTROYCLIPBOARD");
  if (m == WM_RENDERFORMAT) {
    Log().push_back("RENDERFORMAT " + std::to_string(w));
    SetClipboardData(static_cast<UINT>(w), Text("late"));
  }
  return DefWindowProc(h, m, w, l);
}

HWND Window(const char* title) {
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "ClipOwner";
  RegisterClass(&wc);
  return CreateWindow("ClipOwner", title, WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

class ClipboardTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    Log().clear();
  }
};

TEST_F(ClipboardTest, SetAndGet_TextBetweenTasksAndFormatsInOrder) {
  std::string got;
  UINT custom = 0;
  spawn("Writer", [&] {
    HWND w = Window("writer");
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_FALSE(OpenClipboard(w));  // already open
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), w);
    custom = RegisterClipboardFormat("Vosta Rows");
    EXPECT_GE(custom, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("VOSTA ROWS"), custom);
    char name[32];
    EXPECT_EQ(GetClipboardFormatName(custom, name, sizeof name), 10);
    EXPECT_STREQ(name, "Vosta Rows");
    EXPECT_NE(SetClipboardData(CF_TEXT, Text("hello")), 0);
    EXPECT_NE(SetClipboardData(custom, Text("rows")), 0);
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_NE(SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(dc, 4, 4)), 0);
    DeleteDC(dc);
    EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), custom);
    EXPECT_EQ(EnumClipboardFormats(custom), CF_BITMAP);
    EXPECT_EQ(EnumClipboardFormats(CF_BITMAP), 0u);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    // Keep the owner alive while the reader looks.
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  });
  spawn("Reader", [&] {
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0);  // not open
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(CountClipboardFormats(), 3);
    ASSERT_TRUE(OpenClipboard(0));
    HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, 0);
    got = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
    HANDLE bm = GetClipboardData(CF_BITMAP);
    EXPECT_TRUE(EmptyClipboard());  // frees the data and tells the old owner
    BITMAP info{};
    EXPECT_EQ(GetObject(bm, sizeof info, &info), 0);
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
    PostAppMessage(GetWindowTask(FindWindow("ClipOwner", "writer")), WM_QUIT, 0, 0);
  });
  run();
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(Log(), std::vector<std::string>{"DESTROYCLIPBOARD"});
}

TEST_F(ClipboardTest, DelayedRendering_OwnerRendersOnRequest) {
  std::string got;
  spawn("T", [&] {
    HWND w = Window("owner");
    OpenClipboard(w);
    EmptyClipboard();
    EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0);  // promised
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    OpenClipboard(0);
    HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, 0);
    got = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
    CloseClipboard();
  });
  run();
  EXPECT_EQ(got, "late");
  EXPECT_EQ(Log(), std::vector<std::string>{"RENDERFORMAT 1"});
}

TEST_F(ClipboardTest, OpenClipboard_TaskEndingOpenReleasesIt) {
  spawn("A", [&] { EXPECT_TRUE(OpenClipboard(0)); });
  run();
  spawn("B", [&] {
    EXPECT_TRUE(OpenClipboard(0));
    EXPECT_FALSE(SetClipboardData(0, Text("no format")));
    CloseClipboard();
  });
  run();
}

}  // namespace
