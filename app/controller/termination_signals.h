// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread, so a
// session logout or a kill ends the program through its exit sequence and the
// run parameters are still saved.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vantrel {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void terminationRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel
