#include "tools/tracer/trace_file.h"

#include <cstring>

#include "tools/tracer/record_processing.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

using namespace testing;

class TraceFileTest : public TracerTest {
 protected:
  // A live trace on slot 0 of one session: set-up, set-up reply, then the
  // given client and server messages in order, then closed.
  void RecordSession(const std::vector<std::pair<bool, Bytes>>& messages, bool lsb = true) {
    TraceConnection& c = conn();
    ASSERT_TRUE(VKStartTrace(c));
    Feed(true, ClientSetup(lsb).b);
    Feed(false, ServerSetup("Vendor", lsb).b);
    for (const auto& [fromClient, bytes] : messages) Feed(fromClient, bytes);
    ASSERT_TRUE(VKEndTrace(c));
  }
  void Feed(bool fromClient, const Bytes& b) {
    if (fromClient) {
      VKFeedFromClient(conn(), b.data(), static_cast<uint32_t>(b.size()));
    } else {
      VKFeedFromServer(conn(), b.data(), static_cast<uint32_t>(b.size()));
    }
  }
  std::string TraceBytes() { return ReadHostFile(host(conn().path)); }
};

TEST_F(TraceFileTest, VKNextTraceName_NumbersAndStoresLastNo) {
  tracer_->settings.traceLastNo = 7;
  int n = 0;
  EXPECT_EQ(VKNextTraceName(*tracer_, &n), "c:\\traces\\trace_08.trc");
  EXPECT_EQ(n, 8);
  EXPECT_EQ(tracer_->settings.traceLastNo, 8);
  tracer_->settings.traceDirectory = "c:\\traces\\";
  EXPECT_EQ(VKNextTraceName(*tracer_, &n), "c:\\traces\\trace_09.trc");
}

TEST_F(TraceFileTest, VKNextTraceName_SkipsNumbersWhoseShortNameExists) {
  // trace_100.trc .. trace_109.trc are all stored as trace_10.trc on DOS.
  WriteHost("c:\\traces\\trace_10.trc", "trace ten");
  tracer_->settings.traceLastNo = 99;
  int n = 0;
  EXPECT_EQ(VKNextTraceName(*tracer_, &n), "c:\\traces\\trace_11.trc");
  EXPECT_EQ(n, 110);
  EXPECT_EQ(tracer_->settings.traceLastNo, 110);

  // A prefix too long for any digit to survive: every number collides once
  // one file exists, and the open fails instead of overwriting it.
  tracer_->settings.tracePrefix = "longname";
  WriteHost("c:\\traces\\longname", "");
  WriteHost("c:\\traces\\longname.trc", "keep me");
  EXPECT_EQ(VKNextTraceName(*tracer_, &n), "");
  EXPECT_FALSE(VKStartTrace(conn()));
  EXPECT_EQ(tracer_->errorCode, kErrFileOpen);
  EXPECT_EQ(ReadHostFile(host("c:\\traces\\longname.trc")), "keep me");
  EXPECT_EQ(ReadHostFile(host("c:\\traces\\trace_10.trc")), "trace ten");
}

TEST(DosShortName_Path, CutsBaseAndExtension) {
  EXPECT_EQ(DosShortName("c:\\t\\trace_100.trc"), "c:\\t\\trace_10.trc");
  EXPECT_EQ(DosShortName("c:\\t\\abc.text"), "c:\\t\\abc.tex");
  EXPECT_EQ(DosShortName("x_01.trc"), "x_01.trc");
}

TEST_F(TraceFileTest, VKTraceOpen_FailureShowsItsOwnBox) {
  std::string name = "c:\\nodir\\x.trc";
  EXPECT_FALSE(VKTraceOpen(conn(), &name, kTraceRead));
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "Was unable to open file \"c:\\nodir\\x.trc\" for read access.\n");
  EXPECT_EQ(host_.boxes[0].title, "ZEBtrace - Error");
  EXPECT_EQ(tracer_->errorCode, kErrFileOpen);
}

