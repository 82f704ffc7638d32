// AboutDialog: the program's settings (casting from this PC, and the
// phone-to-PC section that expands the dialog from 380 to 636 pixels), the
// question-submit page and "about us". The settings logic and the feedback
// page's rules live outside; this dialog shows what they decide.
#pragma once

#include <functional>
#include <memory>

#include "app/controller/settings_page.h"
#include "app/services/feedback/feedback_page.h"
#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

class CPngCheckButton;
class RadioGroup;

namespace about_control {
inline constexpr int kClose = 2569, kCancel = 2596, kSave = 2597;
inline constexpr int kTabSettings = 2570, kTabFeedback = 2571, kTabAbout = 2572;
inline constexpr int kCategory = 2581, kDescription = 2578, kContact = 2580, kSubmit = 2574;
inline constexpr int kThanks = 2630, kBack = 2631;
inline constexpr int kWebsite = 2598;
inline constexpr int kSubmitMessage = 2717;  // why a question was not sent, or that it is being sent
// A radio's label carries the radio's id plus this.
inline constexpr int kLabelOffset = 10000;
}  // namespace about_control

inline constexpr int kAboutHeight = 380;
inline constexpr int kAboutExpandedHeight = 636;

class AboutDialog : public CDlgBase, public SettingsPageView, public services::FeedbackPageView {
  Q_OBJECT

 public:
  // The question goes out through `submitter` on the UI thread; saving stores
  // the page's choices (configuring the phone receiver with them).
  AboutDialog(QWidget* owner, SettingsPage& settings, services::FeedbackPage::Submitter submitter,
              PhoneReceiverConfig phone_receiver_config);
  // The question goes out off the UI thread through `submit` (the configured
  // feedback service when empty) while the page stays responsive; the save
  // button runs `apply` (which stores the choices), then ends the dialog.
  AboutDialog(QWidget* owner, SettingsPage& settings, services::FeedbackSubmitter::SubmitFunction submit,
              std::function<void()> apply);
  ~AboutDialog() override;

  // The page on show (the settings page kind).
  SettingsPageKind page() const { return page_; }
  void ShowPage(SettingsPageKind kind);
  // The maker's web site for the about page's link (hidden when empty).
  void SetWebsite(const QString& url) { website_ = url; }
  const services::FeedbackPage& feedback() const { return *feedback_; }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

  // SettingsPageView
  void SelectRadio(int control_id) override;
  // FeedbackPageView
  void OpenCategoryList() override;
  void ShowBoxesInDisplayMode() override;
  void EditDescriptionWithFocus() override;
  void SetDescriptionEnabled(bool enabled) override;
  void ClearBoxes() override;
  void ShowResultView() override;
  void ShowFormView() override;
  void SetSubmitting(bool submitting) override;
  void ShowSubmitMessage(const std::string& text) override;

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates state, const QRect& client) override;
  void OnChildMessage(int /*popup_id*/, int /*code*/, const QByteArray& /*data*/) override {}
  void OnConfirmKey() override;

 private:
  void AddRadio(int id, const QRect& rect, const QString& label, const std::shared_ptr<RadioGroup>& group);
  void AddLabel(int id, const QRect& rect, const QString& text, int pixel_size = 14, bool bold = false);
  void SetHeight(int height);
  void ShowPendingChoices();
  void UpdateVisibility();
  void SetVisible(std::initializer_list<int> ids, bool visible);

  AboutDialog(QWidget* owner, SettingsPage& settings, std::function<void()> apply);

  SettingsPage& settings_;
  std::function<void()> apply_;
  std::unique_ptr<services::FeedbackPage> feedback_;
  SettingsPageKind page_;
  QString website_;
  std::shared_ptr<RadioGroup> tabs_, pc_size_, pc_rate_, phone_size_, phone_rate_;
};

}  // namespace vantrel::ui
