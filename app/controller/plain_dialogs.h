// Simple stand-ins for the skinned about dialog and help pages of the plain
// main window: they say what the skinned ones show, and the PC-to-TV
// settings page works on the real settings model.
#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "app/controller/settings_page.h"

class QRadioButton;

namespace vantrel {

class PlainAboutDialog : public QDialog, public SettingsPageView {
  Q_OBJECT

 public:
  // apply runs when the apply button is clicked, before the dialog ends.
  PlainAboutDialog(QWidget* parent, SettingsPageKind page, SettingsPage& settings, std::function<void()> apply);

  void SelectRadio(int control_id) override;

 private:
  void AddSettingsPage();

  SettingsPage& settings_;
  std::function<void()> apply_;
  std::map<int, QRadioButton*> radios_;
};

// The help pages: how casting works, in a few lines.
void RunPlainHelpPages(QWidget* parent);

}  // namespace vantrel
