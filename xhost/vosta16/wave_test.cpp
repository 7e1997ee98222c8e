#include "xhost/vosta16/wave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "xhost/vosta16/state.h"
#include "xhost/vosta16/test_fixture.h"

namespace pcv::vosta16 {
namespace {

class Vosta16WaveTest : public testing::Vosta16Test {
 protected:
  void configure(PcConfig& config) override {
    config.settings["wave.folder"] = (root_ / "waves").string();
    config.settings["wave.outputs"] = "3";
    config.settings["wave.unreadable"] = "1";
    config.settings["wave.inputs"] = "1";
  }
  std::string wav(int n) const { return (root_ / "waves" / ("OUT" + std::to_string(n) + ".WAV")).string(); }
};

// What a host command prints.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// A value from `sox FILE -n remix CH stats`, e.g. "DC offset".
double Stat(const std::string& file, int channel, const std::string& name) {
  const std::string text = Output("sox " + file + " -n remix " + std::to_string(channel) + " stats");
  const size_t at = text.find(name);
  if (at == std::string::npos) return NAN;
  return std::atof(text.c_str() + at + name.size());
}

WAVEFORMAT Format(WORD channels, DWORD rate, WORD bytesPerSample) {
  const WORD align = static_cast<WORD>(channels * bytesPerSample);
  return WAVEFORMAT{WAVE_FORMAT_PCM, channels, rate, rate * align, align};
}

TEST(Vosta16WaveConvert, ChannelMasksIntoEachDeviceFormat) {
  struct Case {
    const char* what;
    BYTE conversion;
    DWORD mask;
    int centre, left, right, pairLeft, pairRight;
    std::vector<int> out;
  } cases[] = {
      {"left only, 8-bit stereo: silent right", kWave8Bit | kWaveStereo, 2, 0, 0x90, 0, 0, 0, {0x90, 0x80}},
      {"left only, 16-bit stereo: silent right", kWave16Bit | kWaveStereo, 2, 0, 1000, 0, 0, 0, {1000, 0}},
      {"centre to both sides", kWave16Bit | kWaveStereo, 1, -5, 0, 0, 0, 0, {-5, -5}},
      {"pairs copied", kWave8Bit | kWaveStereo, 8, 0, 0, 0, 1, 2, {1, 2}},
      {"all four, stereo", kWave8Bit | kWaveStereo, 15, 10, 20, 30, 40, 50, {23, 30}},
      {"three planar, mono", kWave8Bit | kWaveMono, 7, 31, 10, 20, 0, 0, {20}},
      {"centre, mono", kWave8Bit | kWaveMono, 1, 7, 0, 0, 0, 0, {7}},
      {"two planar round down", kWave16Bit | kWaveMono, 3, -3, 0, 0, 0, 0, {-2}},
      {"pair's left, mono", kWave8Bit | kWaveMono, 8, 0, 0, 0, 5, 9, {5}},
      {"centre and pair: stereo left", kWave8Bit | kWaveMono, 9, 10, 0, 0, 20, 99, {15}},
      {"left and pair: both sides", kWave8Bit | kWaveMono, 10, 0, 10, 0, 20, 30, {22}},
  };
  for (const Case& c : cases) {
    const bool wide = c.conversion & kWave16Bit;
    auto one = [wide](std::vector<int> v) {
      std::vector<BYTE> b;
      for (int x : v) {
        if (wide) {
          const int16_t s = static_cast<int16_t>(x);
          b.push_back(static_cast<BYTE>(s)), b.push_back(static_cast<BYTE>(s >> 8));
        } else {
          b.push_back(static_cast<BYTE>(x));
        }
      }
      return b;
    };
    const auto centre = one({c.centre}), left = one({c.left}), right = one({c.right}),
               pairs = one({c.pairLeft, c.pairRight});
    std::vector<BYTE> out(8, 0xEE);
    win16WaveConvert(c.conversion, 1, c.mask, left.data(), right.data(), centre.data(), pairs.data(), out.data());
    const auto want = one(c.out);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + static_cast<long>(want.size())), want) << c.what;
    EXPECT_EQ(out[want.size()], 0xEE) << c.what << ": one frame only";
  }
}