TEST_F(TraceFileTest, Session_RecordsByteExactFile) {
  Msg req = Request(43, 1);  // GetInputFocus
  RecordSession({
      {true, req.b}
  });
  std::string bytes = TraceBytes();
  auto recs = ParseTraceFile(bytes);
  ASSERT_EQ(recs.size(), 5u);
  const uint16_t types[] = {256, 258, 257, 259, 263};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(recs[i].magic, 0xDEAD);
    EXPECT_EQ(recs[i].type, types[i]);
  }
  EXPECT_EQ(recs[1].payload, ClientSetup().b);
  EXPECT_EQ(recs[2].payload, ServerSetup("Vendor").b);
  EXPECT_EQ(recs[3].payload, req.b);
  EXPECT_TRUE(recs[4].payload.empty());
  // Header bytes as stored: AD DE, type, length, little-endian.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xAD\xDE\x00\x01\x34\x00", 6));

  alignas(4) TraceFileStatistics st;
  ASSERT_EQ(recs[0].payload.size(), sizeof st);
  std::memcpy(&st, recs[0].payload.data(), sizeof st);
  EXPECT_STREQ(st.signature, "ZEBTrace");
  EXPECT_EQ(+st.prog_version, 1);
  EXPECT_EQ(+st.byte_order, 1);
  EXPECT_EQ(+st.num_records, 5);
  EXPECT_EQ(+st.logfile_bytes_written,
            static_cast<int32_t>(52 + ClientSetup().b.size() + ServerSetup("Vendor").b.size() + 4));
  EXPECT_EQ(+st.max_record_size, 52);
  EXPECT_EQ(+st.num_requests, 1);
  EXPECT_EQ(+st.server_bytes_written, static_cast<int32_t>(ClientSetup().b.size() + 4));
  EXPECT_EQ(+st.client_bytes_written, static_cast<int32_t>(ServerSetup("Vendor").b.size()));
  // Closed and reopened for reading.
  EXPECT_TRUE(conn().openForReading);
  EXPECT_FALSE(conn().openForWriting);
}

TEST_F(TraceFileTest, VKTraceRead_BadHeadersAndPayloads) {
  auto header = [](uint16_t magic, uint16_t type, uint16_t len) {
    return std::string{static_cast<char>(magic), static_cast<char>(magic >> 8),
                       static_cast<char>(type),  static_cast<char>(type >> 8),
                       static_cast<char>(len),   static_cast<char>(len >> 8)};
  };
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t error;
  } cases[] = {
      {"magic 0xDEAE", header(0xDEAE, 259,                        0),          kErrFileBadFormat},
      {"type 255",     header(0xDEAD, 255,                        0),          kErrFileBadFormat},
      {"type 265",     header(0xDEAD, 265,                        0),          kErrFileBadFormat},
      {"short header", header(0xDEAD, 259,                        4).substr(0, 5),                kErrFileRead},
      {"payload beyond the buffer",              header(0xDEAD, 259, 64) + std::string(64,         '\0'),      kErrFileRead},
      {"short payload",  header(0xDEAD,               259,                           8) + "abc",                        kErrFileRead                  },
  };
  for (const Case& k : cases) {
    WriteHost("c:\\traces\\bad.trc", k.bytes);
    TraceConnection& c = conn();
    std::string name = "c:\\traces\\bad.trc";
    ASSERT_TRUE(VKTraceOpen(c, &name, kTraceRead));
    VKStreamGrow(c, c.readBuffer, 16);
    tracer_->errorCode = 0;
    uint16_t type = 0;
    EXPECT_EQ(VKTraceRead(c, c.readBuffer, &type), -1) << k.what;
    EXPECT_EQ(tracer_->errorCode, k.error) << k.what;
    VKReleaseConnection(c);
  }
}

