/*
 * Tests range handling and response planning of the media server. ResolveRange turns a Range
 * header and a file size into a FileRange, which ContentRangeValue formats. Dispatch turns a
 * parsed request, the chosen MediaSelection and the MIME table into a ResponsePlan: head text plus
 * an optional file slice. The fixture builds a media folder with a 3000-byte movie, a sub-folder,
 * a non-media file, an upper-case media name and a FIFO, with /movie.mp4 chosen.
 */
#include "app/mediaserver/response.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/mediaserver/media_server.h"
#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

TEST(ResolveRange, Table) {
  struct Case {
    std::optional<std::string> header;
    std::int64_t size;
    bool satisfiable;
    std::int64_t first;
    std::int64_t length;
    std::string content_range;
  };
  // A range always runs to the end of the file, and its end and any later range are ignored, so
  // bytes=1000-1999 of 3000 gives length 3000 - 1000 = 2000. A suffix takes the last N bytes (3000
  // - 500 = 2500), clamped to the whole file. A zero or empty suffix, or a start at or past the
  // size, is unsatisfiable, while an unreadable number falls back to the whole file.
  const Case cases[] = {
      {std::nullopt, 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes=1000-1999", 3000, true, 1000, 2000, "bytes 1000-2999/3000"},  // the end is not used
      {"bytes=1000-", 3000, true, 1000, 2000, "bytes 1000-2999/3000"},
      {"bytes=2999-", 3000, true, 2999, 1, "bytes 2999-2999/3000"},
      {"bytes=-500", 3000, true, 2500, 500, "bytes 2500-2999/3000"},
      {"bytes=-3000", 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes=-9999", 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes= -1", 3000, true, 2999, 1, "bytes 2999-2999/3000"},
      {"bytes=-0", 3000, false, 0, 3000, "bytes */3000"},
      {"bytes=-", 3000, false, 0, 3000, "bytes */3000"},
      {"bytes=3000-", 3000, false, 3000, 3000, "bytes */3000"},
      {"bytes=99999999999999999999999-", 3000, false, INT64_MAX, 3000, "bytes */3000"},
      {"bytes=", 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes", 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes=abc-", 3000, true, 0, 3000, "bytes 0-2999/3000"},
      {"bytes= 77-", 3000, true, 77, 2923, "bytes 77-2999/3000"},
      {"bytes=12abc-", 3000, true, 12, 2988, "bytes 12-2999/3000"},
      {"bytes=10-20,30-40", 3000, true, 10, 2990, "bytes 10-2999/3000"},
      {"bytes=3221225472-", 3221225473LL, true, 3221225472LL, 1, "bytes 3221225472-3221225472/3221225473"},
      {std::nullopt, 0, true, 0, 0, "bytes */0"},
      {"bytes=-500", 0, true, 0, 0, "bytes */0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)") + " of " + std::to_string(c.size));
    const FileRange range = ResolveRange(c.header ? &*c.header : nullptr, c.size);
    EXPECT_EQ(range.satisfiable, c.satisfiable);
    if (c.satisfiable) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.length, c.length);
    }
    EXPECT_EQ(ContentRangeValue(range, c.size), c.content_range);
  }
}

TEST(StatusLine, FileAnswersKeepTheirLineAndFailuresHaveTheirOwn) {
  // A file answer keeps the partial-content line even for status 200, while failures get their own
  // line. BareResponse is that line, the fixed Date header and the blank line.
  EXPECT_EQ(StatusLine(200), "HTTP/1.0 206 Partial Content");
  EXPECT_EQ(StatusLine(404), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(BareResponse(501), "HTTP/1.0 501 Not Implemented\r\nDate: 2017-08-29 12:00:00\r\n\r\n");
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("media/movie.mp4", std::string(3000, 'm'));
    tree_.Folder("media/sub");
    tree_.Write("media/notes.txt", "private notes");
    tree_.Write("media/clip.MKV", "clip");
    ASSERT_EQ(::mkfifo(tree_.Path("media/pipe.mp4").c_str(), 0644), 0);
    media_ = {tree_.Path("media"), "/movie.mp4"};
    mime_.AddMimeTypes("video/mp4 mp4\n");
  }

  // Every request goes through ParseRequest first, so parse refusals reach Dispatch too.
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
  // Methods match in any case, and GET or HEAD without a body is served. Any other method, GET
  // with a body, and POST without one get 501. A version-less query or body gets 403 on a folder
  // and 400 on a file. Parse refusals map to 400, 413 and 431.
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
      {"GET /sub\r\n\r\n", 404},                                  // folders are not listed
      {"GET /\r\n\r\n", 404},
      {"GET /notes.txt\r\n\r\n", 404},                            // not a media file
      {"GET /clip.MKV\r\n\r\n", 200},                             // media extensions in any case
      {"GET /movie.mp4\r\n\r\n", 200},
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
      EXPECT_EQ(first_line, "HTTP/1.0 206 Partial Content");
    }
    // Every answer carries the Date header, and each failure is exactly its BareResponse with no
    // file planned.
    EXPECT_NE(plan.head.find("\r\nDate: 2017-08-29 12:00:00\r\n"), std::string::npos);
    if (c.status != 200) {
      EXPECT_EQ(plan.head, BareResponse(c.status));
      EXPECT_FALSE(plan.file);
    }
  }
}