TEST_F(Vosta16WaveTest, Open_AsksWithTheSampleWidthOfTheBlock) {
  InTask([] {
    const WAVEFORMAT mono8 = Format(1, 22050, 1), stereo16 = Format(2, 44100, 2);
    WAVEFORMAT three = Format(1, 22050, 1);
    three.nChannels = 3;
    EXPECT_EQ(WIN16WAVEOPENDEVICE(1, 0, &mono8, 0), 0u);
    EXPECT_EQ(WIN16WAVEOPENDEVICE(1, 0, &stereo16, 0), 0u);
    EXPECT_NE(WIN16WAVEOPENDEVICE(1, 0, &three, 0), 0u);
    EXPECT_EQ(WIN16WAVEOPENDEVICE(0, 0, &mono8, 1024), 0u) << "no output flag";
    EXPECT_EQ(State().waveHead, 0u);
  });
}

// Nine writes with no buffer done: the ninth gets the first buffer's flags;
// once they have played the ring is free again.
TEST_F(Vosta16WaveTest, Ring_FullAfterEightAndFreeOnceTheyPlayed) {
  InTask([] {
    const WAVEFORMAT f = Format(1, 22050, 1);
    const DWORD h = WIN16WAVEOPENDEVICE(1, 0, &f, 1024);
    ASSERT_NE(h, 0u);
    const auto* rec = static_cast<const WaveDevice*>(HostPtrOf(State().waveHead, sizeof(WaveDevice)));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->handle, LOWORD(h));
    EXPECT_EQ(rec->conversion, kWave8Bit | kWaveMono);
    std::vector<BYTE> samples(1024, 0x80);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(WIN16WAVEWRITEDEVICE(h, 1024, 1, nullptr, nullptr, samples.data(), nullptr), 0u) << i;
    }
    EXPECT_EQ(WIN16WAVEPOLLDEVICE(h), 0);
    const FARPTR busy = WIN16WAVEWRITEDEVICE(h, 1024, 1, nullptr, nullptr, samples.data(), nullptr);
    EXPECT_EQ(busy, rec->first + 16);
    EXPECT_EQ(WIN16WAVEWRITEDEVICE(h, 0, 1, nullptr, nullptr, samples.data(), nullptr), busy);
    while (!WIN16WAVEPOLLDEVICE(h)) Yield();
    EXPECT_EQ(WIN16WAVEWRITEDEVICE(h, 0, 1, nullptr, nullptr, samples.data(), nullptr), 0u) << "nothing to play";
    WIN16WAVECLOSEDEVICE(h, 1);
    EXPECT_EQ(State().waveHead, 0u);
  });
}

// Short writes play only their frames, long ones are cut to the buffer, and
// the channel with no input is silent: checked in the files with sox.
TEST_F(Vosta16WaveTest, Files_PlayWhatWasWrittenWithSilentEmptyChannel) {
  InTask([] {
    struct Case {
      WORD bytesPerSample;
      DWORD size;  // bytes per buffer: 2205 stereo frames
    } cases[] = {{1, 2205 * 2}, {2, 2205 * 4}};
    for (const Case& c : cases) {
      const WAVEFORMAT f = Format(2, 22050, c.bytesPerSample);
      const DWORD h = WIN16WAVEOPENDEVICE(1, 0, &f, c.size);
      ASSERT_NE(h, 0u);
      std::vector<BYTE> left(5000 * 2);
      for (int i = 0; i < 5000; ++i) {
        const double v = std::sin(i * 2 * M_PI * 441 / 22050);
        if (c.bytesPerSample == 1) {
          left[static_cast<size_t>(i)] = static_cast<BYTE>(128 + std::lround(100 * v));
        } else {
          const int16_t s = static_cast<int16_t>(std::lround(20000 * v));
          std::memcpy(&left[2 * static_cast<size_t>(i)], &s, 2);
        }
      }
      for (DWORD frames : {1000u, 5000u, 1000u}) {
        while (!WIN16WAVEPOLLDEVICE(h)) Yield();
        EXPECT_EQ(WIN16WAVEWRITEDEVICE(h, frames, kWaveMask_Left, left.data(), nullptr, nullptr, nullptr), 0u);
      }
      WIN16WAVECLOSEDEVICE(h, 1);
    }
  });
  for (int n : {1, 2}) {
    const std::string file = wav(n);
    EXPECT_EQ(Output("soxi -c " + file), "2\n") << file;
    EXPECT_EQ(Output("soxi -r " + file), "22050\n") << file;
    EXPECT_EQ(Output("soxi -b " + file), n == 1 ? "8\n" : "16\n") << file;
    EXPECT_EQ(Output("soxi -s " + file), std::to_string(1000 + 2205 + 1000) + "\n") << file;
    EXPECT_NEAR(Stat(file, 2, "DC offset"), 0.0, 1e-6) << file << ": the empty channel is silent";
    const double peak = Stat(file, 2, "Pk lev dB");
    EXPECT_TRUE(std::isinf(peak) && peak < 0) << file << ": peak " << peak;
    EXPECT_GT(Stat(file, 1, "RMS lev dB"), -20.0) << file << ": the written channel plays";
  }
}

