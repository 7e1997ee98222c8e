// BER for SNMPv1: definite lengths only, every read bounded by what the
// enclosing element leaves.
#include "platform/newt/snmp_ber.h"

#include <cstring>

namespace pcv::newt {

namespace {

constexpr uint8_t kSequence = 0x30;

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool atEnd() const { return p_ == end_; }

  // The next element's tag and contents.
  bool element(uint8_t& tag, Reader& contents) {
    if (end_ - p_ < 2) return false;
    tag = *p_++;
    if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags are not SNMP's
    size_t len = *p_++;
    if (len & 0x80) {
      size_t bytes = len & 0x7F;
      if (bytes == 0 || bytes > 4 || static_cast<size_t>(end_ - p_) < bytes) return false;
      len = 0;
      for (size_t i = 0; i < bytes; ++i) len = (len << 8) | *p_++;
    }
    if (static_cast<size_t>(end_ - p_) < len) return false;
    contents = Reader(p_, len);
    p_ += len;
    return true;
  }
  bool expect(uint8_t want, Reader& contents) {
    uint8_t tag;
    return element(tag, contents) && tag == want;
  }
  bool integer(uint8_t want, int64_t& v) {
    Reader c(nullptr, 0);
    if (!expect(want, c)) return false;
    return c.asInteger(want != kInteger, v);
  }
  bool asInteger(bool isUnsigned, int64_t& v) {
    size_t n = end_ - p_;
    if (n == 0 || n > 5) return false;
    v = (!isUnsigned && (*p_ & 0x80)) ? -1 : 0;
    for (; p_ != end_; ++p_) v = static_cast<int64_t>((static_cast<uint64_t>(v) << 8) | *p_);
    if (isUnsigned) v &= 0xFFFFFFFF;
    return true;
  }
  bool asOid(Oid& oid) {
    oid.clear();
    if (p_ == end_) return false;
    uint32_t first = 0;
    bool haveFirst = false;
    uint64_t sub = 0;
    int bytes = 0;
    for (; p_ != end_; ++p_) {
      sub = (sub << 7) | (*p_ & 0x7F);
      if (++bytes > 5 || sub > 0xFFFFFFFFu) return false;
      if (*p_ & 0x80) continue;
      if (!haveFirst) {
        first = static_cast<uint32_t>(sub);
        oid.push_back(first < 80 ? first / 40 : 2);
        oid.push_back(first < 80 ? first % 40 : first - 80);
        haveFirst = true;
      } else {
        oid.push_back(static_cast<uint32_t>(sub));
      }
      if (oid.size() > kMaxOidLength) return false;
      sub = 0;
      bytes = 0;
    }
    return bytes == 0;
  }
  std::string rest() const { return std::string(reinterpret_cast<const char*>(p_), end_ - p_); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

bool DecodeValue(uint8_t tag, Reader& c, Value& v) {
  v.type = tag;
  switch (tag) {
    case kNull: return c.atEnd();
    case kInteger: return c.asInteger(false, v.number);
    case kCounter:
    case kGauge:
    case kTimeTicks: return c.asInteger(true, v.number);
    case kObjectId: return c.asOid(v.oid);
    case kIpAddress:
      v.octets = c.rest();
      return v.octets.size() == 4;
    case kOctetString:
    case kOpaque:
      v.octets = c.rest();
      return v.octets.size() <= kMaxOctets;
    default: return false;
  }
}

bool DecodeVarBinds(Reader& r, std::vector<VarBind>& out) {
  Reader list(nullptr, 0);
  if (!r.expect(kSequence, list)) return false;
  while (!list.atEnd()) {
    if (out.size() == kMaxVarBinds) return false;
    Reader vb(nullptr, 0), name(nullptr, 0), value(nullptr, 0);
    uint8_t tag;
    VarBind b;
    if (!list.expect(kSequence, vb) || !vb.expect(kObjectId, name) || !name.asOid(b.name) ||
        !vb.element(tag, value) || !DecodeValue(tag, value, b.value) || !vb.atEnd()) {
      return false;
    }
    out.push_back(std::move(b));
  }
  return true;
}

// --- Encoding ---

void PutLength(std::vector<uint8_t>& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
    return;
  }
  int bytes = n > 0xFFFFFF ? 4 : n > 0xFFFF ? 3 : n > 0xFF ? 2 : 1;
  out.push_back(static_cast<uint8_t>(0x80 | bytes));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void Put(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& contents) {
  out.push_back(tag);
  PutLength(out, contents.size());
  out.insert(out.end(), contents.begin(), contents.end());
}

std::vector<uint8_t> IntegerBytes(int64_t v, bool isUnsigned) {
  std::vector<uint8_t> b;
  if (isUnsigned) v &= 0xFFFFFFFF;
  // The shortest two's complement form (an unsigned value keeps a 0 ahead
  // of a top bit).
  int n = 8;
  while (n > 1) {
    uint8_t top = static_cast<uint8_t>(v >> (8 * (n - 1)));
    uint8_t next = static_cast<uint8_t>(v >> (8 * (n - 2)));
    if ((top == 0 && !(next & 0x80)) || (top == 0xFF && (next & 0x80) && !isUnsigned)) --n;
    else break;
  }
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

void PutInteger(std::vector<uint8_t>& out, uint8_t tag, int64_t v) {
  Put(out, tag, IntegerBytes(v, tag != kInteger));
}

std::vector<uint8_t> OidBytes(const Oid& oid) {
  std::vector<uint8_t> b;
  if (oid.size() < 2) return {0};
  auto sub = [&b](uint64_t v) {
    uint8_t tmp[6];
    int n = 0;
    do {
      tmp[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
  };
  sub(uint64_t(oid[0]) * 40 + oid[1]);
  for (size_t i = 2; i < oid.size(); ++i) sub(oid[i]);
  return b;
}

void PutValue(std::vector<uint8_t>& out, const Value& v) {
  switch (v.type) {
    case kInteger:
    case kCounter:
    case kGauge:
    case kTimeTicks: PutInteger(out, v.type, v.number); break;
    case kObjectId: Put(out, kObjectId, OidBytes(v.oid)); break;
    case kOctetString:
    case kOpaque:
    case kIpAddress: Put(out, v.type, std::vector<uint8_t>(v.octets.begin(), v.octets.end())); break;
    default: Put(out, kNull, {}); break;
  }
}

}  // namespace

bool Decode(const uint8_t* data, size_t length, Message& m) {
  m = Message{};
  Reader top(data, length), msg(nullptr, 0), community(nullptr, 0), pdu(nullptr, 0);
  if (!top.expect(kSequence, msg) || !top.atEnd()) return false;
  if (!msg.integer(kInteger, m.version) || !msg.expect(kOctetString, community)) return false;
  m.community = community.rest();
  if (!msg.element(m.pdu, pdu) || !msg.atEnd()) return false;
  switch (m.pdu) {
    case kGetRequest:
    case kGetNextRequest:
    case kGetResponse:
    case kSetRequest:
      if (!pdu.integer(kInteger, m.requestId) || !pdu.integer(kInteger, m.errorStatus) ||
          !pdu.integer(kInteger, m.errorIndex)) {
        return false;
      }
      break;
    case kTrap: {
      Reader e(nullptr, 0), a(nullptr, 0);
      int64_t ts = 0;
      if (!pdu.expect(kObjectId, e) || !e.asOid(m.enterprise) || !pdu.expect(kIpAddress, a)) return false;
      std::string addr = a.rest();
      if (addr.size() != 4) return false;
      std::memcpy(&m.agentAddress, addr.data(), 4);
      if (!pdu.integer(kInteger, m.genericTrap) || !pdu.integer(kInteger, m.specificTrap) ||
          !pdu.integer(kTimeTicks, ts)) {
        return false;
      }
      m.timeStamp = static_cast<uint32_t>(ts);
      break;
    }
    default: return false;
  }
  return DecodeVarBinds(pdu, m.varBinds) && pdu.atEnd();
}

std::vector<uint8_t> Encode(const Message& m) {
  std::vector<uint8_t> pdu;
  if (m.pdu == kTrap) {
    Put(pdu, kObjectId, OidBytes(m.enterprise));
    const auto* a = reinterpret_cast<const uint8_t*>(&m.agentAddress);
    Put(pdu, kIpAddress, {a[0], a[1], a[2], a[3]});
    PutInteger(pdu, kInteger, m.genericTrap);
    PutInteger(pdu, kInteger, m.specificTrap);
    PutInteger(pdu, kTimeTicks, m.timeStamp);
  } else {
    PutInteger(pdu, kInteger, m.requestId);
    PutInteger(pdu, kInteger, m.errorStatus);
    PutInteger(pdu, kInteger, m.errorIndex);
  }
  std::vector<uint8_t> list;
  for (const VarBind& b : m.varBinds) {
    std::vector<uint8_t> vb;
    Put(vb, kObjectId, OidBytes(b.name));
    PutValue(vb, b.value);
    Put(list, kSequence, vb);
  }
  Put(pdu, kSequence, list);
  std::vector<uint8_t> msg;
  PutInteger(msg, kInteger, m.version);
  Put(msg, kOctetString, std::vector<uint8_t>(m.community.begin(), m.community.end()));
  Put(msg, m.pdu, pdu);
  std::vector<uint8_t> out;
  Put(out, kSequence, msg);
  return out;
}

}  // namespace pcv::newt
