// CSplashDlg: the first-run guide. Three pages that teach the program (find
// the television, pick a mode, press cast), arrows, page dots and a next
// button that finishes on the last page with a closing animation that
// shrinks the window into a target point. Closing it (and its destruction)
// stores "splash" = 0, so later starts go straight to the main window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/ui/dialogs/guide_flow.h"
#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

class RadioGroup;

class CSplashDlg : public CDlgBase {
  Q_OBJECT

 public:
  static constexpr int kCloseAnimationTimer = 1;
  static constexpr int kCloseAnimationIntervalMs = 10;

  // `events`: where the page events go when the guide's event flag is set (null: none).
  CSplashDlg(QWidget* owner, UsageEventSink* events);
  ~CSplashDlg() override;

  // The point the closing animation shrinks into (screen coordinates); the window's centre when unset.
  void SetCloseTarget(const QPoint& target) { close_target_ = target; }
  // What the guide's end stores ("splash" = 0 by default).
  void SetSplashClearer(std::function<void()> clear) { clear_splash_ = std::move(clear); }
  const GuideFlow& flow() const { return flow_; }
  bool closing() const { return animation_.has_value(); }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}
  void OnChildMessage(int /*popup_id*/, int /*code*/, const QByteArray& /*data*/) override {}
  bool OnTimerId(int id) override;
  void OnConfirmKey() override { OnMessage(guide_control::kNext, kCodeClicked, {}); }
  void OnCancelKey() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowCurrentPage();
  void StartClosing();

  GuideFlow flow_;
  std::optional<QPoint> close_target_;
  std::optional<ShrinkAnimation> animation_;
  std::function<void()> clear_splash_;
  std::shared_ptr<RadioGroup> dots_;
};

}  // namespace vantrel::ui
