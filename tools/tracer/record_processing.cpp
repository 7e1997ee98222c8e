#include "tools/tracer/record_processing.h"

#include <cstdio>
#include <cstring>

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_bytes.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

constexpr size_t kPrintFlushAt = 32 * 1024;

MessageView ViewOf(const TraceConnection& c, const StreamBuffer& s) {
  return {s.data(), s.filled, c.lsb()};
}

// Sequence numbers are 16 bits and wrap: a is before b when b - a, taken
// modulo 2^16, is in the lower half.
bool SequenceBefore(uint16_t a, uint16_t b) {
  return static_cast<int16_t>(a - b) < 0;
}

void PrintAppend(TraceConnection& c, std::string_view text) {
  if (c.printFailed) return;
  c.printBuffer.append(text);
  if (c.printBuffer.size() >= kPrintFlushAt) VKFlushPrint(c);
}

int32_t RecordOffset(const TraceConnection& c) {
  return c.writing ? c.lastWritePos : c.lastReadPos;
}

}  // namespace

bool VKFlushPrint(TraceConnection& c) {
  if (c.printFailed) return false;
  if (c.printBuffer.empty()) return true;
  uint32_t n = static_cast<uint32_t>(c.printBuffer.size());
  bool ok = c.printFile != TraceFileIo::kBadFile &&
            c.tracer->io.Write(c.printFile, c.printBuffer.data(), n) == n;
  c.printBuffer.clear();
  if (!ok) {
    c.printFailed = true;
    VKReportError(*c.tracer, kErrLogFileWrite, kModProc, __LINE__);
  }
  return ok;
}

void VKOutputLine(TraceConnection& c, const char* tag, std::string_view name) {
  if (c.print) {
    std::string line;
    line.reserve(std::strlen(tag) + name.size() + 3);
    line.append(tag).append(" ").append(name).append("\r\n");
    PrintAppend(c, line);
  } else if (c.listing) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "\t%ld", static_cast<long>(RecordOffset(c)));
    std::string line;
    line.append(tag).append(" ").append(name).append(offset);
    c.listingLines.push_back(std::move(line));
    c.listingSelection = static_cast<int>(c.listingLines.size()) - 1;
  }
}

void VKOutputField(TraceConnection& c, std::string_view label, std::string_view value) {
  if (value.size() > 200) value = value.substr(0, 100);
  if (c.print) {
    std::string line;
    line.reserve(label.size() + value.size() + 36);
    line.push_back('\t');
    line.append(label);
    if (label.size() < 30) line.append(30 - label.size(), ' ');
    line.push_back(' ');
    line.append(value).append("\r\n");
    PrintAppend(c, line);
  } else if (c.detail && c.detailLines.size() < kDetailLines) {
    std::string line;
    line.append(label).append(" ").append(value);
    if (line.size() > kDetailLineMax) line.resize(kDetailLineMax);
    c.detailLines.push_back(std::move(line));
  }
}

void VKOutputText(TraceConnection& c, std::string_view text, char prefix) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    // Lines longer than 80 characters go out in 80-character pieces.
    do {
      std::string_view piece = line.substr(0, 80);
      line.remove_prefix(piece.size());
      if (c.print) {
        std::string out = "\t";
        out.append(piece).append("\r\n");
        PrintAppend(c, out);
      } else if (c.detail && c.detailLines.size() < kDetailLines) {
        std::string out(1, prefix);
        out.append(piece);
        c.detailLines.push_back(std::move(out));
      }
    } while (!line.empty());
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

void VKSetupRecord(TraceConnection& c, StreamBuffer& s, uint16_t type) {
  if (c.writing) VKTraceWrite(c, s.data(), s.filled, type);
  if (c.anyOutput) {
    bool client = type == kRecClientSetup;
    VKOutputLine(c, client ? "ini>" : "ini<", client ? "StartUpClient" : "StartUpServer");
    VKDecodeRow(c, ViewOf(c, s), client ? ClientSetupRow() : ServerSetupRow(), kKindSetup);
  }
  VKStreamReset(s);
}

