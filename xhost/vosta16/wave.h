// VOSTA16's wave audio: a device with a ring of buffers that the server's
// sample channels are converted into as they are written.
#pragma once

#include <cstddef>

#include "platform/mmsystem/mmsystem.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

#pragma pack(push, 1)
struct WaveDevice {
  FARPTR newer;
  FARPTR older;
  WORD handle;
  BYTE output;
  BYTE blockAlign;
  BYTE conversion;  // kWave8Bit or kWave16Bit, plus kWaveMono or kWaveStereo
  BYTE zero;
  FARPTR first;
  FARPTR current;   // the next buffer to fill
};
// One buffer of the ring: its header, the next buffer, then the samples.
struct WaveBuffer {
  WAVEHDR header;
  FARPTR next;
};
struct WaveCaps {
  WORD output;  // 1 output device, 0 input device
  WORD device;
  DWORD formats;
  WORD channels;
  WORD zero;
  DWORD support;
};
#pragma pack(pop)
static_assert(sizeof(WaveDevice) == 22 && offsetof(WaveDevice, current) == 18);
static_assert(sizeof(WaveBuffer) == 36 && sizeof(WaveCaps) == 16);

constexpr BYTE kWave8Bit = 1, kWave16Bit = 2, kWaveMono = 4, kWaveStereo = 8;
constexpr DWORD kWaveMask_Centre = 1, kWaveMask_Left = 2, kWaveMask_Right = 4, kWaveMask_Pairs = 8;
constexpr int kWaveRing = 8;
// WIN16WAVEWRITEDEVICE's answer when the device refused the buffer.
constexpr FARPTR kWaveWriteFailed = 0xFFFFFFFF;

DWORD WIN16WAVEOPENDEVICE(WORD output, WORD device, const WAVEFORMAT* format, DWORD size);
FARPTR WIN16WAVEWRITEDEVICE(DWORD handle, DWORD count, DWORD mask, const void* left, const void* right,
                            const void* centre, const void* stereo);
WORD WIN16WAVEPOLLDEVICE(DWORD handle);
void WIN16WAVECLOSEDEVICE(DWORD handle, WORD wait);
WORD WIN16WAVEQUERYCAPABILITIES(WaveCaps* caps, WORD entries);

// Converts `count` frames of the channels in `mask` into `out`, in the
// device format `conversion` names.
void win16WaveConvert(BYTE conversion, DWORD count, DWORD mask, const void* left, const void* right,
                      const void* centre, const void* stereo, BYTE* out);

}  // namespace pcv::vosta16
