/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write one byte to a process-wide socket
 * pair; a Qt notifier on its reading end drains it on the UI thread and emits
 * terminationRequested, and destruction restores the default actions.
 */
#include "app/controller/termination_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {
namespace {

// Written by the handler, read on the UI thread: the usual self-pipe.
int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  // errno is kept unchanged so the code the signal interrupted sees the value it left.
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // The pair is made once per process and reused by later instances; if it cannot be made, neither
  // notifier nor handlers are installed.
  if (g_signal_pipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signal_pipe) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The nonblocking read empties every queued byte, so signals arriving together raise one
    // terminationRequested.
    while (::read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace vantrel