TEST_F(TraceFileTest, VKTraceSeek_WithoutFileIsInternalLogic) {
  EXPECT_FALSE(VKTraceSeek(conn(), 0, TraceFileIo::kSeekSet));
  EXPECT_EQ(tracer_->errorCode, kErrInternalLogic);
}

TEST_F(TraceFileTest, VKTraceWrite_ShortWriteKeepsCounts) {
  TraceConnection& c = conn();
  ASSERT_TRUE(VKStartTrace(c));
  int32_t records = c.stats.num_records, bytes = c.stats.logfile_bytes_written;
  io_->FailWritesAfter(0);
  Feed(true, ClientSetup().b);
  // Records are held back and written in large pieces: the short write shows
  // when they go to the file, and the counts go back to what it holds.
  EXPECT_FALSE(VKFlushTraceWrites(c));
  EXPECT_EQ(tracer_->errorCode, kErrFileWrite);
  EXPECT_EQ(+c.stats.num_records, records);
  EXPECT_EQ(+c.stats.logfile_bytes_written, bytes);
}

// Writes a trace file from a list of raw records after a valid statistics record.
std::string MakeTrace(const std::vector<std::pair<uint16_t, Bytes>>& records,
                      int32_t numRecords = -1, uint16_t maxRecord = 0) {
  auto header = [](uint16_t type, size_t len) {
    return std::string{'\xAD',
                       '\xDE',
                       static_cast<char>(type),
                       static_cast<char>(type >> 8),
                       static_cast<char>(len),
                       static_cast<char>(len >> 8)};
  };
  TraceFileStatistics st{};
  std::strcpy(st.signature, "ZEBTrace");
  st.prog_version = 1;
  st.byte_order = 1;
  st.num_records = numRecords >= 0 ? numRecords : static_cast<int32_t>(records.size() + 1);
  uint16_t largest = 52;
  for (auto& r : records)
    largest = std::max<uint16_t>(largest, static_cast<uint16_t>(r.second.size()));
  st.max_record_size = maxRecord ? maxRecord : largest;
  std::string out = header(256, 52) + std::string(reinterpret_cast<char*>(&st), 52);
  for (auto& [type, payload] : records)
    out += header(type, payload.size()) + std::string(payload.begin(), payload.end());
  return out;
}

