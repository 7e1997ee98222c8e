// The tracer's program state and its connection slots, as the engine sees
// them: trace file state, reassembly buffers, reply queue and output flags.
// The windows (listing, detail pane, message window) are kept headless here:
// a listing is its lines, the detail pane its 20 line buffers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/tracer/trace_format.h"
#include "tools/tracer/tracer_seams.h"

namespace pcv::tracer {

struct TraceConnection;
struct StreamBuffer;
struct XMessageRow;
using StreamStep = void (*)(TraceConnection&, StreamBuffer&);

// One stream's gathering buffer: expect N bytes, then run the step.
struct StreamBuffer {
  std::vector<uint8_t> buffer;  // capacity = buffer.size(); only grows
  uint32_t expected = 0;
  uint32_t filled = 0;
  StreamStep continuation = nullptr;
  // A message longer than a record can hold is gathered cut to kMaxCutMessage
  // bytes; the rest of it is passed over once the cut part is processed.
  uint32_t cutRemainder = 0;  // of the message being gathered
  uint64_t skipping = 0;      // bytes still to pass over
  bool failed = false;        // a grow failed: the stream takes no more messages

  const uint8_t* data() const { return buffer.data(); }
};

struct PendingReply {
  uint16_t sequence;
  uint16_t replyNumber;  // 1..41
  const XMessageRow* replyRow;
};

constexpr int kPendingSlots = 32;
constexpr int kPendingKept = 30;
constexpr int kDetailLines = 20;
constexpr int kDetailLineMax = 127;
constexpr uint32_t kRelayBuffer = 512;

struct TracerState;

struct TraceConnection {
  TracerState* tracer = nullptr;
  int slot = 0;
  bool inUse = false;
  bool active = false;

  // Output flags.
  bool writing = false;
  bool listing = false;
  bool print = false;
  bool detail = false;
  bool anyOutput = false;
  int byteOrder = 0;  // 1 = LSB first; 0 (MSB first) until the client's first byte says 'l'

  StreamBuffer fromServer;
  StreamBuffer fromClient;
  StreamBuffer readBuffer;

  uint16_t sequence = 0;
  std::deque<PendingReply> pending;
  int32_t numRequests = 0, numReplies = 0, numEvents = 0, numErrors = 0, numBookmarks = 0;
  int32_t clientBytesWritten = 0, serverBytesWritten = 0;

  std::vector<std::string> detailLines;  // at most kDetailLines
  std::vector<uint8_t> scratch;          // a big request with its extended length taken out
  std::unique_ptr<TraceBookmark> bookmark;

  // Trace file.
  TraceFileIo::Handle file = TraceFileIo::kBadFile;
  int fileNumber = 0;
  std::string path;
  bool openForWriting = false;
  bool openForReading = false;
  int32_t readPos = 0, lastReadPos = 0;
  int32_t writePos = 0, lastWritePos = 0;
  bool seekToEnd = false;
  // Records written but not yet in the file (written out in large pieces,
  // and before anything reads, moves in or closes the file), and the counts
  // as they stand for what the file holds.
  std::vector<uint8_t> writeBuffer;
  int32_t flushedRecords = 0, flushedLogBytes = 0;
  alignas(4) TraceFileStatistics stats{};  // aligned so that its 32-bit fields are

  // Printed trace output (.prt), buffered and written in large pieces.
  TraceFileIo::Handle printFile = TraceFileIo::kBadFile;
  std::string printBuffer;
  bool printFailed = false;

  // The X server's number for this client (direct link).
  uint16_t serverClient = 0;

  // The proxy: the client's and the server's socket (-1 none) and the bytes
  // in flight each way.
  int clientSocket = -1, serverSocket = -1;
  std::array<uint8_t, kRelayBuffer> toServer{}, toClient{};
  uint32_t toServerCount = 0, toClientCount = 0;
  bool hasConnectionWindow = false;

  // The listing window, headless: present or not, its lines, the selection.
  bool hasListingWindow = false;
  bool listingComplete = false;
  std::vector<std::string> listingLines;
  int listingSelection = -1;
  bool listingIconic = false;  // the listing window is minimised