void VKRequestRecord(TraceConnection& c, StreamBuffer& s) {
  TracerState& t = *c.tracer;
  uint8_t opcode = s.buffer[0];
  const XMessageRow* row = RequestRow(opcode);
  if (c.writing) {
    // The counter follows the server's numbering, dropped requests included.
    ++c.sequence;
    if (row == nullptr) {
      VKStreamReset(s);
      return;
    }
    if (uint16_t reply = t.requestFlags[opcode].link) {
      c.pending.push_back({c.sequence, reply, ReplyRow(reply)});
      if (c.pending.size() > kPendingKept) c.pending.pop_front();
    }
    if (VKTraceWrite(c, s.data(), s.filled, kRecRequest)) ++c.numRequests;
  }
  if (c.anyOutput && row != nullptr && !t.requestFlags[opcode].filter) {
    VKOutputLine(c, "req>", row->name);
    MessageView m = ViewOf(c, s);
    if (m.n >= 8 && m.u16(2) == 0) {
      // A big request: decode it as the core layout, without bytes 4-7.
      c.scratch.assign(s.data(), s.data() + 4);
      c.scratch.insert(c.scratch.end(), s.data() + 8, s.data() + s.filled);
      m = {c.scratch.data(), static_cast<uint32_t>(c.scratch.size()), c.lsb()};
    }
    VKDecodeRow(c, m, *row, kKindRequest);
  }
  VKStreamReset(s);
}

void VKReplyRecord(TraceConnection& c, StreamBuffer& s) {
  TracerState& t = *c.tracer;
  int number;
  if (c.writing) {
    uint16_t seq = Read16(s.data() + 2, c.lsb());
    size_t i = 0;
    while (i < c.pending.size() && SequenceBefore(c.pending[i].sequence, seq)) ++i;
    if (i == c.pending.size() || c.pending[i].sequence != seq) {
      VKStreamReset(s);
      return;
    }
    number = c.pending[i].replyNumber;
    Write16(s.buffer.data() + 2, static_cast<uint16_t>(number), c.lsb());
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(i) + 1);
    if (VKTraceWrite(c, s.data(), s.filled, kRecReply)) ++c.numReplies;
  } else {
    number = Read16(s.data() + 2, c.lsb());
  }
  if (c.anyOutput) {
    const XMessageRow* row = ReplyRow(number);
    if (row == nullptr) {
      VKDebugPrint(t, "sequence wrong! %d\n", number - 1);
      VKReportError(t, kErrInternalLogic, kModProc, __LINE__);
    } else if (!t.replyFlags[number].filter) {
      VKOutputLine(c, "rep<", row->name);
      VKDecodeRow(c, ViewOf(c, s), *row, kKindReply);
    }
  }
  VKStreamReset(s);
}

void VKEventRecord(TraceConnection& c, StreamBuffer& s) {
  TracerState& t = *c.tracer;
  uint8_t k = s.buffer[0];
  const XMessageRow* row = EventRow(k & 0x7F);
  if (row == nullptr) {
    VKDebugPrint(t, "pair %d: skip event index %d (0x%x)\n", c.slot, k, k);
    VKStreamReset(s);
    return;
  }
  if (c.writing && VKTraceWrite(c, s.data(), s.filled, kRecEvent)) ++c.numEvents;
  if (c.anyOutput && !t.eventFlags[k & 0x7F].filter) {
    VKOutputLine(c, "evt-", row->name);
    VKDecodeRow(c, ViewOf(c, s), *row, kKindEvent);
  }
  VKStreamReset(s);
}

void VKErrorRecord(TraceConnection& c, StreamBuffer& s) {
  if (c.writing && VKTraceWrite(c, s.data(), s.filled, kRecError)) ++c.numErrors;
  if (c.anyOutput) {
    const XMessageRow* row = ErrorRow(s.buffer[1]);
    if (row == nullptr) row = &ExtensionErrorRow();
    VKOutputLine(c, "err*", row->name);
    VKDecodeRow(c, ViewOf(c, s), *row, kKindError);
  }
  VKStreamReset(s);
}

