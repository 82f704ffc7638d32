// CConfirmDlg: a question with OK (2625, result 1) and Cancel (2624, result 2).
// The message is split into lines at "\n". Enter answers OK, Esc Cancel.
#pragma once

#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

inline constexpr int kConfirmOkId = 2625;
inline constexpr int kConfirmCancelId = 2624;

class CConfirmDlg : public CDlgBase {
  Q_OBJECT

 public:
  CConfirmDlg(QWidget* owner, const QString& message);

  // A notice rather than a question: OK alone. Set before the dialog is laid out.
  void SetNoticeOnly() { notice_only_ = true; }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}
  void OnChildMessage(int /*popup_id*/, int /*code*/, const QByteArray& /*data*/) override {}
  void OnConfirmKey() override { EndDialog(kResultOk); }

 private:
  QString message_;
  bool notice_only_ = false;
};

}  // namespace vantrel::ui
