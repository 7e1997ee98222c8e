#include "tools/tracer/trace_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "tools/tracer/direct_link.h"
#include "tools/tracer/record_processing.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/tracer_errors.h"
#include "tools/tracer/tracer_helpers.h"

namespace pcv::tracer {
namespace {

// Numbers past this are not tried: with a 5-character prefix only two digits
// survive the 8.3 cut, so a full directory would otherwise be searched forever.
constexpr int kMaxTraceNameTries = 1000;

std::string FormatPath(const std::string& dir, const std::string& prefix, int number) {
  char num[16];
  std::snprintf(num, sizeof num, "_%02d.trc", number);
  return dir + "\\" + prefix + num;
}

struct SavedOutput {
  explicit SavedOutput(TraceConnection& c)
      : c(c), listing(c.listing), print(c.print), detail(c.detail), writing(c.writing) {}
  ~SavedOutput() {
    c.SetOutput(listing, print, detail);
    c.writing = writing;
  }
  TraceConnection& c;
  bool listing, print, detail, writing;
};

// Reads the first record, which must be the statistics record, into the image.
bool ReadStatistics(TraceConnection& c) {
  if (!VKStreamGrow(c, c.readBuffer, sizeof(TraceFileStatistics))) return false;
  uint16_t type = 0;
  int32_t n = VKTraceRead(c, c.readBuffer, &type);
  if (n < 0) return false;
  if (type != kRecStatistics || n != static_cast<int32_t>(sizeof(TraceFileStatistics))) {
    VKReportError(*c.tracer, kErrFileBadFormat, kModFilter, __LINE__);
    VKStreamReset(c.readBuffer);
    return false;
  }
  std::memcpy(&c.stats, c.readBuffer.data(), sizeof c.stats);
  c.byteOrder = c.stats.byte_order == 1 ? 1 : 0;
  return VKStreamGrow(c, c.readBuffer, std::max<uint32_t>(c.stats.max_record_size, 1));
}

// Processes the statistics record already in the read buffer and every
// record after it, until the end record, an error or num_records records.
bool ProcessRecordsShown(TraceConnection& c, bool withProgress) {
  TracerHost& host = c.tracer->host;
  long total = c.stats.num_records;
  long step = std::max<long>(total / 100, 20);
  if (withProgress) host.ProgressTotal(total);
  if (!VKProcessStoredRecord(c, c.readBuffer, kRecStatistics)) return false;
  long done = 1;
  while (done < total) {
    uint16_t type = 0;
    if (VKTraceRead(c, c.readBuffer, &type) < 0) return false;
    ++done;
    if (!VKProcessStoredRecord(c, c.readBuffer, type)) return false;
    if (type == kRecEnd) break;
    if (withProgress && done % step == 0) {
      host.ProgressDone(done);
      host.DispatchPending();
    }
  }
  return true;
}

bool ProcessRecords(TraceConnection& c, bool withProgress) {
  const bool ok = ProcessRecordsShown(c, withProgress);
  if (withProgress) c.tracer->host.ProgressEnd();
  return ok;
}

}  // namespace

std::string DosShortName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find('.');
  std::string base = name.substr(0, std::min<size_t>(dot, 8));
  if (dot == std::string::npos) return dir + base;
  return dir + base + "." + name.substr(dot + 1, 3);
}

std::string VKNextTraceName(TracerState& t, int* number) {
  std::string dir = t.settings.traceDirectory;
  if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  for (int tries = 0; tries < kMaxTraceNameTries; ++tries) {
    int n = ++t.settings.traceLastNo;
    // DOS keeps 8.3 names: trace_100.trc is stored as trace_10.trc, so a
    // number whose stored name exists would overwrite another trace.
    std::string path = DosShortName(FormatPath(dir, t.settings.tracePrefix, n));
    if (!t.io.Exists(path)) {
      if (number) *number = n;
      return path;
    }
  }
  return "";
}

