// Many concurrent range requests while the program changes the chosen file.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/mediaserver/media_server.h"
#include "tests/integration/mediaserver/http_client.h"
#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xFF);
  return bytes;
}

TEST(ConcurrentRanges, EveryAnswerIsOneWholeConsistentFile) {
  testing::TempTree tree;
  // Two folders whose files differ in name, size and content: an answer that
  // mixed one folder's root with the other's file name would be a 404, and one
  // that mixed sizes or contents would not match either file.
  const std::string first = Pattern(300000, 1);
  const std::string second = Pattern(200000, 2);
  tree.Write("one/first.mp4", first);
  tree.Write("two/second.mkv", second);

  MediaServer::Options options;
  options.bind_address = "127.0.0.1";
  MediaServer server(std::move(options));
  ASSERT_TRUE(server.StartMediaServer());
  server.ChooseFile(tree.Path("one/first.mp4"));
  const std::uint16_t port = server.port();

  constexpr int kClients = 8;
  constexpr int kRequestsPerClient = 100;
  std::atomic<int> finished_clients{0};
  std::atomic<int> answers_first{0}, answers_second{0}, failures{0};
  std::vector<std::string> failure_notes(kClients);
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
        for (int r = 0; r < kRequestsPerClient; ++r) {
          const std::size_t start = random() % 300000;
          // Some clients leave early, as a player does when it seeks again.
          const std::uint64_t limit = (r % 3 == 0) ? 2048 : UINT64_MAX;
          const testing::HttpAnswer answer =
              testing::Exchange(port, "GET /m HTTP/1.1\r\nRange: bytes=" + std::to_string(start) + "-\r\n\r\n", limit);
          const std::string& file = answer.Header("Content-Type") == "video/mp4" ? first : second;
          bool good = false;
          if (answer.StatusLine() == "HTTP/1.0 206 Partial Content") {
            good = start < file.size() &&
                   answer.Header("Content-Length") == std::to_string(file.size() - start) &&
                   answer.Header("Content-Range") == "bytes " + std::to_string(start) + "-" + std::to_string(file.size() - 1) +
                                                         "/" + std::to_string(file.size()) &&
                   answer.body == file.substr(start, std::min<std::uint64_t>(limit, file.size() - start));
            (&file == &first ? answers_first : answers_second)++;
          } else if (answer.StatusLine() == "HTTP/1.0 416 Requested Range Not Satisfiable") {
            // Only the smaller file can be too short for the start.
            good = start >= second.size() && answer.Header("Content-Range") == "bytes */200000";
          }
          if (!good) {
            failures++;
            failure_notes[c] = "start " + std::to_string(start) + ": " + answer.head;
          }
        }
        finished_clients++;
      });
    }
    // Switch the chosen file back and forth while the clients run.
    for (int round = 0; finished_clients.load() < kClients && round < 1000000; ++round) {
      server.ChooseFile(tree.Path(round % 2 ? "two/second.mkv" : "one/first.mp4"));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  EXPECT_EQ(failures.load(), 0);
  for (const std::string& note : failure_notes) {
    if (!note.empty()) ADD_FAILURE() << note;
  }
  EXPECT_GT(answers_first.load(), 0);
  EXPECT_GT(answers_second.load(), 0);
}

}  // namespace
}  // namespace mediaserver
