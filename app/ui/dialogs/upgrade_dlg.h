// CUpgradeDlg: the update prompt with the new version and its release notes.
// "立即更新" ends it with 1, "下次更新", the close button and Esc with 2;
// Enter answers 1.
#pragma once

#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

inline constexpr int kUpgradeNowId = 2640;
inline constexpr int kUpgradeLaterId = 2641;
inline constexpr int kUpgradeNowResult = 1;
inline constexpr int kUpgradeLaterResult = 2;

class CUpgradeDlg : public CDlgBase {
  Q_OBJECT

 public:
  explicit CUpgradeDlg(QWidget* owner = nullptr);

  // Both are given before the dialog runs and are only displayed.
  void SetVersion(const QString& version) { version_ = version; }
  void SetNotes(const QString& notes) { notes_ = notes; }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}
  void OnChildMessage(int /*popup_id*/, int /*code*/, const QByteArray& /*data*/) override {}
  void OnConfirmKey() override { EndDialog(kUpgradeNowResult); }
  void showEvent(QShowEvent* event) override;

 private:
  QString version_;
  QString notes_;
};

}  // namespace vantrel::ui
