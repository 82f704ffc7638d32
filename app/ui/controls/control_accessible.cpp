/*
 * Exposes windowless controls to Qt accessibility through an interface object that holds a
 * reference to its control and reads it on every query, so name, role, state and rectangle follow
 * the control without caching. AccessibleFor creates one interface per control, registers it with
 * Qt and stores the returned id in the control; later calls look it up by that id, and the
 * control's destructor deletes it. Children map one-to-one onto the control's children list, each
 * through AccessibleFor.
 */
#include "app/ui/controls/control_accessible.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

#include "app/ui/controls/control_base.h"

namespace vantrel::ui {
namespace {

class ControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit ControlAccessible(CControlBase& control) : control_(control) {}

  bool isValid() const override { return true; }
  // No QObject backs a windowless control.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    QWidget* widget = control_.host().HostWidget();
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(control_.host().HostWidget());
  }
  QAccessibleInterface* child(int index) const override {
    const auto& children = control_.children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return AccessibleFor(*children[static_cast<size_t>(index)]);
  }
  int childCount() const override { return static_cast<int>(control_.children().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto& children = control_.children();
    for (size_t i = 0; i < children.size(); ++i) {
      // Pointer comparison works because AccessibleFor returns the same registered interface for a
      // control on every call; a child with no interface yet gets one registered here.
      if (AccessibleFor(*children[i]) == child) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (const auto& child : control_.children()) {
      QAccessibleInterface* iface = AccessibleFor(*child);
      // Each child gets an interface, even a hidden one, but hidden children are passed over. On
      // overlap the first child in list order wins, while the mouse hit test in CControlBase takes
      // the last.
      if (child->visible() && iface->rect().contains(x, y)) return iface;
    }
    return nullptr;
  }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Name ? control_.AccessibleName() : QString();
  }
  void setText(QAccessible::Text /*type*/, const QString& /*text*/) override {}
  QRect rect() const override {
    QWidget* widget = control_.host().HostWidget();
    if (widget == nullptr) return {};
    // Control rectangles are in host client coordinates; only the top-left corner is mapped to the
    // screen and the size is kept.
    return QRect(widget->mapToGlobal(control_.rect().topLeft()), control_.rect().size());
  }
  QAccessible::Role role() const override { return control_.AccessibleRole(); }
  QAccessible::State state() const override { return control_.AccessibleState(); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only the action interface is offered; any other type gives nullptr.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // QAccessibleActionInterface: "press" activates the control like Space on it.
  QStringList actionNames() const override {
    // The press action is listed only for controls that take keyboard focus; doAction calls
    // Activate for the name without that check.
    return control_.AcceptsKeyboardFocus() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) control_.Activate();
  }
  QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

 private:
  CControlBase& control_;
};

}  // namespace

QAccessibleInterface* AccessibleFor(CControlBase& control) {
  // A non-zero id means an interface was registered before; zero means none yet.
  if (control.accessible_id() != 0) return QAccessible::accessibleInterface(control.accessible_id());
  auto* iface = new ControlAccessible(control);  // Qt's registry owns it until the control deletes it
  control.set_accessible_id(QAccessible::registerAccessibleInterface(iface));
  return iface;
}

}  // namespace vantrel::ui
