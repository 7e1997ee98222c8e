#include "xserver/xdmcp_packet.h"

namespace pcv::xktr {
namespace {

constexpr uint16_t kVersion = 1;
constexpr uint16_t kFamilyInternet = 0;

struct Writer {
  std::string body;
  void card8(uint8_t v) { body += static_cast<char>(v); }
  void card16(uint16_t v) {
    card8(static_cast<uint8_t>(v >> 8));
    card8(static_cast<uint8_t>(v));
  }
  void card32(uint32_t v) {
    card16(static_cast<uint16_t>(v >> 16));
    card16(static_cast<uint16_t>(v));
  }
  void array8(std::string_view s) {
    card16(static_cast<uint16_t>(s.size()));
    body += s;
  }
  std::string packet(uint16_t opcode) const {
    Writer h;
    h.card16(kVersion);
    h.card16(opcode);
    h.card16(static_cast<uint16_t>(body.size()));
    return h.body + body;
  }
};

// Reads within the packet; every read past its end makes it bad.
struct Reader {
  std::string_view rest;
  bool ok = true;
  uint32_t take(size_t n) {
    if (rest.size() < n) {
      ok = false;
      rest = {};
      return 0;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(rest[i]);
    rest.remove_prefix(n);
    return v;
  }
  std::string array8() {
    const size_t n = take(2);
    if (!ok || rest.size() < n) {
      ok = false;
      return {};
    }
    std::string s(rest.substr(0, n));
    rest.remove_prefix(n);
    return s;
  }
};

}  // namespace

std::string XdmcpQuery() {
  Writer w;
  w.card8(0);  // no authentication names
  return w.packet(XDMCP_QUERY);
}

std::string XdmcpRequest(uint16_t display, const uint8_t address[4], std::string_view manufacturer) {
  Writer w;
  w.card16(display);
  w.card8(1);
  w.card16(kFamilyInternet);
  w.card8(1);
  w.array8(std::string_view(reinterpret_cast<const char*>(address), 4));
  w.array8("");  // authentication name
  w.array8("");  // authentication data
  w.card8(0);    // authorisation names
  w.array8(manufacturer);
  return w.packet(XDMCP_REQUEST);
}

std::string XdmcpManage(uint32_t session, uint16_t display, std::string_view displayClass) {
  Writer w;
  w.card32(session);
  w.card16(display);
  w.array8(displayClass);
  return w.packet(XDMCP_MANAGE);
}

std::string XdmcpKeepAlive(uint16_t display, uint32_t session) {
  Writer w;
  w.card16(display);
  w.card32(session);
  return w.packet(XDMCP_KEEPALIVE);
}

std::optional<XdmcpReply> ParseXdmcpReply(std::string_view packet) {
  Reader r{packet};
  if (r.take(2) != kVersion) return std::nullopt;
  XdmcpReply reply;
  reply.opcode = static_cast<uint16_t>(r.take(2));
  const size_t length = r.take(2);
  if (!r.ok || r.rest.size() < length) return std::nullopt;
  r.rest = r.rest.substr(0, length);
  switch (reply.opcode) {
    case XDMCP_WILLING:
      r.array8();  // authentication name
      reply.hostname = r.array8();
      reply.status = r.array8();
      break;
    case XDMCP_UNWILLING:
      reply.hostname = r.array8();
      reply.status = r.array8();
      break;
    case XDMCP_ACCEPT:
      reply.session = r.take(4);
      for (int i = 0; i < 4; ++i) r.array8();
      break;
    case XDMCP_DECLINE:
      reply.status = r.array8();
      r.array8();
      r.array8();
      break;
    case XDMCP_REFUSE:
      reply.session = r.take(4);
      break;
    case XDMCP_FAILED:
      reply.session = r.take(4);
      reply.status = r.array8();
      break;
    case XDMCP_ALIVE:
      reply.running = r.take(1) != 0;
      reply.session = r.take(4);
      break;
    default:
      return std::nullopt;
  }
  if (!r.ok) return std::nullopt;
  return reply;
}

}  // namespace pcv::xktr
