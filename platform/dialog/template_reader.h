// Reads the Win16 resource templates (dialogs, menus) byte by byte:
// little-endian words, NUL-terminated strings, and a name that may be an
// ordinal after 0xFF.  A read past the end sets the reader failed and
// gives zeros from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pcv::dialog {

// The bytes a template pointer may run to: the rest of its segment when it
// lies in the PC's memory (as far as the selector's limit), 64 KB for a
// host pointer.
size_t TemplateRoom(const void* p);

class TemplateReader {
 public:
  TemplateReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t offset() const { return at_; }
  uint8_t u8() {
    if (at_ + 1 > n_) return fail();
    return p_[at_++];
  }
  uint16_t u16() {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  std::string str() {
    std::string s;
    for (uint8_t c = u8(); ok_ && c; c = u8()) s.push_back(static_cast<char>(c));
    return s;
  }
  // A name, or "#N" for 0xFF and the ordinal N.
  std::string nameOrOrdinal() {
    if (at_ < n_ && p_[at_] == 0xFF) {
      ++at_;
      return "#" + std::to_string(u16());
    }
    return str();
  }
  void skip(size_t n) {
    if (at_ + n > n_) fail();
    else at_ += n;
  }

 private:
  uint8_t fail() {
    ok_ = false;
    at_ = n_;
    return 0;
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace pcv::dialog
