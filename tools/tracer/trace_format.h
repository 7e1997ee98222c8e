// Trace file records, byte for byte.  Header fields are little-endian on every
// host; payloads 257-262 keep the byte order of the traced connection.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace pcv::tracer {

constexpr uint16_t kTraceMagic = 0xDEAD;

enum TraceRecordType : uint16_t {
  kRecStatistics = 256,   // "head:" TraceFileStatistics, always first
  kRecServerSetup = 257,  // "ini<"
  kRecClientSetup = 258,  // "ini>"
  kRecRequest = 259,      // "req>"
  kRecReply = 260,        // "rep<" with bytes 2-3 = reply row number
  kRecEvent = 261,        // "evt-"
  kRecError = 262,        // "err*"
  kRecEnd = 263,          // empty: end of trace
  kRecBookmark = 264,     // "book="
};
constexpr uint16_t kRecFirst = kRecStatistics;
constexpr uint16_t kRecLast = kRecBookmark;

// Records hold at most this many payload bytes (16-bit length).  A longer X11
// message is kept as its first kMaxCutMessage bytes, a multiple of 4.
constexpr uint32_t kMaxRecordPayload = 65535;
constexpr uint32_t kMaxCutMessage = 65532;

#pragma pack(push, 1)
struct TraceRecordHeader {
  uint16_t magic;   // 0x00 0xDEAD
  uint16_t type;    // 0x02 TraceRecordType
  uint16_t length;  // 0x04 payload bytes
};

struct TraceFileStatistics {
  char signature[10];             // 0x00 "ZEBTrace", NUL-padded
  int16_t prog_version;           // 0x0A 1
  int16_t byte_order;             // 0x0C 1 = LSB first
  uint16_t max_record_size;       // 0x0E
  int32_t num_records;            // 0x10 this one and the end record included
  int32_t client_bytes_written;   // 0x14
  int32_t server_bytes_written;   // 0x18
  int32_t logfile_bytes_written;  // 0x1C payload bytes, headers not counted
  int32_t num_requests;           // 0x20
  int32_t num_replies;            // 0x24
  int32_t num_events;             // 0x28
  int32_t num_errors;             // 0x2C
  int32_t num_bookmarks;          // 0x30
};

struct TraceBookmark {
  int16_t valid;    // 0x00 1
  char name[64];    // 0x02 NUL-terminated
  char notes[256];  // 0x42 NUL-terminated, lines separated by CR LF
};
#pragma pack(pop)

// A failed check names the actual size in the instantiation.
template <size_t Actual, size_t Expected>
struct AssertSize {
  static_assert(Actual == Expected, "record size differs from the file format");
  static constexpr bool ok = true;
};
static_assert(AssertSize<sizeof(TraceRecordHeader), 6>::ok);
static_assert(AssertSize<sizeof(TraceFileStatistics), 52>::ok);
static_assert(AssertSize<sizeof(TraceBookmark), 322>::ok);
static_assert(offsetof(TraceFileStatistics, max_record_size) == 14);
static_assert(offsetof(TraceFileStatistics, num_records) == 16);
static_assert(offsetof(TraceFileStatistics, num_bookmarks) == 48);
static_assert(offsetof(TraceBookmark, notes) == 66);

// The host is little-endian (x86 and the like): the packed structs are the
// file's bytes as they stand.
static_assert(std::endian::native == std::endian::little,
              "trace records assume a little-endian host");

}  // namespace pcv::tracer