bool VKTraceOpen(TraceConnection& c, const std::string* name, TraceOpenMode mode) {
  TracerState& t = *c.tracer;
  int number = 0;
  std::string path = name ? *name : VKNextTraceName(t, &number);
  TraceFileIo::Handle h = TraceFileIo::kBadFile;
  if (!path.empty())
    h = mode == kTraceRead ? t.io.Open(path, TraceFileIo::kRead) : t.io.Create(path);
  if (h == TraceFileIo::kBadFile) {
    char text[300];
    std::snprintf(text, sizeof text, "Was unable to open file \"%.200s\" for %s access.\n",
                  path.empty() ? FormatPath(t.settings.traceDirectory, t.settings.tracePrefix,
                                            t.settings.traceLastNo)
                                     .c_str()
                               : path.c_str(),
                  mode == kTraceRead ? "read" : "write/create");
    t.host.MessageBox(text, kErrorBoxTitle, kMbOk);
    VKRecordError(t, kErrFileOpen, kModFile, __LINE__);
    return false;
  }
  c.file = h;
  c.path = path;
  if (!name) c.fileNumber = number;
  if (mode == kTraceRead) {
    c.openForReading = true;
    c.readPos = c.lastReadPos = 0;
  } else {
    c.openForWriting = true;
    c.writePos = c.lastWritePos = 0;
  }
  return true;
}

namespace {
// Held-back records are written once they reach this size.
constexpr size_t kTraceWriteFlushAt = 64 * 1024;
}  // namespace

bool VKFlushTraceWrites(TraceConnection& c) {
  if (c.writeBuffer.empty()) return true;
  TracerState& t = *c.tracer;
  const uint32_t n = static_cast<uint32_t>(c.writeBuffer.size());
  const bool ok =
      c.file != TraceFileIo::kBadFile && t.io.Write(c.file, c.writeBuffer.data(), n) == n;
  c.writeBuffer.clear();
  if (!ok) {
    c.stats.num_records = c.flushedRecords;
    c.stats.logfile_bytes_written = c.flushedLogBytes;
    VKReportError(t, kErrFileWrite, kModFile, __LINE__);
    return false;
  }
  c.flushedRecords = c.stats.num_records;
  c.flushedLogBytes = c.stats.logfile_bytes_written;
  return true;
}

bool VKTraceWrite(TraceConnection& c, const void* payload, uint32_t length, uint16_t type) {
  TracerState& t = *c.tracer;
  if (c.file == TraceFileIo::kBadFile || length > kMaxRecordPayload) {
    VKReportError(t, kErrFileWrite, kModFile, __LINE__);
    return false;
  }
  if (c.seekToEnd) {
    // A read or seek moved the file position; the write position goes back
    // to the end with it, so that listing offsets stay right.
    if (!VKFlushTraceWrites(c)) return false;
    int32_t end = t.io.Seek(c.file, 0, TraceFileIo::kSeekEnd);
    c.seekToEnd = false;
    if (end >= 0) c.writePos = end;
  }
  TraceRecordHeader h{kTraceMagic, type, static_cast<uint16_t>(length)};
  const auto* hb = reinterpret_cast<const uint8_t*>(&h);
  c.writeBuffer.insert(c.writeBuffer.end(), hb, hb + sizeof h);
  if (length > 0) {
    const auto* pb = static_cast<const uint8_t*>(payload);
    c.writeBuffer.insert(c.writeBuffer.end(), pb, pb + length);
  }
  c.lastWritePos = c.writePos;
  c.writePos += static_cast<int32_t>(sizeof h + length);
  c.stats.logfile_bytes_written += static_cast<int32_t>(length);
  c.stats.num_records += 1;
  if (length > c.stats.max_record_size) c.stats.max_record_size = static_cast<uint16_t>(length);
  if (c.writeBuffer.size() >= kTraceWriteFlushAt) return VKFlushTraceWrites(c);
  return true;
}

int32_t VKTraceRead(TraceConnection& c, StreamBuffer& buf, uint16_t* type) {
  TracerState& t = *c.tracer;
  VKStreamReset(buf);
  if (!VKFlushTraceWrites(c)) return -1;
  TraceRecordHeader h{};
  if (c.file == TraceFileIo::kBadFile || t.io.Read(c.file, &h, sizeof h) != sizeof h) {
    VKReportError(t, kErrFileRead, kModFile, __LINE__);
    return -1;
  }
  if (h.magic != kTraceMagic || h.type < kRecFirst || h.type > kRecLast) {
    VKReportError(t, kErrFileBadFormat, kModFile, __LINE__);
    return -1;
  }
  c.lastReadPos = c.readPos;
  c.readPos += static_cast<int32_t>(sizeof h + h.length);
  if (h.length > buf.buffer.size() ||
      (h.length > 0 && t.io.Read(c.file, buf.buffer.data(), h.length) != h.length)) {
    VKReportError(t, kErrFileRead, kModFile, __LINE__);
    return -1;
  }
  buf.filled = h.length;
  buf.expected = h.length;
  if (c.openForWriting) c.seekToEnd = true;
  *type = h.type;
  return h.length;
}