TEST_F(TraceFileTest, VKReplayTrace_DamagedFilesGiveTheTracerError) {
  Msg internAtom = Request(16, 2);
  internAtom.u16(4, 0xFFFF);  // name length far beyond the request
  Msg getProp = Reply(6, 0);
  getProp.u8(1, 32).u32(8, 31).u32(16, 0x40000000);  // value length beyond the reply
  getProp.u16(2, 6);                                 // reply row 6 (GetPropertyReply)
  Msg changeProp = Request(18, 6);
  changeProp.u8(16, 8).u32(12, 31).u32(20, 0xFFFFFFFF);
  Msg createWin = Request(1, 8);
  createWin.u32(28, 0x7FFF);  // 15 values announced, none present
  Msg vendorSetup = ServerSetup("V");
  vendorSetup.u16(24, 60000);
  Msg badReplyRow = Reply(77);
  struct Case {
    const char* what;
    std::string file;
    uint16_t error;  // 0: replays, nothing read past the record
  } cases[] = {
      {"empty file",                         "",                                                kErrFileRead},
      {"first record not statistics",
       MakeTrace({}).substr(0,                                                                  2) + std::string("\xDE\x03\x01\x00\x00",5), kErrFileBadFormat},
      {"statistics of 20 bytes",                   std::string("\xAD\xDE\x00\x01\x14\x00",                                                                    6) + std::string(20,'x'),
       kErrFileBadFormat},
      {"request of 2 bytes",                 MakeTrace({{259, {43, 0}}}),kErrFileBadFormat},
      {"request opcode 200",                 MakeTrace({{259, Request(200, 1).b}}),                       kErrFileBadFormat},
      {"request opcode 0",                 MakeTrace({{259, Request(0, 1).b}}),             kErrFileBadFormat},
      {"reply of 10 bytes",                   MakeTrace({{260, Bytes(10, 1)}}),                 kErrFileBadFormat},
      {"event code 0",                  MakeTrace({{261, Event(0).b}}),                 kErrFileBadFormat},
      {"event code 40",                       MakeTrace({{261, Event(40).b}}),                         kErrFileBadFormat},
      {"error record not starting with 0",                      MakeTrace({{262, Event(2).b}}),                  kErrFileBadFormat},
      {"bookmark of 10 bytes",   MakeTrace({{264, Bytes(10, 'a')}}), kErrFileBadFormat},
      {"end record with payload",               MakeTrace({{263, Bytes(4, 0)}}),                            kErrFileBadFormat},
      {"record larger than max_record_size",
       MakeTrace({{259, Request(43, 1).b}, {259, Request(16, 64).b}},                -1,60), kErrFileRead},
      {"more records announced than present", MakeTrace({{259, Request(43, 1).b}},                           9),
       kErrFileRead},
      {"reply row 77",                        MakeTrace({{260, badReplyRow.b}}),                                                                         kErrInternalLogic},
      {"name length beyond the request",                                  MakeTrace({{259, internAtom.b}}),                                                                            0},
      {"property value beyond the reply",MakeTrace({{260, getProp.b}}),0},
      {"property data beyond the request",MakeTrace({{259, changeProp.b}}),0},
      {"value list shorter than its mask",                            MakeTrace({{259, createWin.b}}),                                                                                                                                         0                                                                                                 },
      {"vendor beyond the set-up",                                  MakeTrace({{257, vendorSetup.b}}),                                                                                                                                           0                                                                                                                                      },
  };
  for (const Case& k : cases) {
    WriteHost("c:\\traces\\dmg_01.trc", k.file);
    TraceConnection& c = conn();
    VKReleaseConnection(c);
    c.hasListingWindow = true;
    tracer_->errorCode = 0;
    std::string name = "c:\\traces\\dmg_01.trc";
    bool ok = VKReplayTrace(c, &name);
    EXPECT_EQ(tracer_->errorCode, k.error) << k.what;
    if (k.error == 0) {
      EXPECT_TRUE(ok) << k.what;
      // Print it too: every list decoder runs in full there.
      EXPECT_TRUE(VKPrintTrace(c, "c:\\traces\\dmg.prt")) << k.what;
      EXPECT_EQ(tracer_->errorCode, 0) << k.what;
    } else if (k.error != kErrInternalLogic) {
      EXPECT_FALSE(ok) << k.what;
    }
  }
  VKReleaseConnection(conn());
  EXPECT_EQ(io_->OpenCount(), 0u);
}

TEST_F(TraceFileTest, VKReplayTrace_ListsRecordsWithOffsets) {
  RecordSession({
      {true,      Request(43, 1).b},
      {false,     Reply(1).b},
      {false, Event(12,       1).b    }
  });
  TraceConnection& c = conn();
  c.hasListingWindow = true;
  ASSERT_TRUE(VKReplayTrace(c, nullptr));
  std::vector<std::string> expect = {"--start of trace records--", "head: TraceFileStatistics\t0",
                                     "ini> StartUpClient\t58",     "ini< StartUpServer\t76",
                                     "req> GetInputFocus\t130",    "rep< GetInputFocusReply\t140",
                                     "evt- Expose\t178",           "--end of trace records--"};
  EXPECT_EQ(c.listingLines, expect);
  EXPECT_TRUE(c.listingComplete);
  EXPECT_EQ(c.listingSelection, 0);
  EXPECT_EQ(host_.progressTotal, 7);
  EXPECT_FALSE(c.writing);

  VKDecodeListingLine(c, "rep< GetInputFocusReply\t140");
  EXPECT_EQ(c.detailLines, (std::vector<std::string>{"revert-to None", "focus None"}));
  VKDecodeListingLine(c, "head: TraceFileStatistics\t0");
  ASSERT_GE(c.detailLines.size(), 3u);
  EXPECT_EQ(c.detailLines[0], "record_type: TraceFileStatistics");
  EXPECT_EQ(c.detailLines[1], "_num_requests                   1");
  EXPECT_FALSE(c.detail);
}

