// The SNMPv1 decoder of NEWT's agent library: the bytes as one datagram.  A
// message that decodes, encoded again, decodes to the same message.
#include <cstring>

#include "fuzz/fuzz_pc.h"
#include "platform/newt/snmp_ber.h"

using namespace pcv;

namespace {

bool Same(const newt::Message& a, const newt::Message& b) {
  if (a.version != b.version || a.community != b.community || a.pdu != b.pdu ||
      a.varBinds.size() != b.varBinds.size()) {
    return false;
  }
  if (a.pdu == newt::kTrap) {
    if (a.enterprise != b.enterprise || a.agentAddress != b.agentAddress ||
        a.genericTrap != b.genericTrap || a.specificTrap != b.specificTrap || a.timeStamp != b.timeStamp) {
      return false;
    }
  } else if (a.requestId != b.requestId || a.errorStatus != b.errorStatus || a.errorIndex != b.errorIndex) {
    return false;
  }
  for (size_t i = 0; i < a.varBinds.size(); ++i) {
    const auto& x = a.varBinds[i];
    const auto& y = b.varBinds[i];
    if (x.name != y.name || x.value.type != y.value.type || x.value.number != y.value.number ||
        x.value.octets != y.value.octets || x.value.oid != y.value.oid) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  newt::Message m;
  if (!newt::Decode(data, size, m)) return 0;
  if (m.varBinds.size() > newt::kMaxVarBinds || m.community.size() > size) fuzz::Finding("limits passed");
  const std::vector<uint8_t> again = newt::Encode(m);
  newt::Message back;
  if (!newt::Decode(again.data(), again.size(), back)) fuzz::Finding("an encoded message does not decode");
  if (!Same(m, back)) fuzz::Finding("an encoded message decodes otherwise");
  return 0;
}
