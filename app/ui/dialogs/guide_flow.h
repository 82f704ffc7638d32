// The first-run guide's page logic, apart from its window: which page shows
// after each page button, the usage events those clicks record, and the
// closing animation's geometry.
#pragma once

#include <QPointF>
#include <QRectF>
#include <string>

namespace vantrel::ui {

namespace guide_control {
inline constexpr int kPrevious = 2537, kNextArrow = 2538;
inline constexpr int kDot1 = 2558, kDot2 = 2559, kDot3 = 2560;
inline constexpr int kNext = 2543;  // next page; finishes on the last page
inline constexpr int kClose = 2552;
inline constexpr int kPicture = 2536;
}  // namespace guide_control

// Where the guide's usage events go.
class UsageEventSink {
 public:
  virtual ~UsageEventSink() = default;
  virtual void StartEvent(const std::string& id, const std::string& param) = 0;
  virtual void EndEvent(const std::string& id) = 0;
};

// The process-wide usage reporter.
class ServiceUsageEvents : public UsageEventSink {
 public:
  void StartEvent(const std::string& id, const std::string& param) override;
  void EndEvent(const std::string& id) override;
};

class GuideFlow {
 public:
  static constexpr int kPages = 3;

  // `events` may be null: no events are recorded (the guide's event flag is clear).
  explicit GuideFlow(UsageEventSink* events) : events_(events) {}

  int page() const { return page_; }
  bool last_page() const { return page_ == kPages - 1; }
  // A page button (arrow, dot or next). True when it finished the guide.
  bool OnPageButton(int control_id);
  void Reset() { page_ = 0; }

 private:
  UsageEventSink* events_;
  int page_ = 0;
};

// The closing animation: tick k adds k x 0.0005 to a shrink factor f; the
// window becomes (1 - f) of its starting size while its centre moves towards
// the target by (1 - (f + 0.2)) of the remaining distance (never backwards).
class ShrinkAnimation {
 public:
  ShrinkAnimation(const QRectF& start, const QPointF& target) : start_(start), centre_(start.center()), target_(target) {}

  // The next geometry.
  QRectF Step();
  // The window is at most one pixel wide.
  bool Done() const { return done_; }
  int ticks() const { return tick_; }

 private:
  QRectF start_;
  QPointF centre_;
  QPointF target_;
  double factor_ = 0;
  int tick_ = 0;
  bool done_ = false;
};

}  // namespace vantrel::ui
