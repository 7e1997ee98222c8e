#include "tools/tracer/decode_tables.h"

#include <set>

#include "tools/tracer/list_decoders.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_file.h"

namespace pcv::tracer {
namespace {

using namespace testing;
using Lines = std::vector<std::string>;

class DecodeTest : public TracerTest {
 protected:
  // The detail lines of one message decoded with `row`.
  Lines Decode(const Msg& m, const XMessageRow* row, int kind) {
    TraceConnection& c = conn();
    c.byteOrder = m.lsb ? 1 : 0;
    c.SetOutput(false, false, true);
    EXPECT_NE(row, nullptr);
    if (!row) return {};
    VKDecodeRow(c, {m.b.data(), static_cast<uint32_t>(m.b.size()), m.lsb}, *row, kind);
    return c.detailLines;
  }
  static bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST(DecodeTables_Rows, CountsNamesAndReplyLinks) {
  testing::HostFileIo io;
  testing::RecordingHost host;
  TracerState t(io, host);
  int requests = 0, replies = 0, events = 0, errors = 0;
  for (int i = 0; i < 300; ++i) requests += RequestRow(i) != nullptr;
  for (int i = 0; i < 300; ++i) replies += ReplyRow(i) != nullptr;
  for (int i = 0; i < 300; ++i) events += EventRow(i) != nullptr;
  for (int i = 0; i < 300; ++i) errors += ErrorRow(i) != nullptr;
  EXPECT_EQ(requests, 119 + 2);  // core, NoOperation, ShapeExtension
  EXPECT_EQ(replies, 41);
  EXPECT_EQ(events, 33);
  EXPECT_EQ(errors, 17);
  EXPECT_STREQ(RequestRow(128)->name, "ShapeExtension");
  EXPECT_STREQ(RequestRow(127)->name, "NoOperation");
  EXPECT_EQ(RequestRow(120), nullptr);
  EXPECT_STREQ(ReplyRow(13)->name, "TranslateCoordsReply");
  EXPECT_STREQ(EventRow(34)->name, "MappingNotify");
  EXPECT_STREQ(ErrorRow(17)->name, "ImplementationError");
  // Every reply row is linked to exactly one request, and back.
  std::set<int> linked;
  for (int op = 0; op < kRequestRows; ++op) {
    if (int r = t.requestFlags[op].link) {
      EXPECT_EQ(t.replyFlags[r].link, op);
      std::string want = std::string(RequestRow(op)->name) + "Reply";
      if (op != 40 && op != 128) {
        EXPECT_EQ(ReplyRow(r)->name, want);
      }
      EXPECT_TRUE(linked.insert(r).second);
    }
  }
  EXPECT_EQ(linked.size(), 41u);
  EXPECT_EQ(t.requestFlags[43].link, 14);
  EXPECT_STREQ(AtomName(39), "Wm_Name");
  EXPECT_STREQ(AtomName(44), "Norm_SpacE");
  EXPECT_STREQ(AtomName(9), "Cut_Buffer0");
  EXPECT_STREQ(AtomName(68), "Wm_Transient_For");
  EXPECT_EQ(AtomName(69), nullptr);
  EXPECT_STREQ(LibraryRequestName(40), "XTranslateCoords");
  EXPECT_STREQ(LibraryRequestName(119), "XGetModifierMapping");
}

TEST_F(DecodeTest, CreateWindow_EventMaskValueList) {
  Msg m = Request(1, 9);
  m.u8(1, 24).u32(4, 0x200001).u32(8, 0x44).u16(12, 10).u16(14, 20).u16(16, 300).u16(18, 200);
  m.u16(20, 1).u16(22, 1).u32(24, 0).u32(28, 0x800).u32(32, 32773);
  Lines l = Decode(m, RequestRow(1), kKindRequest);
  Lines want = {"window 0x200001",
                "parent 0x44",
                "class InputOutput",
                "depth 24",
                "visual None",
                "x,y 10,20",
                "width,height 300,200",
                "border-width 1",
                "value-mask:  event-mask",
                "value-list:   ",
                "---event-mask 0x00008005",
                "----mask:  KeyPress | ButtonPress | Exposure"};
  EXPECT_EQ(l, want);
}

TEST_F(DecodeTest, ValueMasks_EmptyLongAndStackMode) {
  Msg empty = Request(2, 3);
  empty.u32(8, 0x80000000);
  EXPECT_EQ(Decode(empty, RequestRow(2), kKindRequest),
            (Lines{"window None", "value-mask:  *empty*", "value-list:  *none*"}));

  Msg gc = Request(56, 3 + 23);
  gc.u32(8, 0x7FFFFF);
  gc.u32(12, 6);  // function Xor
  Lines l = Decode(gc, RequestRow(56), kKindRequest);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[1].rfind("value-mask:  function | plane-mask | foreground", 0), 0u) << l[1];
  EXPECT_EQ(l[2].rfind("value-mask-cont...  ", 0), 0u) << l[2];

