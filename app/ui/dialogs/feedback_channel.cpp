/*
 * Wraps the feedback service's blocking submit, showing a wait cursor until it returns and passing
 * back whether the question was sent.
 */
#include "app/ui/dialogs/feedback_channel.h"

#include <QApplication>
#include <QCursor>

#include "app/services/feedback/feedback.h"

namespace vantrel::ui {

services::FeedbackPage::Submitter ServiceFeedbackSubmitter() {
  return [](const std::string& category, const std::string& description, const std::string& contact) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool sent = services::SubmitFeedback(category, description, contact);
    QApplication::restoreOverrideCursor();
    return sent;
  };
}

}  // namespace vantrel::ui
