// The main window until the skinned window exists: a plain Qt main window
// titled with the product name, showing the controller's decisions.
#pragma once

#include <QMainWindow>

#include "app/controller/main_controller.h"

namespace vantrel {

inline constexpr char kProductName[] = "Qinlu投屏";

class PlainMainWindow : public QMainWindow, public MainView {
  Q_OBJECT

 public:
  explicit PlainMainWindow(QWidget* parent = nullptr);

  // The controller that handles this window's events; set once after both exist.
  void SetController(MainController* controller) { controller_ = controller; }

  // MainView
  WindowRect ScreenRect() const override;
  void MoveWindow(const WindowRect& rect) override;
  void RestoreAndRaise() override;
  void HideWindow() override;
  ExitChoice AskExit(bool casting) override;
  void EndMainWindow(int result) override;

  bool ended() const { return ended_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  MainController* controller_ = nullptr;
  bool ended_ = false;
};

}  // namespace vantrel