  Msg cfg = Request(12, 4);
  cfg.u16(8, 0x40).u32(12, 3);
  EXPECT_EQ(Decode(cfg, RequestRow(12), kKindRequest),
            (Lines{"window None", "value-mask:  stack-mode",
                   "value-list:   ", "---stack-mode BottomIf"}));
}

TEST_F(DecodeTest, Strings_QuotedPrintableAndChunks) {
  Msg atom = Request(16, 5);
  atom.u16(4, 12).text(8, "WM_PROTOCOLS");
  EXPECT_EQ(Decode(atom, RequestRow(16), kKindRequest),
            (Lines{"only-if-exists False", "atom-name \"WM_PROTOCOLS\""}));
  Msg ctl = Request(16, 3);
  ctl.u16(4, 4).text(8, "a\x01\x7f\xe9");
  EXPECT_EQ(Decode(ctl, RequestRow(16), kKindRequest)[1], "atom-name \"a^A<del>\\351\"");

  Msg prop = Request(18, 6 + 75);
  prop.u32(12, 31).u8(16, 8).u32(20, 300);
  for (int i = 0; i < 300; ++i) prop.u8(24 + i, static_cast<uint8_t>('a' + i % 26));
  Lines l = Decode(prop, RequestRow(18), kKindRequest);
  ASSERT_EQ(l.size(), 6u + 4u);
  EXPECT_EQ(l[6].rfind("property-name \"abc", 0), 0u);
  EXPECT_EQ(l[6].size(), std::string("property-name \"\"").size() + 80);
  EXPECT_EQ(l[7].size(), std::string("  \"\"").size() + 80);
  EXPECT_EQ(l[9].size(), std::string("  \"\"").size() + 60);
}

TEST_F(DecodeTest, Fields_PastTheEndAndSpecialValues) {
  Msg geo = Reply(1);
  geo.u8(1, 24).u32(8, 0x1BA).u16(12, 5).u16(14, 6).u16(16, 640).u16(18, 480);
  geo.b.resize(20);  // cut short: border-width is beyond the message
  EXPECT_EQ(
      Decode(geo, ReplyRow(2), kKindReply),
      (Lines{"depth 24", "root 0x1ba", "x,y 5,6", "width,height 640,480", "border-width ***"}));

  Msg focus = Reply(1);
  focus.u8(1, 1).u32(8, 1);
  EXPECT_EQ(Decode(focus, ReplyRow(14), kKindReply),
            (Lines{"revert-to PointerRoot", "focus PointerRoot"}));

  Msg notify = Event(28, 9);
  notify.u32(4, 0x400001).u32(8, 39).u32(12, 0).u8(16, 1);
  EXPECT_EQ(Decode(notify, EventRow(28), kKindEvent),
            (Lines{"window 0x400001", "atom Wm_Name", "time CurrentTime", "state Deleted"}));

  Msg err = Error(3, 0x1234, 40);
  err.u32(4, 0x600007).u16(8, 0);
  EXPECT_EQ(Decode(err, ErrorRow(3), kKindError),
            (Lines{"sequence-number 4660", "bad-resource-id 0x600007",
                   "major-opcode XTranslateCoords", "minor-opcode 0"}));

  Msg shape = Request(128, 3);
  shape.u8(1, 8);
  EXPECT_EQ(Decode(shape, RequestRow(128), kKindRequest),
            (Lines{"minor-opcode ShapeGetRectangles"}));

  Msg cm = Event(33);
  cm.u8(1, 32).u32(4, 0x200004).u32(8, 300);
  EXPECT_EQ(Decode(cm, EventRow(33), kKindEvent),
            (Lines{"format 32", "window 0x200004", "type 0x12c", "data -incomplete-"}));
}

TEST_F(DecodeTest, PolyPoint_ListStopsAt80Characters) {
  Msg m = Request(64, 3 + 40);
  for (int i = 0; i < 40; ++i)
    m.u16(12 + 4 * i, static_cast<uint16_t>(100 + i)).u16(14 + 4 * i, 200);
  Lines l = Decode(m, RequestRow(64), kKindRequest);
  ASSERT_EQ(l.size(), 4u);
  std::string points = l[3].substr(std::string("points ").size());
  EXPECT_EQ(points.rfind("(100,200),(101,200),", 0), 0u);
  EXPECT_EQ(points.substr(points.size() - 5), ",etc.");
  EXPECT_GE(points.size() - 5, 80u);
  EXPECT_LT(points.size() - 5, 80u + 10u);
}

TEST_F(DecodeTest, BigRequest_DecodesAsCoreLayout) {
  // ChangeProperty with BIG-REQUESTS: length 0 and the 32-bit length at 4.
  Msg m(32);
  m.u8(0, 18)
      .u16(2, 0)
      .u32(4, 8)
      .u32(8, 0x200002)
      .u32(12, 39)
      .u32(16, 31)
      .u8(20, 8)
      .u32(24, 4)
      .text(28, "xlog");
  TraceConnection& c = conn();
  ASSERT_TRUE(VKStartTrace(c));
  c.SetOutput(false, false, true);
  Bytes setup = ClientSetup().b;
  VKFeedFromClient(c, setup.data(), static_cast<uint32_t>(setup.size()));
  VKFeedFromClient(c, m.b.data(), static_cast<uint32_t>(m.b.size()));
  EXPECT_TRUE(Has(c.detailLines, "window 0x200002"));
  EXPECT_TRUE(Has(c.detailLines, "property Wm_Name"));
  EXPECT_TRUE(Has(c.detailLines, "property-name \"xlog\""));
}

// One session printed, golden: set-up, request, reply, event and error.
TEST_F(DecodeTest, VKPrintTrace_GoldenSession) {
  TraceConnection& c = conn();
  ASSERT_TRUE(VKStartTrace(c));
  auto client = [&](const Msg& m) {
    VKFeedFromClient(c, m.b.data(), static_cast<uint32_t>(m.b.size()));
  };
  auto server = [&](const Msg& m) {
    VKFeedFromServer(c, m.b.data(), static_cast<uint32_t>(m.b.size()));
  };
  client(ClientSetup());
  server(ServerSetup("Vend"));
  Msg atom = Request(16, 3);
  atom.u8(1, 1).u16(4, 4).text(8, "ATOM");
  client(atom);
  Msg reply = Reply(1);
  reply.u32(8, 4);
  server(reply);
  Msg expose = Event(12, 1);
  expose.u32(4, 0x200001).u16(8, 1).u16(10, 2).u16(12, 30).u16(14, 40).u16(16, 0);
  server(expose);
  server(Error(2, 1, 16));
  ASSERT_TRUE(VKEndTrace(c));
  ASSERT_TRUE(VKPrintTrace(c, "c:\\traces\\gold.prt"));
  std::string path = c.path;
  std::string want =
      "head: TraceFileStatistics\r\n"
      "\tnum_requests                   1\r\n"
      "\tnum_replies                    1\r\n"
      "\tnum_events                     1\r\n"
      "\tnum_errors                     1\r\n"
      "\tnum_bookmarks                  0\r\n"
      "\tnum_records                    8\r\n"
      "\tmax_record_size                52\r\n"
      "\tclient_bytes_written           140\r\n"
      "\tserver_bytes_written           24\r\n"
      "\tlogfile_bytes_written          216\r\n"
      "\tprog_version                   1\r\n"
      "\tfilename                       " +
      path +
      "\r\n"
      "\tbyte_order                     LSB format\r\n"
      "ini> StartUpClient\r\n"
      "\tbyte-order                     LSB first\r\n"
      "\tmajor-version                  11\r\n"
      "\tminor-version                  0\r\n"
      "ini< StartUpServer\r\n"
      "\tprotocol-major-version         11\r\n"
      "\tprotocol-minor-version         0\r\n"
      "\trelease-number                 12101006\r\n"
      "\tresource-id-base               0x200000\r\n"
      "\tresource-id-mask               0x1fffff\r\n"
      "\tmotion-buffer-size             0\r\n"
      "\tmaximum-request-length         65535\r\n"
      "\tnumber-of-roots                0\r\n"
      "\timage-byte-order               LSB first\r\n"
      "\tbitmap-format-bit-order        LSB first\r\n"
      "\tbitmap-format-scan-unit        0\r\n"
      "\tbitmap-format-scan-pad         0\r\n"
      "\tmin-keycode                    0\r\n"
      "\tmax-keycode                    0\r\n"
      "\tvendor                         \"Vend\"\r\n"
      "req> InternAtom\r\n"
      "\tonly-if-exists                 True\r\n"
      "\tatom-name                      \"ATOM\"\r\n"
      "rep< InternAtomReply\r\n"
      "\tatom                           Atom\r\n"
      "evt- Expose\r\n"
      "\twindow                         0x200001\r\n"
      "\tx,y                            1,2\r\n"
      "\twidth,height                   30,40\r\n"
      "\tcount                          0\r\n"
      "err* ValueError\r\n"
      "\tsequence-number                1\r\n"
      "\tbad-value                      0\r\n"
      "\tmajor-opcode                   XInternAtom\r\n"
      "\tminor-opcode                   0\r\n";
  EXPECT_EQ(ReadHostFile(host("c:\\traces\\gold.prt")), want);
}

TEST_F(DecodeTest, HexDump_StopsAtTwentyPaneLinesNotInPrint) {
  Msg image = Reply(1, 500);  // 2000 data bytes: 67 dump lines
  image.u8(1, 24);
  Lines l = Decode(image, ReplyRow(21), kKindReply);
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[2],
            "data \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 \"");
  EXPECT_EQ(l[3].rfind("  \"00 ", 0), 0u);

