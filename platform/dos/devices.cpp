#include "platform/dos/devices.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/dos/errors.h"
#include "platform/dos/program.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// NUL: reads end at once, writes vanish.  COMn, LPTn, AUX and PRN act the
// same until a stand-in installs a device of that name (a port with nothing
// attached that never blocks).
class NullDevice : public DosFile {
 public:
  explicit NullDevice(uint16_t bits) : bits_(bits) {}
  int32_t read(uint8_t*, uint32_t, uint16_t*) override { return 0; }
  int32_t write(const uint8_t*, uint32_t count, uint16_t*) override {
    return static_cast<int32_t>(count);
  }
  uint16_t deviceInfo() const override { return DosFile::deviceInfo() | bits_; }

 private:
  uint16_t bits_;
};

// CON: output goes to DOS's console capture, as INT 21h 40h on handles 1
// and 2 does; there is no keyboard, so input ends at once.
class ConsoleDevice : public DosFile {
 public:
  int32_t read(uint8_t*, uint32_t, uint16_t*) override { return 0; }
  int32_t write(const uint8_t* buf, uint32_t count, uint16_t*) override {
    ConsoleWrite(std::string_view(reinterpret_cast<const char*>(buf), count));
    return static_cast<int32_t>(count);
  }
  uint16_t deviceInfo() const override {
    return DosFile::deviceInfo() | kDevStdin | kDevStdout;
  }
};

struct DeviceTable {
  std::map<std::string, DeviceOpener> devices;
  DeviceTable() {
    auto nul = [](uint16_t bits) {
      return DeviceOpener([bits](uint8_t, uint16_t*) { return std::make_shared<NullDevice>(bits); });
    };
    devices["NUL"] = nul(kDevNul);
    for (const char* n : {"AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
      devices[n] = nul(0);
    }
    devices["CON"] = [](uint8_t, uint16_t*) { return std::make_shared<ConsoleDevice>(); };
  }
};

DeviceTable& Table() { return Pc::current().state<DeviceTable>(); }

}  // namespace

int32_t DosFile::ioctlRead(uint8_t*, size_t, uint16_t, uint16_t* err) {
  *err = kErrInvalidFunction;
  return -1;
}

int32_t DosFile::ioctlWrite(uint8_t*, size_t, uint16_t, uint16_t* err) {
  *err = kErrInvalidFunction;
  return -1;
}

void InstallDevice(const std::string& name, DeviceOpener open) {
  Table().devices[Upper(name.substr(0, 8))] = std::move(open);
}

void RemoveDevice(const std::string& name) { Table().devices.erase(Upper(name)); }

const DeviceOpener* FindDevice(std::string_view name) {
  if (name.empty() || name.size() > 8) return nullptr;
  auto& d = Table().devices;
  auto it = d.find(Upper(name));
  return it == d.end() ? nullptr : &it->second;
}

std::shared_ptr<DosFile> OpenDevice(const std::string& name, uint8_t mode, uint16_t* err) {
  const DeviceOpener* open = FindDevice(name);
  if (!open) {
    *err = kErrFileNotFound;
    return nullptr;
  }
  auto f = (*open)(mode, err);
  if (f) {
    f->name = Upper(name);
    f->openMode = mode;
  }
  return f;
}

}  // namespace pcv::dos
