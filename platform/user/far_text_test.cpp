// Window texts given as far pointers are read within their selector's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"

namespace {

using namespace win16;
using pcv::user::testing::RegisterTraceClass;

using FarTextTest = pcv::user::testing::UserTest;

TEST_F(FarTextTest, SetText_WithoutNulBeforeTheLimitReadsAsNone) {
  spawn("T", [&] {
    RegisterTraceClass();
    HWND w = CreateWindow("TRACE", "old", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_TRUE(IsWindow(w));
    // 40h bytes of 'a' then "XYZ", seen through a selector that ends with
    // the 'a's: a reader past the limit would take "aaa...XYZ".
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 0x80);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    std::memset(bytes, 'a', 0x40);
    std::memcpy(bytes + 0x40, "XYZ", 4);
    const UINT text = AllocSelector(block);
    SetSelectorLimit(text, 0x3F);
    struct Row {
      const char* what;
      FARPTR p;
      std::string want;
    };
    const Row rows[] = {
        {"no NUL within the block", MAKELP(text, 0), ""},
        {"terminated within the limit", MAKELP(block, 0x40), "XYZ"},
        {"a selector nobody has", MAKELP(0x1234 | 7, 0), ""},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      SendMessage(w, WM_SETTEXT, 0, static_cast<LPARAM>(r.p));
      char got[128] = "stale";
      GetWindowText(w, got, sizeof got);
      EXPECT_EQ(std::string(got), r.want);
    }
  });
  run();
}

}  // namespace
