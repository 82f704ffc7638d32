// Every window of the interface in its main states, built the same way for
// the demo program, the screenshot tests and the benchmark.
#pragma once

#include <QImage>
#include <QStringList>
#include <memory>

class QWidget;

namespace vantrel {
class SettingsPage;
}

namespace vantrel::ui {

class CDlgBase;

class Scene {
 public:
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The window shown (a dialog, or the pop-up of a drop-down scene).
  QWidget* window() const;
  CDlgBase* dialog() const { return dialog_.get(); }
  // Shows the window and renders it as the screen would show it.
  QImage Render();

 private:
  friend std::unique_ptr<Scene> BuildScene(const QString& name);
  Scene() = default;

  std::unique_ptr<SettingsPage> settings_;
  std::unique_ptr<CDlgBase> dialog_;
  QWidget* popup_ = nullptr;  // owned by dialog_
};

QStringList SceneNames();
// Null for an unknown name.
std::unique_ptr<Scene> BuildScene(const QString& name);

}  // namespace vantrel::ui
