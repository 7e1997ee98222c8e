#include "xhost/vosta16/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/display/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "xhost/vosta16/test_fixture.h"

namespace pcv::vosta16 {
namespace {

using Vosta16PaletteTest = testing::Vosta16Test;

TEST_F(Vosta16PaletteTest, Style_PaletteDeviceWithSetPaletteWritesEntries) {
  InTask([] {
    EXPECT_EQ(WIN16PALSTYLE(), kStyleUnknown) << "unknown until identified";
    EXPECT_EQ(WIN16IDENTIFYDRIVERSTYLE("vga"), 1);
    EXPECT_EQ(WIN16PALSTYLE(), kStyleSetPalette);
    EXPECT_EQ(WIN16ISPALDEVICE(), 1);
    WIN16WRITEPALETTEENTRY(100, 0x12, 0x34, 0x56);
    BYTE quad[4] = {};
    display::GetPalette(100, 1, quad);
    EXPECT_EQ(quad[0], 0x12);
    EXPECT_EQ(quad[1], 0x34);
    EXPECT_EQ(quad[2], 0x56);
  });
}

TEST_F(Vosta16PaletteTest, PhysicalPalette_CopiesOnlyEntriesThatExist) {
  InTask([] {
    const HDC hdc = GetDC(0);
    struct Row {
      WORD first, count;
      int copiedFrom, copiedTo;  // out[] indices written, -1 none
    } rows[] = {
        {250, 10, 250, 255},
        {0, 2, 0, 1},
        {256, 4, -1, -1},
        {300, 65535, -1, -1},
    };
    for (const Row& r : rows) {
      std::vector<BYTE> out(4 * 320, 0xEE);
      WIN16GETPHYSICALPALETTE(hdc, r.first, r.count, out.data());
      for (int i = 0; i < 320; ++i) {
        const bool written = r.copiedFrom >= 0 && i >= r.copiedFrom && i <= r.copiedTo;
        BYTE hw[4] = {};
        if (i < 256) display::GetPalette(static_cast<WORD>(i), 1, hw);
        if (written) {
          EXPECT_EQ(out[4 * i], hw[0]) << r.first << " entry " << i;
        } else {
          EXPECT_EQ(out[4 * i + 3], 0xEE) << r.first << " entry " << i << " was written";
        }
      }
    }
    ReleaseDC(0, hdc);
  });
}

TEST_F(Vosta16PaletteTest, Realize_TellsTheServerWhichTask) {
  static std::vector<std::array<WORD, 3>> seen;  // wParam, record message, record wParam
  seen.clear();
  InTask([] {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER + 3) {
        const auto* cwp = static_cast<const CWPSTRUCT*>(HostPtrOf(static_cast<FARPTR>(l), sizeof(CWPSTRUCT)));
        if (cwp) seen.push_back({w, cwp->message, cwp->wParam});
      }
      return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "V16PALSRV";
    RegisterClass(&wc);
    HWND server = CreateWindow("V16PALSRV", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    WIN16SETCALLWNDPROCHOOK(server, WM_USER + 3);
    std::vector<BYTE> lp(4 + 4 * 2);
    auto* log = reinterpret_cast<LOGPALETTE*>(lp.data());
    log->palVersion = 0x300;
    log->palNumEntries = 2;
    const HPALETTE pal = CreatePalette(log);
    const HDC hdc = GetDC(0);
    SelectPalette(hdc, pal, FALSE);
    RealizePalette(hdc);
    ReleaseDC(0, hdc);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0][0], 0);
    EXPECT_EQ(seen[0][1], 1125);
    EXPECT_EQ(seen[0][2], GetCurrentTask());
    WIN16SETCALLWNDPROCHOOK(0, 0);
    DestroyWindow(server);
    DeleteObject(pal);
  });
}

}  // namespace
}  // namespace pcv::vosta16