TEST_F(DispatchTest, FileHeadersAndBodyPlan) {
  const ResponsePlan plan = Answer("GET /x HTTP/1.1\r\nRange: bytes=1000-1999\r\n\r\n");
  // The head gives type, range support, the range's length and span, and closes the connection;
  // the planned file slice matches the range.
  EXPECT_EQ(plan.head,
            "HTTP/1.0 206 Partial Content\r\n"
            "Date: 2017-08-29 12:00:00\r\n"
            "Content-Type: video/mp4\r\n"
            "Accept-Ranges: bytes\r\n"
            "Content-Length: 2000\r\n"
            "Content-Range: bytes 1000-2999/3000\r\n"
            "Connection: close\r\n"
            "\r\n");
  EXPECT_TRUE(plan.file);
  EXPECT_EQ(plan.file_offset, 1000u);
  EXPECT_EQ(plan.file_length, 2000u);

  // HEAD gets the whole-file headers but no file body.
  const ResponsePlan head = Answer("HEAD /x HTTP/1.1\r\n\r\n");
  EXPECT_NE(head.head.find("Content-Length: 3000\r\n"), std::string::npos);
  EXPECT_FALSE(head.file);  // no body for HEAD

  const ResponsePlan suffix = Answer("GET /x HTTP/1.1\r\nRange: bytes=-500\r\n\r\n");
  EXPECT_NE(suffix.head.find("Content-Length: 500\r\nContent-Range: bytes 2500-2999/3000\r\n"), std::string::npos);
  EXPECT_EQ(suffix.file_offset, 2500u);
  EXPECT_EQ(suffix.file_length, 500u);
}

TEST_F(DispatchTest, RangeAtOrBeyondTheEndIs416) {
  // A start at or beyond the 3000-byte size, an overflowing start, and a zero suffix all get 416
  // with the size in Content-Range. A start at the last byte still serves one byte.
  for (const char* range : {"3000-", "3001-", "99999999999999999999-", "-0"}) {
    const ResponsePlan plan = Answer(std::string("GET /x HTTP/1.1\r\nRange: bytes=") + range + "\r\n\r\n");
    EXPECT_EQ(plan.head, BareResponse(416, "Content-Range: bytes */3000\r\n")) << range;
    EXPECT_FALSE(plan.file);
  }
  EXPECT_EQ(Answer("GET /x HTTP/1.1\r\nRange: bytes=2999-\r\n\r\n").file_length, 1u);
}

TEST_F(DispatchTest, NoFileChosen) {
  // An empty selection refuses both versioned and version-less requests with 400.
  media_ = {};
  EXPECT_EQ(Answer("GET /x HTTP/1.1\r\n\r\n").status, 400);
  EXPECT_EQ(Answer("GET /movie.mp4\r\n\r\n").status, 400);
}

TEST_F(DispatchTest, ChosenFileIsServedWhateverItsName) {
  // Chosen through "all files": served to requests with a version, and to
  // the one version-less path that names it, but no other such file is.
  tree_.Write("media/recording.raw", "raw");
  // WithResolvedPath fills in resolved_path. The non-media chosen name is served, but another .raw
  // file under a version-less path is not.
  media_ = WithResolvedPath({tree_.Path("media"), "/recording.raw", {}});
  EXPECT_EQ(Answer("GET /x HTTP/1.1\r\n\r\n").status, 200);
  EXPECT_EQ(Answer("GET /recording.raw\r\n\r\n").status, 200);
  tree_.Write("media/other.raw", "raw");
  EXPECT_EQ(Answer("GET /other.raw\r\n\r\n").status, 404);
}

TEST_F(DispatchTest, ChosenFileThatIsASymbolicLinkIsServedResolved) {
  tree_.Write("nas/share/film.mkv", "film");
  tree_.Link("media/film.mkv", tree_.Path("nas/share/film.mkv"));
  media_ = WithResolvedPath({tree_.Path("media"), "/film.mkv", {}});
  // The chosen link resolves to the canonical path of its target outside the media folder, and the
  // served length is the target's four bytes.
  EXPECT_EQ(media_.resolved_path, std::filesystem::canonical(tree_.Path("nas/share/film.mkv")).string());
  const ResponsePlan plan = Answer("GET /film.mkv HTTP/1.1\r\n\r\n");
  EXPECT_EQ(plan.status, 200);
  EXPECT_NE(plan.head.find("Content-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(Answer("GET /film.mkv\r\n\r\n").status, 200);
  // Other links out of the folder stay closed.
  tree_.Write("nas/share/other.mkv", "other");
  tree_.Link("media/other.mkv", tree_.Path("nas/share/other.mkv"));
  EXPECT_EQ(Answer("GET /other.mkv\r\n\r\n").status, 400);
}

TEST_F(DispatchTest, ChosenFileNameIsTakenLiterally) {
  tree_.Write("media/100%41 a?.mp4", "x");
  // The chosen name is set directly, so its percent sign and question mark are neither decoded nor
  // split off.
  media_.file = "/100%41 a?.mp4";
  EXPECT_EQ(Answer("GET /whatever HTTP/1.1\r\n\r\n").status, 200);
}

}  // namespace
}  // namespace mediaserver
