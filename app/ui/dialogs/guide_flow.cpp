/*
 * Steps the guide's page number and records page-change usage events, and computes each frame of
 * the shrinking close animation.
 */
#include "app/ui/dialogs/guide_flow.h"

#include <algorithm>

#include "app/services/analytics/usage_reporter.h"

namespace vantrel::ui {
namespace {

// Page 0 reports as "HelpPage1".
std::string PageEventId(int page) { return "HelpPage" + std::to_string(page + 1); }

}  // namespace

void ServiceUsageEvents::StartEvent(const std::string& id, const std::string& param) {
  services::StartEvent(id, param);
}

void ServiceUsageEvents::EndEvent(const std::string& id) { services::EndEvent(id); }

bool GuideFlow::OnPageButton(int control_id) {
  using namespace guide_control;
  const int before = page_;
  bool finished = false;
  switch (control_id) {
    case kPrevious:
      // Both arrows clamp, so stepping back from page 0 or forward from the last page keeps the
      // page.
      page_ = std::max(0, page_ - 1);
      break;
    case kNextArrow:
      page_ = std::min(kPages - 1, page_ + 1);
      break;
    case kDot1:
    case kDot2:
    case kDot3:
      // Dots map to pages 0 to 2 by their offset from kDot1.
      page_ = control_id - kDot1;
      break;
    case kNext:
      // On the last page, next leaves the page unchanged and only reports the guide as finished.
      if (last_page()) {
        finished = true;
      } else {
        ++page_;
      }
      break;
    default:
      return false;
  }
  if (events_ != nullptr) {
    // The new page's event starts before the old one ends; when the page did not change, both
    // calls name the same page.
    events_->StartEvent(PageEventId(page_), "");
    events_->EndEvent(PageEventId(before));
    if (finished) events_->EndEvent("ClickIKnownBt");
  }
  return finished;
}

QRectF ShrinkAnimation::Step() {
  // After n steps the factor is 0.0005 × n(n-1)/2. A 1062-wide window is still 25 pixels wide
  // after 63 steps (factor 0.9765) and reaches zero width on step 64 (factor 1.008).
  factor_ += tick_ * 0.0005;
  ++tick_;
  const double scale = std::max(0.0, 1.0 - factor_);
  // Past f = 0.8 the spec'd factor would turn negative and push the window away again.
  const double pull = std::clamp(1.0 - (factor_ + 0.2), 0.0, 1.0);
  // At a factor of 0.3 the pull is 0.5, halving the distance left; from 0.8 on the centre stays
  // put.
  centre_ += (target_ - centre_) * pull;
  QRectF next(QPointF(0, 0), start_.size() * scale);
  next.moveCenter(centre_);
  done_ = next.width() <= 1.0;
  return next;
}

}  // namespace vantrel::ui
