// A tracer over host files in a temporary folder, and builders of X11
// messages in either byte order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/tracer/testing/host_file_io.h"
#include "tools/tracer/tracer_state.h"

namespace pcv::tracer::testing {

using Bytes = std::vector<uint8_t>;

// Little-endian unless lsb is false.
struct Msg {
  explicit Msg(size_t n = 0, bool lsb = true) : b(n, 0), lsb(lsb) {}
  Msg& u8(size_t off, uint8_t v) {
    Fit(off + 1);
    b[off] = v;
    return *this;
  }
  Msg& u16(size_t off, uint16_t v) {
    Fit(off + 2);
    b[off + (lsb ? 0 : 1)] = static_cast<uint8_t>(v);
    b[off + (lsb ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
    return *this;
  }
  Msg& u32(size_t off, uint32_t v) {
    Fit(off + 4);
    for (int i = 0; i < 4; ++i) b[off + (lsb ? i : 3 - i)] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  Msg& text(size_t off, const std::string& s) {
    Fit(off + s.size());
    std::memcpy(b.data() + off, s.data(), s.size());
    return *this;
  }
  void Fit(size_t n) {
    if (b.size() < n) b.resize(n, 0);
  }
  Bytes b;
  bool lsb;
};

// A request of `words` 4-byte units with its length field set.
inline Msg Request(uint8_t opcode, uint16_t words, bool lsb = true) {
  Msg m(4u * words, lsb);
  m.u8(0, opcode).u16(2, words);
  return m;
}
inline Msg Reply(uint16_t seq, uint32_t extraWords = 0, bool lsb = true) {
  Msg m(32 + 4u * extraWords, lsb);
  m.u8(0, 1).u16(2, seq).u32(4, extraWords);
  return m;
}
inline Msg Event(uint8_t code, uint16_t seq = 0, bool lsb = true) {
  Msg m(32, lsb);
  m.u8(0, code).u16(2, seq);
  return m;
}
inline Msg Error(uint8_t code, uint16_t seq, uint8_t major, bool lsb = true) {
  Msg m(32, lsb);
  m.u8(0, 0).u8(1, code).u16(2, seq).u8(10, major);
  return m;
}
// The client's set-up with authorization name and data of the given lengths.
inline Msg ClientSetup(bool lsb = true, uint16_t n = 0, uint16_t d = 0) {
  Msg m(12 + ((n + 3) & ~3) + ((d + 3) & ~3), lsb);
  m.u8(0, lsb ? 'l' : 'B').u16(2, 11).u16(6, n).u16(8, d);
  return m;
}
// A server set-up reply with a vendor text and no formats or screens.
inline Msg ServerSetup(const std::string& vendor = "Test", bool lsb = true) {
  size_t v = (vendor.size() + 3) & ~size_t{3};
  Msg m(40 + v, lsb);
  m.u8(0, 1).u16(2, 11).u16(4, 0).u16(6, static_cast<uint16_t>((32 + v) / 4));
  m.u32(8, 12101006)
      .u32(12, 0x200000)
      .u32(16, 0x1FFFFF)
      .u16(24, static_cast<uint16_t>(vendor.size()));
  m.u16(26, 65535).text(40, vendor);
  return m;
}

inline std::string ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("tracer-").append(std::to_string(::getpid())) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "c" / "traces");
    io_ = std::make_unique<HostFileIo>(dir_);
    tracer_ = std::make_unique<TracerState>(*io_, host_);
  }
  void TearDown() override {
    for (auto& c : tracer_->connections) {
      if (c.file != TraceFileIo::kBadFile) io_->Close(c.file);
    }
    tracer_.reset();
    std::filesystem::remove_all(dir_);
  }
  TraceConnection& conn(int i = 0) { return tracer_->connections[i]; }
  std::filesystem::path host(const std::string& dos) const { return io_->HostPath(dos); }
  void WriteHost(const std::string& dos, const std::string& bytes) {
    std::ofstream(host(dos), std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
  std::unique_ptr<HostFileIo> io_;
  RecordingHost host_;
  std::unique_ptr<TracerState> tracer_;
};

}  // namespace pcv::tracer::testing

namespace pcv::tracer::testing {

struct StoredRecord {
  uint16_t magic, type;
  Bytes payload;
};
// Every record of a trace file, read straight from its bytes.
inline std::vector<StoredRecord> ParseTraceFile(const std::string& bytes) {
  std::vector<StoredRecord> out;
  size_t i = 0;
  while (i + 6 <= bytes.size()) {
    auto u16 = [&](size_t o) {
      return static_cast<uint16_t>(static_cast<uint8_t>(bytes[o]) |
                                   (static_cast<uint8_t>(bytes[o + 1]) << 8));
    };
    StoredRecord r{u16(i), u16(i + 2), {}};
    uint16_t len = u16(i + 4);
    r.payload.assign(bytes.begin() + static_cast<long>(i) + 6,
                     bytes.begin() + static_cast<long>(std::min(bytes.size(), i + 6 + len)));
    out.push_back(std::move(r));
    i += 6 + len;
  }
  return out;
}

}  // namespace pcv::tracer::testing
