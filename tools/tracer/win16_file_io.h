// The tracer's file calls over KERNEL's _lopen family: DOS paths on the PC's
// drives, with DOS's 8.3 names.
#pragma once

#include "tools/tracer/tracer_seams.h"

namespace pcv::tracer {

class Win16FileIo : public TraceFileIo {
 public:
  Handle Open(const std::string& path, Mode mode) override;
  Handle Create(const std::string& path) override;
  uint32_t Read(Handle h, void* buf, uint32_t count) override;
  uint32_t Write(Handle h, const void* buf, uint32_t count) override;
  int32_t Seek(Handle h, int32_t offset, Origin origin) override;
  bool Close(Handle h) override;
};

}  // namespace pcv::tracer
