#include "platform/dos/psp.h"

#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

void BuildPsp(const PspSpec& s) {
  auto& mem = Pc::current().memory();
  const uint32_t a = win16::RealToLinear(s.psp, 0);
  for (uint32_t i = 0; i < 0x100; ++i) mem.write8(a + i, 0);
  mem.write8(a + 0x00, 0xCD);  // INT 20h
  mem.write8(a + 0x01, 0x20);
  mem.write16(a + 0x02, s.nextSegment);
  for (int i = 0; i < 3; ++i) mem.write32(a + 0x0A + 4 * i, GetVector(static_cast<uint8_t>(0x22 + i)));
  mem.write16(a + 0x16, s.parent);
  // The standard handles 0-4 (CON, CON, CON, AUX, PRN) until the owner's
  // handle table says otherwise.
  const uint8_t jft[5] = {1, 1, 1, 0, 2};
  for (int i = 0; i < 20; ++i) mem.write8(a + 0x18 + i, i < 5 ? jft[i] : 0xFF);
  mem.write16(a + kPspEnvironment, s.environment);
  mem.write16(a + kPspJftSize, 20);
  mem.write32(a + kPspJftPointer, MakeSegPtr(s.psp, 0x18));
  mem.write32(a + 0x38, 0xFFFFFFFF);
  mem.write8(a + 0x50, 0xCD);  // INT 21h, RETF
  mem.write8(a + 0x51, 0x21);
  mem.write8(a + 0x52, 0xCB);
  for (uint32_t fcb : {0x5Cu, 0x6Cu}) {
    for (uint32_t i = 1; i < 12; ++i) mem.write8(a + fcb + i, ' ');
  }
  const std::string t = s.commandTail.substr(0, 126);
  mem.write8(a + 0x80, static_cast<uint8_t>(t.size()));
  mem.copyIn(a + 0x81, t.data(), static_cast<uint32_t>(t.size()));
  mem.write8(a + 0x81 + static_cast<uint32_t>(t.size()), 0x0D);
}

}  // namespace pcv::dos