TEST_F(TraceFileTest, Bookmark_DecodesAndPrintsNoteLines) {
  TraceBookmark bm{};
  bm.valid = 1;
  std::strcpy(bm.name, "Mark one");
  std::strcpy(bm.notes, "first\r\nsecond\r\nthird");
  Bytes payload(reinterpret_cast<uint8_t*>(&bm), reinterpret_cast<uint8_t*>(&bm) + sizeof bm);
  WriteHost("c:\\traces\\bm_03.trc", MakeTrace({
                                         {264, payload}
  }));
  TraceConnection& c = conn();
  c.hasListingWindow = true;
  std::string name = "c:\\traces\\bm_03.trc";
  ASSERT_TRUE(VKReplayTrace(c, &name));
  EXPECT_EQ(c.fileNumber, 3);
  ASSERT_EQ(c.listingLines.size(), 4u);
  EXPECT_EQ(c.listingLines[2], "book= Mark one\t58");

  VKDecodeListingLine(c, c.listingLines[2]);
  EXPECT_EQ(c.detailLines,
            (std::vector<std::string>{"record_type: one", ">first", ">second", ">third"}));

  ASSERT_TRUE(VKPrintTrace(c, "c:\\traces\\bm_03.prt"));
  std::string prt = ReadHostFile(host("c:\\traces\\bm_03.prt"));
  EXPECT_NE(prt.find("book= Mark one\r\n\tfirst\r\n\tsecond\r\n\tthird\r\n"), std::string::npos);
  EXPECT_EQ(host_.boxes.back().text, "Trace saved to c:\\traces\\bm_03.prt");
  EXPECT_EQ(host_.boxes.back().title, "ZEBtrace - Save Printable Trace");
  EXPECT_EQ(host_.boxes.back().style, kMbIconInformation);
}

TEST_F(TraceFileTest, LiveTrace_DecodeThenWriteKeepsOffsets) {
  TraceConnection& c = conn();
  ASSERT_TRUE(VKStartTrace(c));
  c.hasListingWindow = true;
  c.SetOutput(true, false, false);
  Feed(true, ClientSetup().b);
  Feed(true, Request(43, 1).b);
  ASSERT_EQ(c.listingLines.size(), 2u);
  EXPECT_EQ(c.listingLines[1], "req> GetInputFocus\t76");
  // Reading a record moves the file position; the next write still lands
  // at the end and its listing offset is right.
  VKDecodeListingLine(c, c.listingLines[0]);
  Feed(true, Request(43, 1).b);
  EXPECT_EQ(c.listingLines.back(), "req> GetInputFocus\t86");
  // A printed copy of the live trace leaves its counts as they were.
  int32_t records = c.stats.num_records;
  ASSERT_TRUE(VKPrintTrace(c, "c:\\traces\\live.prt"));
  EXPECT_EQ(c.stats.num_records, records);
  EXPECT_NE(ReadHostFile(host("c:\\traces\\live.prt")).find("req> GetInputFocus\r\n"),
            std::string::npos);
  Feed(true, Request(43, 1).b);
  ASSERT_TRUE(VKEndTrace(c));
  auto recs = ParseTraceFile(TraceBytes());
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs[4].type, kRecRequest);
  EXPECT_EQ(recs[5].type, kRecEnd);
}

}  // namespace
}  // namespace pcv::tracer

