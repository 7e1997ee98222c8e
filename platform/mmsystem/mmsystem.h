// MMSYSTEM: the multimedia system library: its timer entry and the wave
// devices.
//
// The PC has wave output devices (one unless settings["wave.outputs"] says
// how many) that play PCM into WAV files: each open writes OUT<n>.WAV in
// the folder settings["wave.folder"] names (the PC folder's WAVE otherwise).
// A buffer is appended to the file when it has played, and it plays in the
// PC's time: its WHDR_DONE comes once its frames' time has passed after the
// ones queued before it (in real time on a real clock).  waveOutReset drops
// what has not played.  settings["wave.unreadable"] names a device whose
// capabilities cannot be read, as a broken driver's; settings["wave.inputs"]
// the number of input devices, which can be listed but not opened.
#pragma once

#include <cstddef>

#include "platform/kernel/types.h"

namespace win16 {

// Milliseconds since the PC started.
DWORD timeGetTime();

using HWAVEOUT = WORD;

#pragma pack(push, 1)
struct WAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  WORD wBitsPerSample;
};
struct WAVEHDR {
  FARPTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  FARPTR lpNext;
  DWORD reserved;
};
struct WAVEOUTCAPS {
  WORD wMid;
  WORD wPid;
  WORD vDriverVersion;
  char szPname[32];
  DWORD dwFormats;
  WORD wChannels;
  DWORD dwSupport;
};
struct WAVEINCAPS {
  WORD wMid;
  WORD wPid;
  WORD vDriverVersion;
  char szPname[32];
  DWORD dwFormats;
  WORD wChannels;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMAT) == 14 && sizeof(PCMWAVEFORMAT) == 16);
static_assert(sizeof(WAVEHDR) == 32 && offsetof(WAVEHDR, dwFlags) == 16);
static_assert(sizeof(WAVEOUTCAPS) == 48 && sizeof(WAVEINCAPS) == 44);

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
constexpr DWORD WHDR_DONE = 0x0001;
constexpr DWORD WHDR_PREPARED = 0x0002;
constexpr DWORD WHDR_INQUEUE = 0x0010;
constexpr DWORD WAVECAPS_VOLUME = 0x0004;
constexpr DWORD WAVECAPS_SYNC = 0x0010;
// dwFormats: 11.025, 22.05 and 44.1 kHz, mono and stereo, 8 and 16 bits.
constexpr DWORD WAVE_FORMAT_ALL_PCM = 0x0FFF;

constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMSYSERR_ERROR = 1;
constexpr UINT MMSYSERR_BADDEVICEID = 2;
constexpr UINT MMSYSERR_ALLOCATED = 4;
constexpr UINT MMSYSERR_INVALHANDLE = 5;
constexpr UINT MMSYSERR_NODRIVER = 6;
constexpr UINT MMSYSERR_INVALPARAM = 11;
constexpr UINT WAVERR_BADFORMAT = 32;
constexpr UINT WAVERR_STILLPLAYING = 33;
constexpr UINT WAVERR_UNPREPARED = 34;

UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();
UINT waveOutGetDevCaps(UINT device, WAVEOUTCAPS* caps, UINT size);
UINT waveInGetDevCaps(UINT device, WAVEINCAPS* caps, UINT size);
// A PCM format is read as a PCMWAVEFORMAT.  With WAVE_FORMAT_QUERY only
// the answer is given (`out` may be null).  Callbacks are not made.
UINT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMAT* format, DWORD callback, DWORD instance,
                 DWORD flags);
UINT waveOutClose(HWAVEOUT h);
UINT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size);
UINT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size);
UINT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT size);
UINT waveOutReset(HWAVEOUT h);

}  // namespace win16