  TraceConnection& c = conn();
  c.SetOutput(false, true, false);
  c.printBuffer.clear();
  VKDecodeRow(c, {image.b.data(), static_cast<uint32_t>(image.b.size()), true}, *ReplyRow(21),
              kKindReply);
  size_t lines = 0;
  for (char ch : c.printBuffer) lines += ch == '\n';
  EXPECT_EQ(lines, 2u + 67u);
  c.printBuffer.clear();
}

TEST_F(DecodeTest, VKFormatField_TypesWithoutAFormAreIncomplete) {
  Msg m(32);
  MessageView v{m.b.data(), 32, true};
  for (uint16_t type : {3, 14, 17, 18, 23, 36, 37, 40, 51, 54, 56, 62, 64, 77, 99, 106, 107, 200}) {
    EXPECT_EQ(VKFormatField(conn(), v, {"f", type, 4}, kKindRequest), "-incomplete-") << type;
  }
  // Types that read nothing, and a byte field just inside and past the end.
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtString, 40}, kKindRequest), "***");
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtString, 32}, kKindRequest), "**STRING**");
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtCard8, 31}, kKindRequest), "0");
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtCard8, 32}, kKindRequest), "***");
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtWindowClass, 0}, kKindRequest), "CopyFromParent");
  m.u8(0, 9);
  EXPECT_EQ(VKFormatField(conn(), v, {"f", kFtWindowClass, 0}, kKindRequest), "0x9");
}

TEST(QuotedString_Bytes, StopsAt190Characters) {
  std::string s = QuotedString(std::string(300, '\x01'));
  EXPECT_EQ(s.size(), 190u + 2u);
  EXPECT_EQ(s.substr(0, 5), "\"^A^A");
}

}  // namespace
}  // namespace pcv::tracer