namespace pcv::tracer {
namespace {

using namespace testing;

class ReplayTest : public TraceFileTest {};

TEST_F(ReplayTest, VKReplayTrace_MsbTraceDecodesBigEndian) {
  Msg geo = Reply(1, 0, false);
  geo.u8(1, 8).u32(8, 0x1ba).u16(12, 3).u16(14, 4).u16(16, 640).u16(18, 480).u16(20, 2);
  RecordSession(
      {
          {true,      Request(14, 2, false).b},
          {false, geo.b          }
  },
      false);
  TraceConnection& c = conn();
  VKReleaseConnection(c);
  c.hasListingWindow = true;
  std::string path = "c:\\traces\\trace_01.trc";
  ASSERT_TRUE(VKReplayTrace(c, &path));
  EXPECT_EQ(c.byteOrder, 0);
  ASSERT_EQ(c.listingLines.size(), 7u);
  EXPECT_EQ(c.listingLines[5].rfind("rep< GetGeometryReply\t", 0), 0u);
  VKDecodeListingLine(c, c.listingLines[5]);
  EXPECT_EQ(c.detailLines, (std::vector<std::string>{"depth 8", "root 0x1ba", "x,y 3,4",
                                                     "width,height 640,480", "border-width 2"}));
  VKDecodeListingLine(c, c.listingLines[1]);
  EXPECT_EQ(c.detailLines.back(), "_byte_order                     MSB format");
}

TEST_F(ReplayTest, VKReplayTrace_ProgressEveryTwentyRecords) {
  std::vector<std::pair<bool, Bytes>> msgs;
  for (int i = 0; i < 50; ++i) msgs.push_back({true, Request(8, 2).b});
  RecordSession(msgs);  // 54 records with the end record
  TraceConnection& c = conn();
  c.hasListingWindow = true;
  ASSERT_TRUE(VKReplayTrace(c, nullptr));
  EXPECT_EQ(host_.progressTotal, 54);
  EXPECT_EQ(host_.progressDone, (std::vector<long>{20, 40}));
  EXPECT_EQ(c.listingLines.size(), 2u + 53u);
}

}  // namespace
}  // namespace pcv::tracer

namespace pcv::tracer {
namespace {

TEST(TraceRecords_Layout, EveryFieldAtItsOffset) {
  struct Field {
    const char* name;
    size_t offset, size, wantOffset, wantSize;
  };
#define FIELD(type, member, off, size)                               \
  Field {                                                            \
#member, offsetof(type, member), sizeof(type::member), off, size \
  }
  const Field fields[] = {
      FIELD(TraceRecordHeader, magic, 0, 2),
      FIELD(TraceRecordHeader, type, 2, 2),
      FIELD(TraceRecordHeader, length, 4, 2),
      FIELD(TraceFileStatistics, signature, 0, 10),
      FIELD(TraceFileStatistics, prog_version, 10, 2),
      FIELD(TraceFileStatistics, byte_order, 12, 2),
      FIELD(TraceFileStatistics, max_record_size, 14, 2),
      FIELD(TraceFileStatistics, num_records, 16, 4),
      FIELD(TraceFileStatistics, client_bytes_written, 20, 4),
      FIELD(TraceFileStatistics, server_bytes_written, 24, 4),
      FIELD(TraceFileStatistics, logfile_bytes_written, 28, 4),
      FIELD(TraceFileStatistics, num_requests, 32, 4),
      FIELD(TraceFileStatistics, num_replies, 36, 4),
      FIELD(TraceFileStatistics, num_events, 40, 4),
      FIELD(TraceFileStatistics, num_errors, 44, 4),
      FIELD(TraceFileStatistics, num_bookmarks, 48, 4),
      FIELD(TraceBookmark, valid, 0, 2),
      FIELD(TraceBookmark, name, 2, 64),
      FIELD(TraceBookmark, notes, 66, 256),
  };
#undef FIELD
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.wantOffset) << f.name;
    EXPECT_EQ(f.size, f.wantSize) << f.name;
  }
}

}  // namespace
}  // namespace pcv::tracer
