// What receiver messages say, examined as they arrive.
#include "sender/push/event_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnels::push {
namespace {

// The URL id of the current push. Feed passes it to every Append unless a row gives another one.
constexpr std::string_view kUrlId = "0123ABCD-4567-89ab-CDEF-0123456789AB";

// The findings of the pieces, added up in the order they arrived.
EventScanner::Findings Feed(const std::vector<std::string>& pieces, std::string_view url_id = kUrlId) {
  // Each call uses a new scanner, so a word or message split over pieces is joined only within
  // that call's sequence. Counts are summed, and codes are appended in the order the pieces report
  // them.
  EventScanner scanner;
  EventScanner::Findings total;
  for (const std::string& piece : pieces) {
    const EventScanner::Findings found = scanner.Append(piece, url_id);
    total.heartbeats += found.heartbeats;
    total.occupy_words += found.occupy_words;
    total.occupy_requests += found.occupy_requests;
    total.codes.insert(total.codes.end(), found.codes.begin(), found.codes.end());
  }
  return total;
}

// "heartbat" is the word the scanner looks for, spelled as written here.
const std::string kHeartbeat = "POST /heartbat HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
// An event whose body holds the word "paused" and the current URL id. On its own it reports code
// 602.
const std::string kEvent =
    "POST /event HTTP/1.1\r\nContent-Length: 60\r\n\r\nstate: paused\r\nContent-URLID: " + std::string(kUrlId) + "\r\n";

TEST(EventScanner, HeartbeatsAreCountedOncePerMessageHoweverTheyArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int heartbeats;
  };
  // "no blank line" still counts, so the header's end is not needed. In "overstated length", the
  // claimed 900 bytes do not swallow the next heartbeat. In the last row, the word inside the
  // event's body makes that message count one heartbeat.
  const Case cases[] = {
      {"whole", {kHeartbeat}, 1},
      {"split in its word", {"POST /heart", "bat HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, 1},
      {"two in one receive", {kHeartbeat + kHeartbeat}, 2},
      {"one at a time", {kHeartbeat, kHeartbeat, kHeartbeat}, 3},
      {"line feeds only", {"POST /heartbat HTTP/1.1\nContent-Length: 0\n\n"}, 1},
      {"no blank line", {"POST /heartbat HTTP/1.1\r\n"}, 1},
      {"overstated length", {"POST /heartbat HTTP/1.1\r\nContent-Length: 900\r\n\r\n", kHeartbeat}, 2},
      {"byte by byte", {}, 1},
      {"a heartbeat word in an event body is that message's", {kEvent + "heartbat"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces = c.pieces;
    // An empty piece list marks the byte-by-byte row, which is filled here with one-byte pieces of
    // kHeartbeat.
    if (pieces.empty())
      for (char byte : kHeartbeat) pieces.emplace_back(1, byte);
    EXPECT_EQ(Feed(pieces).heartbeats, c.heartbeats) << c.what;
  }
}

TEST(EventScanner, PlaybackWordsAreReportedOncePerEventOfTheCurrentUrl) {
  EXPECT_EQ(Feed({kEvent}).codes, std::vector<int>{602});
  // The cut falls three bytes into "paused", so the word spans two Append calls and must still be
  // found once.
  const size_t cut = kEvent.find("paused") + 3;
  EXPECT_EQ(Feed({kEvent.substr(0, cut), kEvent.substr(cut)}).codes, std::vector<int>{602}) << "split in its word";
  EXPECT_EQ(Feed({kEvent, kEvent}).codes, (std::vector<int>{602, 602})) << "two events, two reports";
  EXPECT_EQ(Feed({kEvent + kEvent}).codes, (std::vector<int>{602, 602}));
  // The URL id may come after the word: the word counts once the id is there.
  const std::string late_id = "POST /event HTTP/1.1\n\nstate: stopped\n";
  // The word arrives before the id, and "stopped" is reported as 603 only once the id's line comes
  // in.
  EXPECT_EQ(Feed({late_id, "Content-URLID: " + std::string(kUrlId) + "\n"}).codes, std::vector<int>{603});
  // Several words in one event, in reporting order; a word repeated later in
  // the same event adds nothing.
  EXPECT_EQ(Feed({"POST /event\n" + std::string(kUrlId) + " playing paused", " paused"}).codes,
            (std::vector<int>{602, 601}));
  // An event carrying another URL id reports nothing. So does an empty id, and so does "paused"
  // outside a /event message.
  EXPECT_TRUE(Feed({kEvent}, "99999999-4567-89ab-CDEF-0123456789AB").codes.empty()) << "another URL id";
  EXPECT_TRUE(Feed({kEvent}, "").codes.empty()) << "no push yet";
  EXPECT_TRUE(Feed({"POST /status HTTP/1.1\r\n\r\npaused " + std::string(kUrlId)}).codes.empty()) << "no /event";
}

TEST(EventScanner, TakeOversAreCountedOncePerRequest) {
  // "/occupy" split as "/occ" and "upy", followed by a second whole request in the same piece,
  // gives two requests.
  EXPECT_EQ(Feed({"POST /occ", "upy HTTP/1.1\r\n\r\nPOST /occupy HTTP/1.1\r\n\r\n"}).occupy_requests, 2);
  EXPECT_EQ(Feed({"POST /occupy HTTP/1.1\nContent-Length: 500\n\nshort"}).occupy_requests, 1);
  // The word inside an event body counts as a word, but not as a take-over request.
  const EventScanner::Findings word = Feed({"POST /event HTTP/1.1\r\n\r\noccupy"});
  EXPECT_EQ(word.occupy_words, 1);
  EXPECT_EQ(word.occupy_requests, 0);
}

TEST(EventScanner, AMessageThatNeverEndsIsBoundedAndReportsNothingTwice) {
  // The scanner is bounded to 1024 bytes. The first message never ends, and its word repeats in
  // 100 pieces of 408 bytes, yet the message adds only one heartbeat.
  EventScanner scanner(1024);
  int heartbeats = scanner.Append("POST /heartbat HTTP/1.1\r\n", kUrlId).heartbeats;
  const std::string filler(400, 'x');
  for (int i = 0; i < 100; ++i) heartbeats += scanner.Append(filler + "heartbat", kUrlId).heartbeats;
  EXPECT_EQ(heartbeats, 1);
  // The line end closes the endless message, so the heartbeat after it counts again.
  heartbeats += scanner.Append("\r\n" + kHeartbeat, kUrlId).heartbeats;
  EXPECT_EQ(heartbeats, 2) << "the next message is seen again";
}

}  // namespace
}  // namespace tarnels::push