bool VKTraceSeek(TraceConnection& c, int32_t offset, TraceFileIo::Origin origin) {
  TracerState& t = *c.tracer;
  if (c.file == TraceFileIo::kBadFile) {
    VKReportError(t, kErrInternalLogic, kModFile, __LINE__);
    return false;
  }
  if (!VKFlushTraceWrites(c)) return false;
  int32_t pos = t.io.Seek(c.file, offset, origin);
  if (pos < 0) {
    VKReportError(t, kErrFileRead, kModFile, __LINE__);
    return false;
  }
  if (c.openForReading) {
    c.readPos = c.lastReadPos = pos;
  } else {
    c.writePos = c.lastWritePos = pos;
    c.seekToEnd = true;
  }
  return true;
}

bool VKRewriteStatistics(TraceConnection& c) {
  TracerState& t = *c.tracer;
  if (!VKFlushTraceWrites(c)) return false;
  if (c.file == TraceFileIo::kBadFile || t.io.Seek(c.file, 0, TraceFileIo::kSeekSet) != 0) {
    VKReportError(t, kErrFileWrite, kModFile, __LINE__);
    return false;
  }
  c.seekToEnd = false;
  TraceFileStatistics& s = c.stats;
  s.client_bytes_written = c.clientBytesWritten;
  s.server_bytes_written = c.serverBytesWritten;
  s.num_requests = c.numRequests;
  s.num_replies = c.numReplies;
  s.num_events = c.numEvents;
  s.num_errors = c.numErrors;
  s.num_bookmarks = c.numBookmarks;
  s.byte_order = c.lsb() ? 1 : 0;
  // Written in place: the rewrite is not a record of its own and counts nothing.
  TraceRecordHeader h{kTraceMagic, kRecStatistics, sizeof s};
  bool ok =
      t.io.Write(c.file, &h, sizeof h) == sizeof h && t.io.Write(c.file, &s, sizeof s) == sizeof s;
  c.seekToEnd = true;
  if (!ok) VKReportError(t, kErrFileWrite, kModFile, __LINE__);
  return ok;
}

void VKTraceClose(TraceConnection& c) {
  VKFlushTraceWrites(c);
  if (c.file != TraceFileIo::kBadFile) c.tracer->io.Close(c.file);
  c.file = TraceFileIo::kBadFile;
  c.openForReading = c.openForWriting = false;
  c.seekToEnd = false;
}

bool VKStartTrace(TraceConnection& c) {
  if (!VKTraceOpen(c, nullptr, kTraceWrite)) return false;
  c.stats = TraceFileStatistics{};
  std::strncpy(c.stats.signature, "ZEBTrace", sizeof c.stats.signature);
  c.stats.prog_version = 1;
  c.writeBuffer.clear();
  c.flushedRecords = c.flushedLogBytes = 0;
  // The statistics record goes to the file at once: from its start the file
  // is a trace another reader can open.
  if (!VKTraceWrite(c, &c.stats, sizeof c.stats, kRecStatistics) || !VKFlushTraceWrites(c))
    return false;
  c.inUse = true;
  c.active = true;
  c.writing = true;
  c.byteOrder = 0;
  c.sequence = 0;
  c.pending.clear();
  VKStreamStart(c);
  return true;
}

bool VKEndTrace(TraceConnection& c) {
  c.seekToEnd = true;
  bool ok = VKTraceWrite(c, nullptr, 0, kRecEnd);
  ok = VKRewriteStatistics(c) && ok;
  std::string path = c.path;
  VKTraceClose(c);
  c.writing = false;
  c.active = false;
  return VKTraceOpen(c, &path, kTraceRead) && ok;
}

void VKReleaseConnection(TraceConnection& c) {
  VKTraceClose(c);
  if (c.printFile != TraceFileIo::kBadFile) c.tracer->io.Close(c.printFile);
  TracerState* t = c.tracer;
  int slot = c.slot;
  c = TraceConnection{};
  c.tracer = t;
  c.slot = slot;
}

