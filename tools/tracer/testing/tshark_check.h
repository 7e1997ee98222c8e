// tshark's X11 dissection of a capture, and the check that a trace file's
// records agree with it: the same core requests under the same names, the
// replies paired by sequence number (less those the tracer's 30-entry queue
// could not keep), the same events and errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/tracer_state.h"

namespace pcv::tracer::testing {

// What tshark saw on one connection, in stream order per direction.
struct Dissected {
  std::vector<int> requestOpcodes;              // every request, in sequence order from 1
  std::vector<std::string> requestNames;        // tshark's names of them
  std::vector<std::pair<int, int>> replies;     // (sequence, the request's opcode)
  std::vector<int> events;                      // event codes
  std::vector<int> errors;                      // error codes
  std::vector<std::string> internAtomNames;
  // Requests (opcode) and replies (-sequence - 1) in the order of the stream.
  std::vector<int> order;
};

inline std::string RunCapture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// With `filter` (a display filter such as "tcp.stream==1") only what it keeps.
inline Dissected Dissect(const std::string& pcap, uint16_t port, const std::string& filter = "") {
  std::string text = RunCapture("tshark -r " + pcap + " -d tcp.port==" + std::to_string(port) +
                                ",x11 -O x11" + (filter.empty() ? "" : " -Y '" + filter + "'") +
                                " 2>/dev/null");
  Dissected d;
  std::istringstream in(text);
  std::string line;
  std::regex request(R"(^X11, Request, opcode: (\d+) \(([^)]*)\))"), reply(R"(^X11, Reply, opcode: (\d+) )"),
      event(R"(^X11, Event, eventcode: (\d+) )"), error(R"(^X11, Error, errorcode: (\d+) )"),
      seq(R"(^    (reply-)?sequencenumber: (\d+))"), name(R"(^    name: (.*)$)");
  std::smatch m;
  int pendingReplyOpcode = -1;
  bool inInternAtom = false;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, request)) {
      d.requestOpcodes.push_back(std::stoi(m[1]));
      d.requestNames.push_back(m[2]);
      d.order.push_back(d.requestOpcodes.back());
      inInternAtom = d.requestOpcodes.back() == 16;
    } else if (std::regex_search(line, m, reply)) {
      pendingReplyOpcode = std::stoi(m[1]);
      inInternAtom = false;
    } else if (std::regex_search(line, m, event)) {
      d.events.push_back(std::stoi(m[1]));
      inInternAtom = false;
    } else if (std::regex_search(line, m, error)) {
      d.errors.push_back(std::stoi(m[1]));
      inInternAtom = false;
    } else if (pendingReplyOpcode >= 0 && std::regex_search(line, m, seq)) {
      d.replies.emplace_back(std::stoi(m[2]), pendingReplyOpcode);
      d.order.push_back(-std::stoi(m[2]) - 1);
      pendingReplyOpcode = -1;
    } else if (inInternAtom && std::regex_search(line, m, name)) {
      d.internAtomNames.push_back(m[1]);
      inInternAtom = false;
    } else if (line.rfind("X11,", 0) == 0) {
      inInternAtom = false;
    }
  }
  return d;
}

// The kinds of a trace file's records: request opcodes, the requests the
// replies answer, event and error codes.
struct RecordKinds {
  std::vector<int> requests, replies, events, errors;
  size_t cutRecords = 0;  // records of a message cut to kMaxCutMessage
};

inline RecordKinds KindsOf(const std::vector<StoredRecord>& recs, const TracerState& t) {
  RecordKinds k;
  for (const auto& r : recs) {
    if (r.type == kRecRequest) k.requests.push_back(r.payload[0]);
    if (r.type == kRecReply) k.replies.push_back(t.replyFlags[r.payload[2] | (r.payload[3] << 8)].link);
    if (r.type == kRecEvent) k.events.push_back(r.payload[0] & 0x7F);
    if (r.type == kRecError) k.errors.push_back(r.payload[1]);
    k.cutRecords += r.payload.size() == kMaxCutMessage;
  }
  return k;
}

inline void ExpectRecordsMatch(const RecordKinds& k, const Dissected& d, const TracerState& t) {
  // Requests: tshark's, less those with no row (extensions).
  std::vector<int> expectRequests;
  for (size_t i = 0; i < d.requestOpcodes.size(); ++i) {
    int op = d.requestOpcodes[i];
    if (!RequestRow(op)) continue;
    expectRequests.push_back(op);
    // Core requests carry the same names in both decoders.
    if (op <= 119) {
      EXPECT_EQ(RequestRow(op)->name, d.requestNames[i]);
    }
  }
  EXPECT_EQ(k.requests, expectRequests);

  // Replies: tshark's, paired with their requests by its sequence numbers,
  // less those whose request has no row or fell out of the 30 kept.
  std::vector<int> expectReplies;
  std::deque<std::pair<uint16_t, int>> queue;
  uint16_t seq = 0;
  for (int item : d.order) {
    if (item >= 0) {
      ++seq;
      if (RequestRow(item) && t.requestFlags[item].link) queue.emplace_back(seq, item);
      if (queue.size() > 30) queue.pop_front();
      continue;
    }
    uint16_t s = static_cast<uint16_t>(-item - 1);
    size_t i = 0;
    while (i < queue.size() && static_cast<int16_t>(queue[i].first - s) < 0) ++i;
    if (i < queue.size() && queue[i].first == s) {
      expectReplies.push_back(queue[i].second);
      queue.erase(queue.begin(), queue.begin() + static_cast<long>(i) + 1);
    }
  }
  EXPECT_EQ(k.replies, expectReplies);
  std::vector<int> expectEvents;
  for (int e : d.events)
    if ((e & 0x7F) <= 34) expectEvents.push_back(e & 0x7F);
  EXPECT_EQ(k.events, expectEvents);
  EXPECT_EQ(k.errors, d.errors);
}

}  // namespace pcv::tracer::testing
