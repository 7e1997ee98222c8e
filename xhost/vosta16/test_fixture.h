// A PC with VOSTA16.DLL on its disk; a task that loaded it runs the test.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16::testing {

class Vosta16Test : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(Vosta16Module(), "C:\\WINDOWS");
  }
  // Runs `body` in a task named as the server, with the library loaded.
  template <class F>
  void InTask(F body) {
    spawn("XKTR", [body] {
      ASSERT_GE(LoadLibrary("VOSTA16.DLL"), 32u);
      body();
    });
    run();
  }
};

}  // namespace pcv::vosta16::testing