namespace {

bool ReplayTrace(TraceConnection& c, const std::string* name) {
  bool live = c.openForWriting;
  {
    SavedOutput saved(c);
    if (name) {
      VKTraceClose(c);
      if (!VKTraceOpen(c, name, kTraceRead)) return false;
      size_t slash = name->find_last_of("\\/");
      size_t us = name->find('_', slash == std::string::npos ? 0 : slash + 1);
      if (us != std::string::npos && c.fileNumber == 0) {
        c.fileNumber = VKDecimal16(std::string_view(*name).substr(us + 1));
      }
    } else {
      if (live) {
        VKRewriteStatistics(c);
      } else {
        VKDecodeListingLine(c, "\t0");
      }
      c.openForReading = true;
      if (!VKTraceSeek(c, 0, TraceFileIo::kSeekSet)) return false;
    }
    if (!ReadStatistics(c)) return false;
    c.writing = false;
    c.SetOutput(true, false, false);
    c.listingLines.clear();
    c.listingLines.push_back("--start of trace records--");
    c.detailLines.clear();
    c.listingComplete = false;
    if (!ProcessRecords(c, true)) {
      // A damaged file: the slot is closed completely.
      VKReleaseConnection(c);
      c.tracer->host.ProgressDone(0);
      return false;
    }
    if (!live) c.listingLines.push_back("--end of trace records--");
    c.listingSelection = 0;
    c.listingComplete = true;
  }
  return true;
}

}  // namespace

bool VKReplayTrace(TraceConnection& c, const std::string* name) {
  if (!c.hasListingWindow) return false;
  TracerState& t = *c.tracer;
  ++t.replaying;
  const bool ok = ReplayTrace(c, name);
  --t.replaying;
  VKLocalReleaseHeld(t);
  return ok;
}

void VKDecodeListingLine(TraceConnection& c, const std::string& line) {
  // The start, end and "from this point on" markers have nothing to show.
  if (!line.empty() && line[0] == '-') {
    c.detailLines.clear();
    return;
  }
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return;
  size_t blank = line.rfind(' ', tab);
  std::string name = blank == std::string::npos ? "" : line.substr(blank + 1, tab - blank - 1);
  size_t i = tab;
  while (i < line.size() && line[i] == '\t') ++i;
  uint32_t offset = VKDecimal32(std::string_view(line).substr(i));
  SavedOutput saved(c);
  c.writing = false;
  c.SetOutput(false, false, true);
  c.detailLines.clear();
  if (!VKTraceSeek(c, static_cast<int32_t>(offset), TraceFileIo::kSeekSet)) return;
  if (!name.empty()) VKOutputField(c, "record_type:", name);
  if (!VKStreamGrow(c, c.readBuffer,
                    std::max<uint32_t>(c.stats.max_record_size, sizeof(TraceFileStatistics))))
    return;
  uint16_t type = 0;
  if (VKTraceRead(c, c.readBuffer, &type) < 0) return;
  if (type != kRecEnd) VKProcessStoredRecord(c, c.readBuffer, type);
}

bool VKPrintTrace(TraceConnection& c, const std::string& outputPath) {
  TracerState& t = *c.tracer;
  c.printFile = t.io.Create(outputPath);
  if (c.printFile == TraceFileIo::kBadFile) {
    VKReportError(t, kErrFileOpen, kModFilter, __LINE__);
    return false;
  }
  c.printBuffer.clear();
  c.printFailed = false;
  bool ok;
  {
    SavedOutput saved(c);
    // A live trace's statistics on file are those of its start: bring them
    // up to date first, or reading them back would undo the writer's counts.
    if (c.openForWriting) VKRewriteStatistics(c);
    c.writing = false;
    c.SetOutput(false, true, false);
    ok = VKTraceSeek(c, 0, TraceFileIo::kSeekSet) && ReadStatistics(c) && ProcessRecords(c, false);
    ok = VKFlushPrint(c) && ok;
  }
  t.io.Close(c.printFile);
  c.printFile = TraceFileIo::kBadFile;
  if (ok) {
    char text[300];
    std::snprintf(text, sizeof text, "Trace saved to %.250s", outputPath.c_str());
    t.host.MessageBox(text, "ZEBtrace - Save Printable Trace", kMbOk | kMbIconInformation);
  }
  return ok;
}

}  // namespace pcv::tracer