void VKStatisticsRecord(TraceConnection& c, StreamBuffer& s) {
  // Shown from the record itself: in a live trace the in-memory image is
  // newer than the file's and must not be overwritten by it.
  TraceFileStatistics st{};
  std::memcpy(&st, s.data(), std::min<size_t>(s.filled, sizeof st));
  VKOutputLine(c, "head:", "TraceFileStatistics");
  char line[200];
  auto text = [&](const char* label, long value) {
    std::snprintf(line, sizeof line, "%-30s %ld", label, value);
    VKOutputText(c, line, '_');
  };
  text("num_requests", st.num_requests);
  text("num_replies", st.num_replies);
  text("num_events", st.num_events);
  text("num_errors", st.num_errors);
  text("num_bookmarks", st.num_bookmarks);
  text("num_records", st.num_records);
  std::snprintf(line, sizeof line, "%-30s %u", "max_record_size", st.max_record_size);
  VKOutputText(c, line, '_');
  text("client_bytes_written", st.client_bytes_written);
  text("server_bytes_written", st.server_bytes_written);
  text("logfile_bytes_written", st.logfile_bytes_written);
  std::snprintf(line, sizeof line, "%-30s %d", "prog_version", st.prog_version);
  VKOutputText(c, line, '_');
  std::snprintf(line, sizeof line, "%-30s %.160s", "filename", c.path.c_str());
  VKOutputText(c, line, '_');
  std::snprintf(line, sizeof line, "%-30s %s", "byte_order", c.lsb() ? "LSB format" : "MSB format");
  VKOutputText(c, line, '_');
  VKStreamReset(s);
}

void VKBookmarkRecord(TraceConnection& c, StreamBuffer& s) {
  if (!c.bookmark) c.bookmark = std::make_unique<TraceBookmark>();
  std::memset(c.bookmark.get(), 0, sizeof(TraceBookmark));
  std::memcpy(c.bookmark.get(), s.data(), std::min<size_t>(s.filled, sizeof(TraceBookmark)));
  // A file's texts need not be terminated.
  c.bookmark->name[sizeof c.bookmark->name - 1] = 0;
  c.bookmark->notes[sizeof c.bookmark->notes - 1] = 0;
  VKOutputLine(c, "book=", c.bookmark->name);
  VKOutputText(c, c.bookmark->notes, '>');
  VKStreamReset(s);
}

bool VKProcessStoredRecord(TraceConnection& c, StreamBuffer& s, uint16_t type) {
  // What a file must hold for each record before any processor reads it.
  const uint8_t* p = s.data();
  uint32_t n = s.filled;
  bool ok = true;
  switch (type) {
    case kRecStatistics:
      ok = n == sizeof(TraceFileStatistics);
      break;
    case kRecBookmark:
      ok = n == sizeof(TraceBookmark);
      break;
    case kRecClientSetup:
      ok = n >= 12;
      break;
    case kRecServerSetup:
      ok = n >= 8;
      break;
    case kRecRequest:
      ok = n >= 4 && RequestRow(p[0]) != nullptr;
      break;
    case kRecReply:
      ok = n >= 32 && p[0] == 1;
      break;
    case kRecEvent:
      ok = n >= 32 && EventRow(p[0] & 0x7F) != nullptr;
      break;
    case kRecError:
      ok = n >= 32 && p[0] == 0;
      break;
    case kRecEnd:
      ok = n == 0;
      break;
    default:
      ok = false;
  }
  if (!ok) {
    VKDebugPrint(*c.tracer, "record type %u of %u bytes does not fit its kind\n", type, n);
    VKReportError(*c.tracer, kErrFileBadFormat, kModFilter, __LINE__);
    VKStreamReset(s);
    return false;
  }
  switch (type) {
    case kRecStatistics:
      VKStatisticsRecord(c, s);
      break;
    case kRecBookmark:
      VKBookmarkRecord(c, s);
      break;
    case kRecClientSetup:
    case kRecServerSetup:
      VKSetupRecord(c, s, type);
      break;
    case kRecRequest:
      VKRequestRecord(c, s);
      break;
    case kRecReply:
      VKReplyRecord(c, s);
      break;
    case kRecEvent:
      VKEventRecord(c, s);
      break;
    case kRecError:
      VKErrorRecord(c, s);
      break;
    default:
      VKStreamReset(s);
      break;
  }
  return true;
}

}  // namespace pcv::tracer
