// SNMPv1 messages (RFC 1157) in BER: the decoder of what arrives and the
// encoder of what goes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pcv::newt {

// PDU tags.
constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetNextRequest = 0xA1;
constexpr uint8_t kGetResponse = 0xA2;
constexpr uint8_t kSetRequest = 0xA3;
constexpr uint8_t kTrap = 0xA4;

// Value tags.
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kIpAddress = 0x40;
constexpr uint8_t kCounter = 0x41;
constexpr uint8_t kGauge = 0x42;
constexpr uint8_t kTimeTicks = 0x43;
constexpr uint8_t kOpaque = 0x44;

constexpr size_t kMaxOidLength = 32;
constexpr size_t kMaxOctets = 256;
constexpr size_t kMaxVarBinds = 32;

using Oid = std::vector<uint32_t>;

struct Value {
  uint8_t type = kNull;
  int64_t number = 0;   // INTEGER, Counter, Gauge, TimeTicks
  std::string octets;   // OCTET STRING, IpAddress, Opaque
  Oid oid;              // OBJECT IDENTIFIER
};

struct VarBind {
  Oid name;
  Value value;
};

struct Message {
  int64_t version = 0;  // 0: SNMPv1
  std::string community;
  uint8_t pdu = kGetRequest;
  // Get, GetNext, GetResponse, Set:
  int64_t requestId = 0;
  int64_t errorStatus = 0;
  int64_t errorIndex = 0;
  // Trap:
  Oid enterprise;
  uint32_t agentAddress = 0;  // network order
  int64_t genericTrap = 0;
  int64_t specificTrap = 0;
  uint32_t timeStamp = 0;
  std::vector<VarBind> varBinds;
};

// False for anything that is not one well-formed SNMPv1 message within the
// limits above.
bool Decode(const uint8_t* data, size_t length, Message& out);
std::vector<uint8_t> Encode(const Message& m);

}  // namespace pcv::newt