TEST_F(Vosta16WaveTest, Close_WithoutWaitStopsAtOnce_WithWaitPlaysAll) {
  InTask([] {
    const WAVEFORMAT f = Format(1, 11025, 1);
    std::vector<BYTE> samples(512, 0x90);
    for (WORD wait : {0, 1}) {
      const DWORD h = WIN16WAVEOPENDEVICE(1, 0, &f, 512);
      for (int i = 0; i < 4; ++i) WIN16WAVEWRITEDEVICE(h, 512, 1, nullptr, nullptr, samples.data(), nullptr);
      const DWORD start = GetTickCount();
      WIN16WAVECLOSEDEVICE(h, wait);
      if (wait) EXPECT_GE(GetTickCount() - start, 4 * 512 * 1000 / 11025) << "played in the PC's time";
    }
  });
  EXPECT_EQ(Output("soxi -s " + wav(1)), "0\n");
  EXPECT_EQ(Output("soxi -s " + wav(2)), "2048\n");
}

// On a real clock the buffers play in real time.
class Vosta16WaveRealTimeTest : public Vosta16WaveTest {
 protected:
  void configure(PcConfig& config) override {
    Vosta16WaveTest::configure(config);
    config.virtualTime = false;
  }
};

TEST_F(Vosta16WaveRealTimeTest, Close_WaitsForThePlayingTime) {
  InTask([] {
    const WAVEFORMAT f = Format(1, 8000, 1);
    std::vector<BYTE> samples(400, 0x80);
    const DWORD h = WIN16WAVEOPENDEVICE(1, 0, &f, 400);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) WIN16WAVEWRITEDEVICE(h, 400, 1, nullptr, nullptr, samples.data(), nullptr);
    WIN16WAVECLOSEDEVICE(h, 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 195) << "1,600 frames at 8 kHz take 200 ms";
  });
}

// A buffer the device refuses is reported, not taken as queued.
TEST_F(Vosta16WaveTest, Write_RefusedByTheDeviceIsAFailure) {
  InTask([] {
    const WAVEFORMAT f = Format(1, 11025, 1);
    const DWORD h = WIN16WAVEOPENDEVICE(1, 0, &f, 512);
    std::vector<BYTE> samples(512, 0x90);
    ASSERT_EQ(waveOutClose(LOWORD(h)), MMSYSERR_NOERROR);  // the device goes behind the library's back
    EXPECT_EQ(WIN16WAVEWRITEDEVICE(h, 512, 1, nullptr, nullptr, samples.data(), nullptr), kWaveWriteFailed);
    EXPECT_EQ(WIN16WAVEPOLLDEVICE(h), 1) << "the buffer is still free";
  });
}

// Three output devices, the second unreadable, and one input device.
TEST_F(Vosta16WaveTest, Capabilities_SkipAnUnreadableDevice) {
  InTask([] {
    WaveCaps caps[8]{};
    EXPECT_EQ(WIN16WAVEQUERYCAPABILITIES(caps, 2), 2);
    EXPECT_EQ(caps[0].device, 0);
    EXPECT_EQ(caps[1].device, 2);
    EXPECT_EQ(caps[1].output, 1);
    EXPECT_EQ(WIN16WAVEQUERYCAPABILITIES(caps, 8), 4) << "outputs plus inputs";
    EXPECT_EQ(caps[2].output, 0);
    EXPECT_EQ(caps[2].device, 0);
    EXPECT_EQ(caps[2].support, 0u);
    EXPECT_EQ(WIN16WAVEQUERYCAPABILITIES(nullptr, 0), 4);
  });
}

}  // namespace
}  // namespace pcv::vosta16
