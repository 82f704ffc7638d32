// The phone receiver service as the main window runs it: opened after an
// automatic restart, restarted when its settings change, stopped when the
// window goes. Its toggle says the feature is not open yet, unless the
// "phonetoggle" setting is 1: then the toggle starts and stops the service.
#pragma once

#include "app/controller/controller_core.h"
#include "app/controller/settings_page.h"

namespace vantrel {

class PhoneReceiverControl {
 public:
  PhoneReceiverControl(ControllerCore& core, SettingsPage& settings_page)
      : core_(core), settings_page_(settings_page) {}

  // The phone receive toggle: the feature is not open (the note clears
  // itself), or with the setting on, the service starts or stops.
  void OnToggle();
  // Timer 9.
  void ClearStatusText();
  // Timer 5: configures and starts the service once.
  void Open();
  // After its settings were applied: the running service starts again with them.
  void Restart();
  // The service's callback, on its threads. The window's reactions are
  // posted, never waited for: the service waits for its callbacks while it
  // stops, which the UI thread may be asking it to do.
  int OnReceiverCallback(int type, int value);

 private:
  void Configure();
  // Configures and starts the service: shows it waiting, or says the feature
  // is not open when it cannot run.
  bool StartService();
  void SayNotOpen();

  ControllerCore& core_;
  SettingsPage& settings_page_;
};

}  // namespace vantrel
