/*
 * Gives CDlgBase and CDlgPopup windows an accessible interface whose children are the real child
 * widgets first, then the windowless controls on the window's control surface. Indexes past the
 * widget count map to positions in the surface's top-level list, which is fetched afresh on every
 * query.
 */
#include "app/ui/host/host_accessible.h"

#include <QAccessibleWidget>

#include "app/ui/controls/control_accessible.h"
#include "app/ui/host/dlg_base.h"
#include "app/ui/host/dlg_popup.h"

namespace vantrel::ui {
namespace {

const ControlSurface* SurfaceOf(QObject* object) {
  if (auto* dialog = qobject_cast<CDlgBase*>(object)) return &dialog->surface();
  if (auto* popup = qobject_cast<CDlgPopup*>(object)) return &popup->surface();
  return nullptr;
}

class HostAccessible : public QAccessibleWidget {
 public:
  HostAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(Controls().size()); }

  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const auto controls = Controls();
    // With two child widgets, index 3 addresses the second control.
    const auto at = static_cast<size_t>(index - widgets);
    return at < controls.size() ? AccessibleFor(*controls[at]) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const int in_widgets = QAccessibleWidget::indexOfChild(child);
    if (in_widgets >= 0) return in_widgets;
    const auto controls = Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
      // Controls whose accessible_id is 0 never match, so looking one up gives -1.
      if (controls[i]->accessible_id() != 0 && AccessibleFor(*controls[i]) == child) {
        return QAccessibleWidget::childCount() + static_cast<int>(i);
      }
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (QAccessibleInterface* widget_child = QAccessibleWidget::childAt(x, y)) return widget_child;
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    const auto controls = Controls();
    // Searched last to first, so of overlapping visible controls the later one in the list wins.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
      if ((*it)->visible() && (*it)->rect().contains(local)) return AccessibleFor(**it);
    }
    return nullptr;
  }

 private:
  std::vector<CControlBase*> Controls() const {
    const ControlSurface* surface = SurfaceOf(object());
    return surface != nullptr ? surface->TopLevel() : std::vector<CControlBase*>{};
  }
};

// Qt asks factories with each class name up the meta-object chain, so subclasses of the two hosts
// are matched through these base names.
QAccessibleInterface* HostFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("vantrel::ui::CDlgBase")) {
    return new HostAccessible(static_cast<QWidget*>(object), QAccessible::Dialog);
  }
  if (class_name == QLatin1String("vantrel::ui::CDlgPopup")) {
    return new HostAccessible(static_cast<QWidget*>(object), QAccessible::PopupMenu);
  }
  return nullptr;
}

}  // namespace

void InstallHostAccessibility() {
  // The function-local static runs the install once, even with concurrent callers.
  static const bool installed = [] {
    QAccessible::installFactory(&HostFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace vantrel::ui
