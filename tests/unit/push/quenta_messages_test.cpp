/*
 * Checks the text sent to and read from receivers. It covers how playback words map to numeric
 * codes and in what order they are reported, and the exact bytes of the reverse, heartbeat-reply,
 * stop and push messages. It also covers how a URL's extension chooses between /play and
 * /music_play, and the shape of generated GUID text. Expected strings are compared whole, so any
 * change to a header's wording, order or spacing must be copied into them.
 */
#include "sender/push/quenta_messages.h"

#include <gtest/gtest.h>

#include <regex>

#include "sender/push/guid_text.h"

namespace tarnels::push {
namespace {

constexpr std::string_view kUrlId = "0123ABCD-4567-89ab-CDEF-0123456789AB";

struct WordCase {
  const char* word;
  int code;
};

// Every playback word the receivers send, misspellings included.
TEST(PlaybackCodesTest, EachWordMapsToItsCode) {
  // Some codes have several words. "stopped" and "stoped" give 603. "error", "playfaile" and
  // "playfailure" give 604. "exited" and both hide words give 606.
  const WordCase cases[] = {
      {"loading", 600},       {"playing", 601},        {"paused", 602},         {"stopped", 603},
      {"stoped", 603},        {"error", 604},          {"playfaile", 604},      {"playfailure", 604},
      {"media_completion", 605}, {"exited", 606},      {"phonevideohide", 606}, {"phonemusichide", 606},
  };
  for (const WordCase& c : cases) {
    // Each word is placed in a "state: " line, as it appears in an event body.
    EXPECT_EQ(PlaybackCodes("state: " + std::string(c.word)), std::vector<int>{c.code}) << c.word;
  }
}

TEST(PlaybackCodesTest, SeveralWordsRaiseInReportingOrderOncePerCode) {
  // Codes come out in a fixed reporting order, not text order, so "playing paused" gives 602
  // before 601.
  EXPECT_EQ(PlaybackCodes("playing paused"), (std::vector<int>{602, 601}));
  // Repeated words, and different spellings with the same code, report that code once.
  EXPECT_EQ(PlaybackCodes("stopped stoped stopped"), (std::vector<int>{603}));
  // In this reporting order, "loading" (600) comes last, after 604, 605 and 606.
  EXPECT_EQ(PlaybackCodes("loading playfailure exited media_completion"), (std::vector<int>{604, 605, 606, 600}));
  // Matching is case-sensitive: upper-case or capitalised words report nothing.
  EXPECT_TRUE(PlaybackCodes("PLAYING Paused").empty());
}

TEST(RequestTextTest, ReverseRequestAndHeartbeatReply) {
  // The session id is inserted as given. "SID" appears once, in the X-Quenta-Session-ID header.
  EXPECT_EQ(BuildReverseRequest("SID"),
            "POST /reverse HTTP/1.1\r\nUpgrade: PTTH/1.0\r\nConnection: Upgrade\r\nX-Quenta-Purpose: event\r\n"
            "Content-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: SID\r\nQuenta-ET: 0\r\n\r\n");
  EXPECT_EQ(BuildHeartbeatReply("SID"),
            "HTTP/1.1 200 OK\r\nUpgrade: PTTH/1.0\r\nConnection: Upgrade\r\nX-Quenta-Purpose: event\r\n"
            "Content-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: SID\r\n"
            "Mobile-Devices-Channel: \r\nMobile-Devices-Version: \r\n\r\n");
  // The stop request carries no Upgrade headers, unlike the reverse request and the heartbeat
  // reply.
  EXPECT_EQ(BuildStopRequest("SID"),
            "POST /stop HTTP/1.1\r\nContent-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: SID\r\n\r\n");
}

TEST(RequestTextTest, PushRequestWithExactContentLength) {
  const std::string url = "http://10.0.0.2:8080/movie.mp4";  // 30 bytes
  ASSERT_EQ(url.size(), 30u);
  const std::string request = BuildPushRequest("SID", kUrlId, url);
  // Content-Length counts only the text after the blank line. Here that is 18 + 30 + 2 for the
  // location line, 19 for the start line, and 15 + 36 + 2 for the id line, which makes 122.
  const std::string body =
      "Content-Location: " + url + "\r\nStart-Position: 0\r\nContent-URLID: " + std::string(kUrlId) + "\r\n";
  EXPECT_EQ(request,
            "POST /play HTTP/1.1\r\nContent-Type: text/parameters\r\nContent-Length: 122\r\n"
            "User-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: SID\r\nDeviceType: Windows\r\n"
            "Mobile-Devices-Channel: \r\nMobile-Devices-Version: \r\nMobile-Devices-Info: \r\nClient-Info: \r\n\r\n" +
                body);
  EXPECT_EQ(body.size(), 122u);
}

TEST(RequestTextTest, AudioExtensionsChooseMusicPlay) {
  struct Case {
    const char* url;
    bool audio;
  };
  // Only a lower-case extension at the very end of the URL marks audio. ".FLAC", a query string
  // after ".mp3", a bare "mp3" and an empty URL are not audio.
  const Case cases[] = {
      {"http://h/a.mp3", true},  {"http://h/a.ape", true},  {"http://h/a.flac", true}, {"http://h/a.ogg", true},
      {"http://h/a.ac3", true},  {"http://h/a.aac", true},  {"http://h/a.wav", true},  {"http://h/a.wma", true},
      {"http://h/a.mpa", true},  {"http://h/a.mid", true},  {"http://h/a.amr", true},  {"http://h/a.3ga", true},
      {"http://h/a.m4a", true},  {"http://h/a.mka", true},  {"http://h/a.s3m", true},  {"http://h/a.mpga", true},
      {"http://h/a.FLAC", false}, {"http://h/a.mp4", false}, {"mp3", false},         {"", false},
      {"http://h/a.mp3?x=1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAudioUrl(c.url), c.audio) << c.url;
    // The extension alone picks the request line. An empty session id is enough here.
    const std::string request = BuildPushRequest("", kUrlId, c.url);
    EXPECT_TRUE(request.starts_with(c.audio ? "POST /music_play HTTP/1.1\r\n" : "POST /play HTTP/1.1\r\n")) << c.url;
  }
}

TEST(GuidTextTest, FormatKeepsThirdGroupLowerCase) {
  const std::array<std::uint8_t, 16> bytes = {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0xab, 0xcd,
                                              0xef, 0x01, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7};
  // In the formatted text, the third group stays lower case while the other groups are upper case.
  EXPECT_EQ(FormatGuid(bytes), "ABCDEF01-2345-abcd-EF01-A2B3C4D5E6F7");
  // The pattern requires that case split, so generated text must match it exactly.
  const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const std::string first = MakeGuidText();
  const std::string second = MakeGuidText();
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  // Two calls must not repeat a value.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace tarnels::push
