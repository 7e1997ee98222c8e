// The wave output devices: PCM played into WAV files in the PC's time.
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/pc/pc.h"

namespace win16 {

namespace {

struct Queued {
  FARPTR header;  // the caller's WAVEHDR, resolved again when it is done
  WAVEHDR* host;  // for matching only
  std::vector<uint8_t> bytes;
  uint64_t timer = 0;
};

struct Device {
  PCMWAVEFORMAT format{};
  std::FILE* file = nullptr;
  uint32_t dataBytes = 0;
  uint64_t playEndUs = 0;  // when what is queued has played, in µs of the PC's clock
  std::deque<Queued> queue;
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();
};
void WriteHeader(Device& d);
Device::~Device() {
  if (!file) return;
  WriteHeader(*this);  // a PC that goes down with the device open keeps what played
  std::fclose(file);
}

struct WaveState {
  std::map<HWAVEOUT, std::unique_ptr<Device>> open;
  HWAVEOUT next = 1;
  unsigned files = 0;
};

WaveState& Waves() {
  return pcv::Pc::current().state<WaveState>();
}

Device* Find(HWAVEOUT h) {
  auto& w = Waves();
  auto it = w.open.find(h);
  return it == w.open.end() ? nullptr : it->second.get();
}

UINT Setting(const char* key, UINT otherwise) {
  auto v = pcv::Pc::current().config().numberSetting(key);
  return v ? static_cast<UINT>(*v) : otherwise;
}

bool Readable(UINT device) {
  auto v = pcv::Pc::current().config().numberSetting("wave.unreadable");
  return !v || *v != device;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16);
}

// The 44-byte RIFF header of a PCM file of `dataBytes`.
void WriteHeader(Device& d) {
  uint8_t h[44];
  const WAVEFORMAT& f = d.format.wf;
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + d.dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, f.nChannels);
  Put32(h + 24, f.nSamplesPerSec);
  Put32(h + 28, f.nSamplesPerSec * f.nBlockAlign);
  Put16(h + 32, f.nBlockAlign);
  Put16(h + 34, d.format.wBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, d.dataBytes);
  std::fseek(d.file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, d.file);
  std::fseek(d.file, 0, SEEK_END);
}

bool Supported(const PCMWAVEFORMAT& f) {
  const WAVEFORMAT& w = f.wf;
  return w.wFormatTag == WAVE_FORMAT_PCM && (w.nChannels == 1 || w.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && w.nSamplesPerSec >= 1000 &&
         w.nSamplesPerSec <= 96000 && w.nBlockAlign == w.nChannels * f.wBitsPerSample / 8;
}

WAVEHDR* Header(FARPTR p) {
  return static_cast<WAVEHDR*>(HostPtrOf(p, sizeof(WAVEHDR)));
}

// The oldest buffer has played: into the file with it, and done.
void Played(HWAVEOUT h) {
  Device* d = Find(h);
  if (!d || d->queue.empty()) return;
  Queued q = std::move(d->queue.front());
  d->queue.pop_front();
  std::fwrite(q.bytes.data(), 1, q.bytes.size(), d->file);
  d->dataBytes += static_cast<uint32_t>(q.bytes.size());
  if (WAVEHDR* hdr = Header(q.header)) hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

}  // namespace

UINT waveOutGetNumDevs() { return Setting("wave.outputs", 1); }
UINT waveInGetNumDevs() { return Setting("wave.inputs", 0); }

UINT waveOutGetDevCaps(UINT device, WAVEOUTCAPS* caps, UINT size) {
  if (device >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
  if (!Readable(device)) return MMSYSERR_NODRIVER;
  if (!caps || size < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPS{};
  caps->vDriverVersion = 0x0100;
  std::snprintf(caps->szPname, sizeof caps->szPname, "Wave file %u", device);
  caps->dwFormats = WAVE_FORMAT_ALL_PCM;
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME;
  return MMSYSERR_NOERROR;
}

UINT waveInGetDevCaps(UINT device, WAVEINCAPS* caps, UINT size) {
  if (device >= waveInGetNumDevs()) return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(WAVEINCAPS)) return MMSYSERR_INVALPARAM;
  *caps = WAVEINCAPS{};
  caps->vDriverVersion = 0x0100;
  std::snprintf(caps->szPname, sizeof caps->szPname, "Wave input %u", device);
  caps->dwFormats = WAVE_FORMAT_ALL_PCM;
  caps->wChannels = 1;
  return MMSYSERR_NOERROR;
}

UINT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMAT* format, DWORD, DWORD, DWORD flags) {
  if (out) *out = 0;
  if (device >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
  if (!format) return MMSYSERR_INVALPARAM;
  if (format->wFormatTag != WAVE_FORMAT_PCM) return WAVERR_BADFORMAT;
  PCMWAVEFORMAT pcm;
  std::memcpy(&pcm, format, sizeof pcm);
  if (!Supported(pcm)) return WAVERR_BADFORMAT;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  auto& w = Waves();
  auto& pc = pcv::Pc::current();
  std::filesystem::path folder = pc.config().root / "WAVE";
  if (auto it = pc.config().settings.find("wave.folder"); it != pc.config().settings.end()) folder = it->second;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto d = std::make_unique<Device>();
  d->format = pcm;
  const auto path = folder / ("OUT" + std::to_string(++w.files) + ".WAV");
  d->file = std::fopen(path.c_str(), "w+b");
  if (!d->file) return MMSYSERR_ERROR;
  WriteHeader(*d);
  const HWAVEOUT h = w.next++;
  w.open[h] = std::move(d);
  *out = h;
  return MMSYSERR_NOERROR;
}

UINT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  if (!Find(h)) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  hdr->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

UINT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  if (!Find(h)) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  hdr->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

UINT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  Device* d = Find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  const DWORD align = d->format.wf.nBlockAlign;
  const DWORD len = hdr->dwBufferLength - hdr->dwBufferLength % align;
  const auto* data = static_cast<const uint8_t*>(len ? HostPtrOf(hdr->lpData, len) : nullptr);
  if (len && !data) return MMSYSERR_INVALPARAM;
  Queued q;
  q.header = FarPtrOf(hdr);
  q.host = hdr;
  q.bytes.assign(data, data + len);
  hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  auto& clock = pcv::Pc::current().clock();
  const uint64_t nowUs = clock.nowMs() * 1000;
  const uint64_t frames = len / align;
  d->playEndUs = std::max(d->playEndUs, nowUs) + frames * 1000000 / d->format.wf.nSamplesPerSec;
  q.timer = clock.at((d->playEndUs + 999) / 1000, [h] { Played(h); });
  d->queue.push_back(std::move(q));
  return MMSYSERR_NOERROR;
}

UINT waveOutReset(HWAVEOUT h) {
  Device* d = Find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  auto& clock = pcv::Pc::current().clock();
  for (Queued& q : d->queue) {
    clock.cancel(q.timer);
    if (WAVEHDR* hdr = Header(q.header)) hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  }
  d->queue.clear();
  d->playEndUs = 0;
  return MMSYSERR_NOERROR;
}

UINT waveOutClose(HWAVEOUT h) {
  Device* d = Find(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!d->queue.empty()) return WAVERR_STILLPLAYING;
  Waves().open.erase(h);
  return MMSYSERR_NOERROR;
}

}  // namespace win16
