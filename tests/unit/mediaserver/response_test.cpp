#include "app/mediaserver/response.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

TEST(ParseRangeStart, Table) {
  struct Case {
    std::optional<std::string> header;
    std::string text;
    std::int64_t value;
  };
  const Case cases[] = {
      {std::nullopt, "0", 0},
      {"bytes=1000-1999", "1000", 1000},
      {"bytes=1000-", "1000", 1000},
      {"bytes=-500", "", 0},
      {"bytes=", "0", 0},
      {"bytes", "0", 0},
      {"bytes=abc-", "abc", 0},
      {"bytes= 77-", " 77", 77},
      {"bytes=3221225472-", "3221225472", 3221225472LL},
      {"bytes=10-20,30-40", "10", 10},
      {"bytes=99999999999999999999999-", "99999999999999999999999", INT64_MAX},
  };
  for (const Case& c : cases) {
    const RangeStart start = ParseRangeStart(c.header ? &*c.header : nullptr);
    EXPECT_EQ(start.text, c.text) << c.header.value_or("(none)");
    EXPECT_EQ(start.value, c.value) << c.header.value_or("(none)");
  }
}

TEST(StatusLine, FileAnswersKeepTheirLineAndFailuresHaveTheirOwn) {
  EXPECT_EQ(StatusLine(200), "HTTP/1.0 206 Partial Content");
  EXPECT_EQ(StatusLine(404), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(BareResponse(501), "HTTP/1.0 501 Not Implemented\r\nDate: 2017-08-29 12:00:00\r\n\r\n");
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("media/movie.mp4", std::string(3000, 'm'));
    tree_.Folder("media/sub");
    ASSERT_EQ(::mkfifo(tree_.Path("media/pipe.mp4").c_str(), 0644), 0);
    media_ = {tree_.Path("media"), "/movie.mp4"};
    mime_.AddMimeTypes("video/mp4 mp4\n");
  }

  ResponsePlan Answer(const std::string& request) { return Dispatch(ParseRequest(request), media_, mime_); }

  testing::TempTree tree_;
  MediaSelection media_;
  MimeTypes mime_;
};

TEST_F(DispatchTest, MethodsAndBodies) {
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET /x HTTP/1.1\r\n\r\n", 200},
      {"get /x HTTP/1.1\r\n\r\n", 200},
      {"HEAD /x HTTP/1.1\r\n\r\n", 200},
      {"GET /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 200},
      {"GET /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", 501},   // GET with a body
      {"POST /x HTTP/1.1\r\n\r\n", 501},                          // POST without a body
      {"POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", 400},   // script request for a file
      {"POST /sub\r\nContent-Length: 2\r\n\r\nab", 403},          // would have started a process
      {"GET /sub?run=1\r\n\r\n", 403},
      {"GET /movie.mp4?x\r\n\r\n", 400},
      {"PUT /x HTTP/1.1\r\n\r\n", 501},
      {"OPTIONS * HTTP/1.1\r\n\r\n", 501},
      {"garbage\r\n\r\n", 501},
      {"GET /pipe.mp4\r\n\r\n", 503},                             // not a regular file
      {"GET /sub\r\n\r\n", 200},
      {"POST / HTTP/1.0\r\nContent-Length: -3\r\n\r\n", 400},
      {"POST / HTTP/1.0\r\nContent-Length: 70000\r\n\r\n", 413},
      {"GET / HTTP/1.0\r\nX: " + std::string(70000, 'x') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    const ResponsePlan plan = Answer(c.request);
    SCOPED_TRACE(c.request.substr(0, 60));
    EXPECT_EQ(plan.status, c.status);
    const std::string first_line = plan.head.substr(0, plan.head.find("\r\n"));
    if (c.status == 200) {
      const bool folder = c.request.find("/sub") != std::string::npos;
      EXPECT_EQ(first_line, folder ? "HTTP/1.0 200 OK" : "HTTP/1.0 206 Partial Content");
    }
    EXPECT_NE(plan.head.find("\r\nDate: 2017-08-29 12:00:00\r\n"), std::string::npos);
    if (c.status != 200) {
      EXPECT_EQ(plan.head, BareResponse(c.status));
      EXPECT_FALSE(plan.file);
    }
  }
}

TEST_F(DispatchTest, FileHeadersAndBodyPlan) {
  const ResponsePlan plan = Answer("GET /x HTTP/1.1\r\nRange: bytes=1000-1999\r\n\r\n");
  EXPECT_EQ(plan.head,
            "HTTP/1.0 206 Partial Content\r\n"
            "Date: 2017-08-29 12:00:00\r\n"
            "Content-Type: video/mp4\r\n"
            "Accept-Ranges: bytes\r\n"
            "Content-Length: 2000\r\n"
            "Content-Range: 1000-2999/3000\r\n"
            "Connection: close\r\n"
            "\r\n");
  EXPECT_TRUE(plan.file);
  EXPECT_EQ(plan.file_offset, 1000u);
  EXPECT_EQ(plan.file_length, 2000u);

  const ResponsePlan head = Answer("HEAD /x HTTP/1.1\r\n\r\n");
  EXPECT_NE(head.head.find("Content-Length: 3000\r\n"), std::string::npos);
  EXPECT_FALSE(head.file);  // no body for HEAD

  const ResponsePlan suffix = Answer("GET /x HTTP/1.1\r\nRange: bytes=-500\r\n\r\n");
  EXPECT_NE(suffix.head.find("Content-Range: -2999/3000\r\n"), std::string::npos);
  EXPECT_EQ(suffix.file_offset, 0u);
  EXPECT_EQ(suffix.file_length, 3000u);

  const ResponsePlan odd = Answer("GET /x HTTP/1.1\r\nRange: bytes=12abc-\r\n\r\n");
  EXPECT_NE(odd.head.find("Content-Range: 12-2999/3000\r\n"), std::string::npos);
}

TEST_F(DispatchTest, RangeAtOrBeyondTheEndIs416) {
  for (const char* start : {"3000", "3001", "99999999999999999999"}) {
    const ResponsePlan plan = Answer(std::string("GET /x HTTP/1.1\r\nRange: bytes=") + start + "-\r\n\r\n");
    EXPECT_EQ(plan.head, BareResponse(416, "Content-Range: bytes */3000\r\n")) << start;
    EXPECT_FALSE(plan.file);
  }
  EXPECT_EQ(Answer("GET /x HTTP/1.1\r\nRange: bytes=2999-\r\n\r\n").file_length, 1u);
}

TEST_F(DispatchTest, NoFileChosen) {
  media_ = {};
  EXPECT_EQ(Answer("GET /x HTTP/1.1\r\n\r\n").status, 400);
  EXPECT_EQ(Answer("GET /movie.mp4\r\n\r\n").status, 400);
}

TEST_F(DispatchTest, ChosenFileNameIsTakenLiterally) {
  tree_.Write("media/100%41 a?.mp4", "x");
  media_.file = "/100%41 a?.mp4";
  EXPECT_EQ(Answer("GET /whatever HTTP/1.1\r\n\r\n").status, 200);
}

}  // namespace
}  // namespace mediaserver
