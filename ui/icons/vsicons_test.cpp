#include "ui/icons/vsicons.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace pcv::vsicons {
namespace {

using namespace win16;

class VsiconsTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(VsiconsModule(), "C:\\PCVOSTA");
  }
};

TEST_F(VsiconsTest, IconsInOrderAndTheTitleBitmap) {
  spawn("t", [] {
    EXPECT_EQ(ExtractIcon(0, "C:\\PCVOSTA\\VSICONS.DLL", 0xFFFF), kIconCount);
    EXPECT_NE(ExtractIcon(0, "C:\\PCVOSTA\\VSICONS.DLL", 38), 0) << "index 38 is XDM_ICON";
    EXPECT_EQ(ExtractIcon(0, "C:\\PCVOSTA\\VSICONS.DLL", 39), 0);
    HINSTANCE inst = LoadLibrary("C:\\PCVOSTA\\VSICONS.DLL");
    ASSERT_GE(inst, 32);
    for (const char* name : kIconNames) EXPECT_NE(LoadIcon(inst, name), 0) << name;
    WNDCLASS wc{};
    EXPECT_TRUE(GetClassInfo(inst, "VsIconWClass", &wc)) << "registered by LibMain";
    HBITMAP title = LoadBitmap(inst, "TITLE_BITMAP");
    ASSERT_NE(title, 0);
    BITMAP bm{};
    ASSERT_TRUE(GetObject(title, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, kTitleWidth);
    EXPECT_EQ(bm.bmHeight, kTitleHeight);
    DeleteObject(title);
    FreeLibrary(inst);
  });
  run();
}

}  // namespace
}  // namespace pcv::vsicons
