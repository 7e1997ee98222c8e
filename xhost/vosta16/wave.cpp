#include "xhost/vosta16/wave.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

template <class T>
T* At(FARPTR p) {
  return p ? static_cast<T*>(HostPtrOf(p, sizeof(T))) : nullptr;
}

WaveDevice* FindDevice(DWORD handle) {
  const WORD h = LOWORD(handle);
  for (WaveDevice* d = At<WaveDevice>(State().waveHead); d; d = At<WaveDevice>(d->older)) {
    if (d->handle == h) return d;
  }
  return nullptr;
}

// Frees a locked block through a far pointer to its start.
void FreeBlock(FARPTR p) {
  const HGLOBAL h = LOWORD(GlobalHandle(SELECTOROF(p)));
  GlobalUnlock(h);
  GlobalFree(h);
}

// Floor of a / n, also for negative sums.
int Floor(int a, int n) {
  return a >= 0 ? a / n : -((-a + n - 1) / n);
}

// One frame's samples of the present inputs, as ints.
struct Frame {
  int centre = 0, left = 0, right = 0, pairLeft = 0, pairRight = 0;
};

int Average(std::initializer_list<std::pair<bool, int>> inputs, int silence) {
  int sum = 0, n = 0;
  for (auto [present, v] : inputs) {
    if (present) sum += v, ++n;
  }
  return n ? Floor(sum, n) : silence;
}

}  // namespace

void win16WaveConvert(BYTE conversion, DWORD count, DWORD mask, const void* left, const void* right,
                      const void* centre, const void* stereo, BYTE* out) {
  const bool wide = conversion & kWave16Bit;
  const bool toStereo = conversion & kWaveStereo;
  // Silence of the sample width: 8-bit samples are unsigned about 0x80.
  const int silence = wide ? 0 : 0x80;
  const bool c = (mask & kWaveMask_Centre) && centre, l = (mask & kWaveMask_Left) && left,
             r = (mask & kWaveMask_Right) && right, p = (mask & kWaveMask_Pairs) && stereo;
  auto sample = [wide](const void* base, DWORD i) -> int {
    if (wide) {
      int16_t v;
      std::memcpy(&v, static_cast<const BYTE*>(base) + 2 * i, 2);
      return v;
    }
    return static_cast<const BYTE*>(base)[i];
  };
  auto put = [wide, &out](int v) {
    if (wide) {
      const int16_t s = static_cast<int16_t>(v);
      std::memcpy(out, &s, 2);
      out += 2;
    } else {
      *out++ = static_cast<BYTE>(v);
    }
  };
  for (DWORD i = 0; i < count; ++i) {
    Frame f;
    if (c) f.centre = sample(centre, i);
    if (l) f.left = sample(left, i);
    if (r) f.right = sample(right, i);
    if (p) f.pairLeft = sample(stereo, 2 * i), f.pairRight = sample(stereo, 2 * i + 1);
    const int outLeft = Average({{l, f.left}, {c, f.centre}, {p, f.pairLeft}}, silence);
    const int outRight = Average({{r, f.right}, {c, f.centre}, {p, f.pairRight}}, silence);
    if (toStereo) {
      put(outLeft);
      put(outRight);
    } else if (!p) {
      put(Average({{c, f.centre}, {l, f.left}, {r, f.right}}, silence));
    } else if (mask == kWaveMask_Pairs) {
      put(f.pairLeft);
    } else if (mask == (kWaveMask_Pairs | kWaveMask_Centre)) {
      put(outLeft);
    } else {
      put(Floor(outLeft + outRight, 2));
    }
  }
}

// VOSTA16.80: size 0 asks whether the device takes the format; otherwise
// opens it with a ring of up to 8 buffers of `size` bytes.
DWORD WIN16WAVEOPENDEVICE(WORD output, WORD device, const WAVEFORMAT* format, DWORD size) {
  if (!format) return 0;
  PCMWAVEFORMAT pcm{};
  const WAVEFORMAT* asked = format;
  if (format->wFormatTag == WAVE_FORMAT_PCM) {
    pcm.wf = *format;
    const WORD channels = std::max<WORD>(format->nChannels, 1);
    pcm.wBitsPerSample = static_cast<WORD>(format->nBlockAlign * 8 / (channels == 2 ? 2 : 1));
    asked = &pcm.wf;
  }
  DWORD flags = 0;
  WAVEOUTCAPS caps{};
  if (waveOutGetDevCaps(device, &caps, sizeof caps) == MMSYSERR_NOERROR && (caps.dwSupport & WAVECAPS_SYNC))
    flags |= WAVE_ALLOWSYNC;
  if (size == 0) return waveOutOpen(nullptr, device, asked, 0, 0, flags | WAVE_FORMAT_QUERY) & 0xFFFF;

  const HGLOBAL recordBlock = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WaveDevice));
  const FARPTR recordFar = recordBlock ? GlobalLockFar(recordBlock) : 0;
  if (!recordFar) {
    if (recordBlock) GlobalFree(recordBlock);
    return 0;
  }
  auto* rec = At<WaveDevice>(recordFar);
  rec->output = static_cast<BYTE>(output);
  HWAVEOUT h = 0;
  if (!rec->output || waveOutOpen(&h, device, asked, 0, 0, flags) != MMSYSERR_NOERROR) {
    FreeBlock(recordFar);
    return 0;
  }
  rec->handle = h;
  FARPTR last = 0;
  for (int i = 0; i < kWaveRing; ++i) {
    const HGLOBAL b = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WaveBuffer) + size);
    const FARPTR far = b ? GlobalLockFar(b) : 0;
    if (!far) {
      if (b) GlobalFree(b);
      continue;  // the ring is one shorter
    }
    auto* buf = At<WaveBuffer>(far);
    buf->header.lpData = far + sizeof(WaveBuffer);
    buf->header.dwBufferLength = size;
    buf->header.dwUser = size;  // what the buffer holds, whatever its length was last
    buf->header.dwFlags = WHDR_DONE;
    if (last) {
      At<WaveBuffer>(last)->next = far;
    } else {
      rec->first = far;
    }
    last = far;
  }
  if (!last) {
    waveOutClose(h);
    FreeBlock(recordFar);
    return 0;
  }
  At<WaveBuffer>(last)->next = rec->first;
  rec->current = rec->first;
  rec->blockAlign = static_cast<BYTE>(format->nBlockAlign);
  const WORD channels = std::max<WORD>(format->nChannels, 1);
  rec->conversion = static_cast<BYTE>((format->nBlockAlign / channels == 1 ? kWave8Bit : kWave16Bit) |
                                      (channels == 1 ? kWaveMono : kWaveStereo));
  auto& s = State();
  rec->older = s.waveHead;
  if (auto* old = At<WaveDevice>(s.waveHead)) old->newer = recordFar;
  s.waveHead = recordFar;
  return h;
}

