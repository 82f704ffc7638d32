// The about dialog's one way to the feedback service: a submitter for the
// question-submit page. Kept behind this single function so that the page
// does not depend on how the service performs the exchange.
#pragma once

#include "app/services/feedback/feedback_page.h"

namespace vantrel::ui {

// Submits through the configured feedback service (one attempt; the exchange
// runs while a busy cursor shows).
services::FeedbackPage::Submitter ServiceFeedbackSubmitter();

}  // namespace vantrel::ui
