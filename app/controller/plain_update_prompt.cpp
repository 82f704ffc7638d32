/*
 * Asks the update check's questions as modal Qt message boxes that stay on top, each with two
 * buttons carrying the given texts. Every question runs on the UI thread through ui_.Invoke, and
 * the lambda writes the answer into a local captured by reference. That local starts false, so a
 * question that is not run counts as "later" or "no". Download progress is not shown, and the quit
 * request is handed to the UI thread with Post.
 */
#include "app/controller/plain_update_prompt.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel {
namespace {

bool AskYesNo(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QPushButton* accept = box.addButton(yes, QMessageBox::AcceptRole);
  box.addButton(no, QMessageBox::RejectRole);
  box.exec();
  // Any way of closing the box other than the accept button, including Escape or the title bar,
  // counts as no.
  return box.clickedButton() == accept;
}

}  // namespace

services::UpgradeAnswer PlainUpdatePrompt::AskToUpgrade(const std::string& version, const std::string& notes) {
  bool now = false;
  ui_.Invoke([&] {
    now = AskYesNo(parent_, QStringLiteral("发现新版本 %1").arg(QString::fromStdString(version)),
                   QString::fromStdString(notes), QStringLiteral("立即更新"), QStringLiteral("下次更新"));
  });
  return now ? services::UpgradeAnswer::kUpdateNow : services::UpgradeAnswer::kUpdateLater;
}

void PlainUpdatePrompt::ShowDownloadProgress(int64_t /*received_bytes*/, int64_t /*total_bytes*/) {}

bool PlainUpdatePrompt::ConfirmInstall(const std::string& title, const std::string& text) {
  bool yes = false;
  ui_.Invoke([&] {
    yes = AskYesNo(parent_, QString::fromStdString(title), QString::fromStdString(text), QStringLiteral("是"),
                   QStringLiteral("否"));
  });
  return yes;
}

// quit_ is to run on the UI thread, so it is handed over there instead of being called on the
// update check's thread.
void PlainUpdatePrompt::QuitProgram() { ui_.Post(quit_); }

}  // namespace vantrel
