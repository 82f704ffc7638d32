// The receiver's window: the newest received picture, scaled to fit with its
// aspect kept, or a waiting text before the first one.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <mutex>

namespace receiver::show {

class PictureWindow : public QWidget {
 public:
  // Titled "RECEIVER - PROGRAM".
  explicit PictureWindow(const QString& receiver_name, const QString& program = QStringLiteral("tarnel-receiver"));

  // Any thread; a null picture brings the waiting text back. The newest
  // picture wins: at most one repaint is queued at a time, so a slow screen
  // costs frames, never memory.
  void Offer(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void TakeOffered();

  QString waiting_text_;
  std::mutex mutex_;
  QImage offered_;             // guarded by mutex_
  bool take_queued_ = false;   // guarded by mutex_
  QImage shown_;               // UI thread only
};

}  // namespace receiver::show
