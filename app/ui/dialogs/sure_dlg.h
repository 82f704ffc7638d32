// CSureDlg: the exit question. A picture chosen by the caller (exit while
// casting, or exit) and two answers: 2621 (keep running in the tray) and
// 2622 (exit); the dialog ends with the id of the answer, the close button
// (2633) and Esc with 2 (cancel). Enter answers 2622.
#pragma once

#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

inline constexpr int kSureHideId = 2621;
inline constexpr int kSureExitId = 2622;
inline constexpr int kSureCloseId = 2633;

class CSureDlg : public CDlgBase {
  Q_OBJECT

 public:
  CSureDlg(QWidget* owner, int picture_resource);

  // Without a tray icon to come back from, the dialog offers no hiding: only
  // exit (centred) and cancel. Set before the dialog is laid out.
  void SetHideAvailable(bool available) { hide_available_ = available; }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}
  void OnChildMessage(int /*popup_id*/, int /*code*/, const QByteArray& /*data*/) override {}
  void OnConfirmKey() override { EndDialog(kSureExitId); }

 private:
  int picture_resource_;
  bool hide_available_ = true;
};

}  // namespace vantrel::ui
