// Golden pictures: the screen's top-left corner compared pixel for pixel
// with a reviewed PNG in the testdata/ folder next to the test.
// PCV_UPDATE_GOLDEN=1 writes the pictures anew (look at them before
// committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/screenshot.h"

namespace pcv::testing {

// `testFile` is the test's __FILE__ (the build names sources by their full
// path).
// The screen's pixels in `area` (a window's rectangle, say).
inline void ExpectGolden(const char* testFile, const std::string& name, const display::RECT16& area) {
  const display::Picture got = display::CaptureScreen(area);
  // The build names sources relative to the build folder ("../ui/x.cpp");
  // tests run in their own folders, so such a name is taken from the source
  // folder instead.
  std::filesystem::path source(testFile);
#ifdef PCV_SOURCE_ROOT
  if (source.is_relative()) {
    if (const char* top = PCV_SOURCE_ROOT) {
      std::filesystem::path rest;
      bool leading = true;
      for (const auto& part : source) {
        if (leading && (part == ".." || part == ".")) continue;
        leading = false;
        rest /= part;
      }
      source = std::filesystem::path(top) / rest;
    }
  }
#endif
  const std::string path = (source.parent_path() / "testdata" / (name + ".png")).string();
  if (std::getenv("PCV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(display::WritePng(path, got));
  }
  auto want = display::ReadPng(path);
  ASSERT_TRUE(want.has_value()) << "no golden picture " << path;
  if (!(*want == got)) {
    const std::string bad = ::testing::TempDir() + name + ".got.png";
    display::WritePng(bad, got);
    ADD_FAILURE() << name << " differs from " << path << "; this run's picture: " << bad;
  }
}

inline void ExpectGolden(const char* testFile, const std::string& name, int w, int h) {
  ExpectGolden(testFile, name, display::RECT16{0, 0, static_cast<win16::INT>(w), static_cast<win16::INT>(h)});
}

}  // namespace pcv::testing