// VOSTA16.81: null when the frames were queued (or there was nothing to
// play); the far address of the playing buffer's flags when the ring is
// full; kWaveWriteFailed when the device refused the buffer.  No more
// frames are taken than a buffer holds, and a buffer plays only the frames
// written to it.
FARPTR WIN16WAVEWRITEDEVICE(DWORD handle, DWORD count, DWORD mask, const void* left, const void* right,
                            const void* centre, const void* stereo) {
  WaveDevice* d = FindDevice(handle);
  if (!d) return 0;
  auto* buf = At<WaveBuffer>(d->current);
  if (!buf) return 0;
  WAVEHDR& hdr = buf->header;
  if (!(hdr.dwFlags & WHDR_DONE)) return d->current + offsetof(WAVEHDR, dwFlags);
  if (hdr.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d->handle, &hdr, sizeof hdr);
  if (count == 0 || mask == 0 || mask > 15 || !d->blockAlign) return 0;
  const DWORD frames = std::min(count, hdr.dwUser / d->blockAlign);
  if (frames == 0) return 0;
  auto* data = static_cast<BYTE*>(HostPtrOf(hdr.lpData, frames * d->blockAlign));
  if (!data) return kWaveWriteFailed;
  win16WaveConvert(d->conversion, frames, mask, left, right, centre, stereo, data);
  hdr.dwBufferLength = frames * d->blockAlign;
  waveOutPrepareHeader(d->handle, &hdr, sizeof hdr);
  if (waveOutWrite(d->handle, &hdr, sizeof hdr) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(d->handle, &hdr, sizeof hdr);
    return kWaveWriteFailed;
  }
  d->current = buf->next;
  return 0;
}

// VOSTA16.82
WORD WIN16WAVEPOLLDEVICE(DWORD handle) {
  WaveDevice* d = FindDevice(handle);
  if (!d || !d->output) return 0;
  auto* buf = At<WaveBuffer>(d->current);
  return buf && (buf->header.dwFlags & WHDR_DONE) ? 1 : 0;
}

// VOSTA16.83: with `wait`, returns once every queued buffer has played;
// without, playback stops at once.
void WIN16WAVECLOSEDEVICE(DWORD handle, WORD wait) {
  WaveDevice* d = FindDevice(handle);
  if (!d) return;
  if (d->output) {
    if (!wait) waveOutReset(d->handle);
    FARPTR p = d->first;
    do {
      auto* buf = At<WaveBuffer>(p);
      if (!buf) break;
      // The device finishes buffers in the PC's time, which passes while
      // the closing task yields.
      while (wait && !(buf->header.dwFlags & WHDR_DONE)) Yield();
      if (buf->header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d->handle, &buf->header, sizeof buf->header);
      const FARPTR next = buf->next;
      FreeBlock(p);
      p = next;
    } while (p != d->first);
    waveOutClose(d->handle);
  }
  auto& s = State();
  const FARPTR self = FarPtrOf(d);
  if (auto* n = At<WaveDevice>(d->newer)) {
    n->older = d->older;
  } else {
    s.waveHead = d->older;
  }
  if (auto* o = At<WaveDevice>(d->older)) o->newer = d->newer;
  FreeBlock(self);
}

// VOSTA16.84: output devices first, then input devices; a device whose
// capabilities cannot be read takes no entry.
WORD WIN16WAVEQUERYCAPABILITIES(WaveCaps* caps, WORD entries) {
  const UINT outputs = waveOutGetNumDevs(), inputs = waveInGetNumDevs();
  if (caps && entries) {
    WORD filled = 0;
    for (UINT i = 0; i < outputs; ++i) {
      WAVEOUTCAPS oc{};
      if (waveOutGetDevCaps(i, &oc, sizeof oc) != MMSYSERR_NOERROR) continue;
      caps[filled++] = WaveCaps{1, static_cast<WORD>(i), oc.dwFormats, oc.wChannels, 0, oc.dwSupport};
      if (filled == entries) return entries;
    }
    for (UINT i = 0; i < inputs; ++i) {
      WAVEINCAPS ic{};
      if (waveInGetDevCaps(i, &ic, sizeof ic) != MMSYSERR_NOERROR) continue;
      caps[filled++] = WaveCaps{0, static_cast<WORD>(i), ic.dwFormats, ic.wChannels, 0, 0};
      if (filled == entries) return entries;
    }
  }
  return static_cast<WORD>(outputs + inputs);
}

}  // namespace pcv::vosta16
