// Open DOS files and character devices.
//
// A DosFile is what a DOS handle refers to (an entry of DOS's system file
// table): a host file, a built-in device (CON, NUL, AUX, PRN, COM1-4,
// LPT1-3) or a device that a stand-in installed by name, such as a vendor
// stack's TCPDRV$ or UDP-IP10 with its IOCTL 44h control channel.  Device
// names never reach the host file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pcv::dos {

// IOCTL 4400h device-information bits.
constexpr uint16_t kDevIsDevice = 0x0080;
constexpr uint16_t kDevStdin = 0x0001;
constexpr uint16_t kDevStdout = 0x0002;
constexpr uint16_t kDevNul = 0x0004;
constexpr uint16_t kDevClock = 0x0008;
constexpr uint16_t kDevRaw = 0x0020;        // binary mode
constexpr uint16_t kDevNotEof = 0x0040;     // input not at its end
constexpr uint16_t kDevIoctl = 0x4000;      // takes IOCTL 4402h/4403h
constexpr uint16_t kFileNotWritten = 0x0040;  // a file's bit 6 (bits 0-5 its drive)

class DosFile {
 public:
  virtual ~DosFile() = default;
  virtual bool isDevice() const { return true; }
  // Bytes moved, or -1 with *err set.  A write of 0 bytes to a file sets its
  // size to the current position.
  virtual int32_t read(uint8_t* buf, uint32_t count, uint16_t* err) = 0;
  virtual int32_t write(const uint8_t* buf, uint32_t count, uint16_t* err) = 0;
  // INT 21h 42h: the new position, or -1 with *err.  Devices stay at 0.
  virtual int64_t seek(int64_t offset, int origin, uint16_t* err) { return 0; }
  virtual bool commit(uint16_t* err) { return true; }
  // IOCTL 4400h/4401h.  A device keeps its own bits and takes only the raw bit.
  virtual uint16_t deviceInfo() const { return kDevIsDevice | kDevNotEof | (raw_ ? kDevRaw : 0); }
  virtual bool setDeviceInfo(uint16_t info, uint16_t* err) {
    raw_ = info & kDevRaw;
    return true;
  }
  // IOCTL 4402h/4403h: control data.  `buf` holds `room` bytes from the
  // caller's DS:DX (to the end of its segment), `count` is CX.  A device may
  // write a status back into the buffer of a 4403h, and may read more than
  // CX says.  The result is AX, or -1 with *err.
  virtual int32_t ioctlRead(uint8_t* buf, size_t room, uint16_t count, uint16_t* err);
  virtual int32_t ioctlWrite(uint8_t* buf, size_t room, uint16_t count, uint16_t* err);
  // IOCTL 4406h/4407h: FFh ready, 00h not ready.
  virtual uint8_t inputStatus() { return 0xFF; }
  virtual uint8_t outputStatus() { return 0xFF; }
  // DOS date and time of a file (INT 21h 5700h); devices have the clock's.
  virtual bool fileTime(uint16_t* time, uint16_t* date) { return false; }

  // The DOS name the file was opened by (full path, or the device name).
  std::string name;
  uint8_t openMode = 0;  // AL of INT 21h 3Dh: access in bits 0-2

 protected:
  bool raw_ = false;
};

// Opens an instance of an installed device.  `mode` is the access mode of
// the open; on refusal returns nullptr with *err set.
using DeviceOpener = std::function<std::shared_ptr<DosFile>(uint8_t mode, uint16_t* err)>;

// Installs a character device under a name of up to 8 characters (stored
// upper case) on the current PC; it replaces a built-in one of the same name.
void InstallDevice(const std::string& name, DeviceOpener open);
void RemoveDevice(const std::string& name);
// The opener of a device name (built-in or installed), nullptr when none.
const DeviceOpener* FindDevice(std::string_view name);
std::shared_ptr<DosFile> OpenDevice(const std::string& name, uint8_t mode, uint16_t* err);

}  // namespace pcv::dos
