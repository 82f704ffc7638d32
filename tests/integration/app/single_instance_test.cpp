// One instance per user: the hand-over between real processes. The test
// binary starts copies of itself as the competing program instances.
#include "app/controller/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/controller/instance_restart.h"
#include "tests/integration/app/temp_folder.h"
#include "tests/support/child_process.h"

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

// Child mode: the instance that restarts itself, as the program does when a
// network comes back: claim, hand over and start a new instance (in child
// mode, waiting for one tray message), print "restarted PID", then keep
// running, still holding its window as it were, until standard input closes.
int RunRestartChild(const QString& name) {
  SingleInstance instance(name);
  std::printf("claimed %d\n", instance.Claim() ? 1 : 0);
  std::fflush(stdout);
  InstanceRestart restart(instance, {"--instance-child", name.toStdString(), "1"});
  std::printf("restarted %d\n", restart.StartNewInstance() ? 1 : 0);
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}

// A copy of the test binary whose output is read through a pipe that stays
// readable as long as any process writes to it: also the processes it starts.
class PipedChild {
 public:
  explicit PipedChild(const std::vector<std::string>& arguments) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{QCoreApplication::applicationFilePath().toStdString()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_ = test_support::ChildProcess(argv, {.stdin_from = in[0], .capture_stdout = true});
    ::close(in[0]);
    in_ = in[1];
  }
  ~PipedChild() {
    CloseInput();
    child_.WaitFor(kWait);
  }
  pid_t pid() const { return child_.pid(); }
  // The next line of output; empty at its end or after the wait.
  std::string ReadLine() { return child_.ReadLine(kWait).value_or(""); }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Its exit status, or a negative number when a signal ended it or it did not end in time.
  int Wait() { return child_.WaitFor(kWait); }

 private:
  static constexpr std::chrono::milliseconds kWait{kWaitMs};
  test_support::ChildProcess child_;
  int in_ = -1;
};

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

TEST_F(SingleInstanceTest, RestartHandsTheInstanceToTheNewProcess) {
  PipedChild old_instance({"--restart-child", Name().toStdString()});
  ASSERT_GT(old_instance.pid(), 0);
  ASSERT_EQ(old_instance.ReadLine(), "claimed 1");
  // The new process (writing to the same pipe, so its line may come first)
  // becomes the instance while the old one still runs.
  std::vector<std::string> lines = {old_instance.ReadLine(), old_instance.ReadLine()};
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines, (std::vector<std::string>{"claimed 1", "restarted 1"}));
  EXPECT_EQ(::kill(old_instance.pid(), 0), 0);

  // The old one ends; the new one's socket stays.
  old_instance.CloseInput();
  EXPECT_EQ(old_instance.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(Name().toStdString()));

  // A later start finds the new instance, which gets the tray message.
  auto later = StartInstance();
  EXPECT_EQ(ReadLine(*later), "claimed 0");
  ASSERT_TRUE(later->waitForFinished(kWaitMs));
  EXPECT_EQ(old_instance.ReadLine(), "tray 513");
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

// Without a session runtime folder the socket and its lock go into a private
// folder in the temp folder, never under a name another user could take first.
class InstanceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_runtime_ = qgetenv("XDG_RUNTIME_DIR");
    saved_tmpdir_ = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(QString::fromStdString(temp_.path().string())));
  }
  void TearDown() override {
    if (saved_runtime_.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved_runtime_);
    if (saved_tmpdir_.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", saved_tmpdir_);
  }
  std::string PrivateFolder() const { return (temp_.path() / ("vantrelpc-" + std::to_string(::getuid()))).string(); }
  static struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
  }

  testing::TempFolder temp_;
  QByteArray saved_runtime_, saved_tmpdir_;
};

TEST_F(InstanceFolderTest, SocketAndLockLiveInAPrivateFolderOfOurs) {
  const QString name = SingleInstance::DefaultServerName();
  const std::string socket_name = "vantrelpc-" + std::to_string(::getuid());
  EXPECT_EQ(name.toStdString(), PrivateFolder() + "/" + socket_name);
  const struct stat folder = StatOf(PrivateFolder());
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, ::getuid());

  // The hand-over works through it.
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  EXPECT_TRUE(S_ISSOCK(StatOf(name.toStdString()).st_mode));
  SingleInstance second(SingleInstance::DefaultServerName());
  EXPECT_FALSE(second.Claim());
  // Nothing of ours lies loose in the temp folder.
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
    EXPECT_EQ(entry.path().string(), PrivateFolder());
}

TEST_F(InstanceFolderTest, OurFolderOpenToOthersIsClosed) {
  ASSERT_EQ(::mkdir(PrivateFolder().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(PrivateFolder().c_str(), 0777), 0);
  EXPECT_FALSE(SingleInstance::DefaultServerName().isEmpty());
  EXPECT_EQ(StatOf(PrivateFolder()).st_mode & 0777, 0700u);
}

TEST_F(InstanceFolderTest, NameTakenByAnotherUserOrByALinkIsRefused) {
  const auto other_folder = temp_.path() / "elsewhere";
  std::filesystem::create_directories(other_folder);
  std::vector<std::pair<const char*, std::function<void()>>> plants = {
      {"a link to a folder", [&] { std::filesystem::create_directory_symlink(other_folder, PrivateFolder()); }},
      {"a plain file", [&] { testing::WriteFileBytes(PrivateFolder(), ""); }},
  };
  if (::getuid() == 0) {
    plants.emplace_back("another user's folder", [&] {
      ::mkdir(PrivateFolder().c_str(), 0777);
      ::chown(PrivateFolder().c_str(), 65534, 65534);
    });
  }
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(PrivateFolder());
    plant();
    const QString name = SingleInstance::DefaultServerName();
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
    // The program then runs without the check instead of ending silently.
    SingleInstance instance(name);
    EXPECT_TRUE(instance.Claim());
    EXPECT_TRUE(std::filesystem::is_empty(other_folder));
  }
}

TEST_F(InstanceFolderTest, RuntimeFolderOfAnotherUserIsNotUsed) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  const auto foreign = temp_.path() / "foreign-runtime";
  std::filesystem::create_directories(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QString::fromStdString(foreign.string())));
  EXPECT_EQ(SingleInstance::DefaultServerName().toStdString(),
            PrivateFolder() + "/vantrelpc-" + std::to_string(::getuid()));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QString::fromStdString(temp_.path().string())));
  EXPECT_EQ(SingleInstance::DefaultServerName().toStdString(),
            temp_.path().string() + "/vantrelpc-" + std::to_string(::getuid()));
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
  if (argc == 3 && std::strcmp(argv[1], "--restart-child") == 0)
    return vantrel::RunRestartChild(QString::fromLocal8Bit(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
