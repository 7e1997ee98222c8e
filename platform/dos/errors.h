// DOS error codes (INT 21h AX after a failed call with the carry flag set,
// OFSTRUCT.nErrCode, _doserrno).
#pragma once

#include <cstdint>

namespace pcv::dos {

enum DosError : uint16_t {
  kErrNone = 0x00,
  kErrInvalidFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyOpenFiles = 0x04,
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrInsufficientMemory = 0x08,
  kErrInvalidAccess = 0x0C,
  kErrInvalidData = 0x0D,
  kErrInvalidDrive = 0x0F,
  kErrCurrentDirectory = 0x10,  // attempt to remove the current directory
  kErrNotSameDevice = 0x11,
  kErrNoMoreFiles = 0x12,
  kErrWriteProtected = 0x13,
  kErrSharingViolation = 0x20,
  kErrFileExists = 0x50,
  kErrCannotMake = 0x52,
};

}  // namespace pcv::dos