  void SetOutput(bool list, bool prt, bool det) {
    listing = list;
    print = prt;
    detail = det;
    anyOutput = list || prt || det;
  }
  bool lsb() const { return byteOrder == 1; }
};

// Source modules named in error boxes.
inline constexpr const char* kModStartup = "p:\\zebtrace";
inline constexpr const char* kModBuffer = "p:\\vkbuffer";
inline constexpr const char* kModData = "p:\\vkdata";
inline constexpr const char* kModFile = "p:\\vkfile";
inline constexpr const char* kModFilter = "p:\\vkfilter";
inline constexpr const char* kModMisc = "p:\\vkmisc";
inline constexpr const char* kModProc = "p:\\vkproc";
inline constexpr const char* kModSocket = "p:\\vksocket";
inline constexpr const char* kModError = "p:\\vkerror";

struct TracerSettings {
  std::string serverIp = "<local_connect>";
  int serverPort = 0;
  std::string clientIp = "<local_connect>";
  int clientPort = 1;
  bool messageConnect = true;  // direct link; false: the socket proxy
  std::string networkType;
  std::string traceDirectory = "c:\\traces";
  std::string tracePrefix = "trace";
  int traceLastNo = 0;
  bool debugFlag = false;
  std::string debugFile = "h:\\zebtrace.dbg";
};

constexpr int kConnectionSlots = 4;

// The changeable part of a decode row: the reply link (request rows: the
// reply row number; reply rows: the request's opcode) and the filter flags.
struct RowFlags {
  uint16_t link = 0;
  uint16_t filter = 0;      // 1 = do not show messages of this kind
  uint16_t dialogCopy = 0;  // the flag as edited in the filter dialog
};

void VKLinkReplyTables(TracerState& t);

struct TracerState {
  TracerState(TraceFileIo& io, TracerHost& host) : io(io), host(host) {
    for (int i = 0; i < kConnectionSlots; ++i) {
      connections[i].tracer = this;
      connections[i].slot = i;
    }
    VKLinkReplyTables(*this);
  }
  TracerState(const TracerState&) = delete;
  TracerState& operator=(const TracerState&) = delete;
  TraceFileIo& io;
  TracerHost& host;
  TracerSettings settings;

  // Last error: code, reporting module, line.
  uint16_t errorCode = 0;
  const char* errorModule = "";
  int16_t errorLine = 0;

  // Debug log file: created anew on the first write of a run, appended later,
  // given up after one failure.
  bool debugFileStarted = false;
  bool debugFileFailed = false;

  // The value mask last read by a mask field (one for the program).
  uint32_t rememberedMask = 0;
  bool maskRemembered = false;

  std::array<RowFlags, 129> requestFlags{};  // by opcode 0..128
  std::array<RowFlags, 42> replyFlags{};     // by reply number 1..41
  std::array<RowFlags, 35> eventFlags{};     // by event code 0..34

  std::array<TraceConnection, kConnectionSlots> connections;

  // Listen and connection state.
  bool listenStarted = false;
  bool listenActive = false;
  bool listingOnConnect = false;
  int current = -1;   // the current connection's slot, or -1
  int previous = -1;  // the one current before, while none is
  // A fifth client's refusal is being reported (its box is up).
  bool refusing = false;

  // The listing search: its text (at most 39 characters) and case rule.
  std::string searchText;
  bool caseInsensitive = false;

  // The proxy: the socket library, the listen socket, the addresses
  // resolved at Start Listen (network order) and the select masks of the last
  // set-up, four words each, rebuilt when `rebuildMasks` asks.
  bool socketsStarted = false;
  int listenSocket = -1;
  int maxSocket = -1;
  uint32_t listenAddress = 0, serverAddress = 0;
  bool serverLocal = false;
  std::array<uint32_t, 4> readMask{}, writeMask{};
  bool rebuildMasks = false;
  bool polling = false;  // a poll is running (a box or a blocking call pumps meanwhile)

  // The direct link.
  bool serverHello = false;
  bool waitingForServer = false;
  // A trace is being replayed (its pump lets the server's reports in): the
  // reports are held meanwhile and handled in order once none is, so that
  // a live trace is never fed while it is read.
  int replaying = 0;
  bool releasingHeld = false;
  std::deque<std::vector<uint8_t>> heldBlocks;
};

}  // namespace pcv::tracer
