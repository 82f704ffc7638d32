// One instance per user: the hand-over between real processes. The test
// binary starts copies of itself as the competing program instances.
#include "app/controller/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/integration/app/temp_folder.h"

namespace vantrel {
namespace {

constexpr int kWaitMs = 20000;

// Child mode: claim the instance, print "claimed 0|1", then, when claimed,
// print each tray message and end after `messages` of them (or after 20 s).
int RunInstanceChild(const QString& name, int messages) {
  SingleInstance instance(name);
  const bool claimed = instance.Claim();
  std::printf("claimed %d\n", claimed ? 1 : 0);
  std::fflush(stdout);
  if (!claimed) return 0;
  int received = 0;
  QObject::connect(&instance, &SingleInstance::trayMessage, [&received, messages](int mouse_event) {
    std::printf("tray %d\n", mouse_event);
    std::fflush(stdout);
    if (++received >= messages) QCoreApplication::quit();
  });
  QTimer::singleShot(kWaitMs, [] { QCoreApplication::exit(3); });
  return QCoreApplication::exec();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QString Name() const { return QString::fromStdString((temp_.path() / "vantrelpc-test").string()); }

  // A program instance that, once it is the one, waits for `messages` hand-overs.
  std::unique_ptr<QProcess> StartInstance(int messages = 1) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments({"--instance-child", Name(), QString::number(messages)});
    process->start();
    EXPECT_TRUE(process->waitForStarted(kWaitMs));
    return process;
  }

  static QByteArray ReadLine(QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < kWaitMs) process.waitForReadyRead(200);
    return process.readLine().trimmed();
  }

  testing::TempFolder temp_;
};

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstAndEnds) {
  auto first = StartInstance();
  ASSERT_EQ(ReadLine(*first), "claimed 1");

  auto second = StartInstance();
  EXPECT_EQ(ReadLine(*second), "claimed 0");
  ASSERT_TRUE(second->waitForFinished(kWaitMs));
  EXPECT_EQ(second->exitCode(), 0);

  // The first instance got the left-click tray message.
  EXPECT_EQ(ReadLine(*first), "tray 513");
  ASSERT_TRUE(first->waitForFinished(kWaitMs));
  EXPECT_EQ(first->exitCode(), 0);

  // Its socket is gone with it: the next start becomes the instance.
  auto third = StartInstance();
  EXPECT_EQ(ReadLine(*third), "claimed 1");
  third->kill();
  third->waitForFinished(kWaitMs);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashIsReplaced) {
  // A bound socket file without a listener, as a killed instance leaves it.
  const std::string path = Name().toStdString();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));

  auto first = StartInstance();
  EXPECT_EQ(ReadLine(*first), "claimed 1");
  auto second = StartInstance();
  EXPECT_EQ(ReadLine(*second), "claimed 0");
  EXPECT_EQ(ReadLine(*first), "tray 513");
  first->waitForFinished(kWaitMs);
  second->waitForFinished(kWaitMs);
}

TEST_F(SingleInstanceTest, SimultaneousStartsGiveOneInstance) {
  std::vector<std::unique_ptr<QProcess>> starts;
  constexpr int kStarts = 4;
  for (int i = 0; i < kStarts; ++i) starts.push_back(StartInstance(kStarts - 1));
  int claimed = 0;
  for (auto& start : starts) {
    const QByteArray line = ReadLine(*start);
    ASSERT_TRUE(line == "claimed 1" || line == "claimed 0") << line.constData();
    claimed += line == "claimed 1";
  }
  EXPECT_EQ(claimed, 1);
  for (auto& start : starts) {
    ASSERT_TRUE(start->waitForFinished(kWaitMs));
    EXPECT_EQ(start->exitCode(), 0);
  }
}

TEST_F(SingleInstanceTest, OnlyWellFormedShortMessagesCount) {
  SingleInstance instance(Name());
  ASSERT_TRUE(instance.Claim());
  std::vector<int> events;
  QObject::connect(&instance, &SingleInstance::trayMessage, [&](int e) { events.push_back(e); });

  const auto send = [&](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(Name());
    ASSERT_TRUE(socket.waitForConnected(kWaitMs));
    socket.write(bytes);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
  };
  send(QByteArray(500, '7'));       // too long, no line end
  send("3025 513 513\n");           // another message
  send("3024 513\n");               // fields missing
  send("3024 513 516\n");           // right click: passed on as is
  send("3024 513 513\n");
  QElapsedTimer timer;
  timer.start();
  while (events.size() < 2 && timer.elapsed() < kWaitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(events, (std::vector<int>{516, 513}));
}

TEST(InstanceMessage, Parse) {
  struct Case {
    const char* line;
    int result;
  };
  const Case cases[] = {
      {"3024 513 513", 513}, {" 3024  513 515 ", 515}, {"3025 513 513", -1}, {"3024 513", -1},
      {"3024 a 513", -1},    {"", -1},                 {"3024 513 513 1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInstanceMessage(c.line), c.result) << c.line;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--instance-child") == 0)
    return vantrel::RunInstanceChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
