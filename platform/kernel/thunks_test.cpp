#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/kernel/thunks.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

void First() {}
void Second() {}

using ThunkTest = PcFixture;

TEST_F(ThunkTest, ThunkOf_StableDistinctAndReversible) {
  DWORD a = pcv::ThunkOf(&First);
  DWORD b = pcv::ThunkOf(&Second);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(pcv::ThunkOf(&First), a);
  EXPECT_EQ(pcv::ProcOfThunk(a), &First);
  EXPECT_EQ(pcv::ProcOfThunk(b), &Second);
  EXPECT_TRUE(pcv::IsThunk(a));
  EXPECT_EQ(pcv::ThunkOf(nullptr), 0u);
  // Inside the segment but not at a thunk, or past the last one: nothing.
  EXPECT_EQ(pcv::ProcOfThunk(a + 1), nullptr);
  EXPECT_EQ(pcv::ProcOfThunk(MAKELP(SELECTOROF(a), 0x100)), nullptr);
  EXPECT_EQ(pcv::ProcOfThunk(0), nullptr);
  EXPECT_FALSE(pcv::IsThunk(0x00100000));
  // The address resolves, to bytes that stop anything jumping there.
  auto* code = static_cast<const uint8_t*>(HostPtrOf(a, 4));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code[0], 0xCC);
}

}  // namespace
