// Finding and clicking the skinned windows' controls by their accessible
// names, as a screen reader or a UI test tool does.
#pragma once

#include <QAccessible>
#include <QTest>
#include <QWidget>

namespace vantrel::ui::testing {

// The first shown descendant of `node` (depth first) named `name`, of `role`
// unless that is NoRole (a label and the switch beside it may share a name);
// nullptr when none.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* node, const QString& name,
                                            QAccessible::Role role = QAccessible::NoRole) {
  if (node == nullptr) return nullptr;
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (child == nullptr || child->state().invisible) continue;
    if (child->text(QAccessible::Name) == name && (role == QAccessible::NoRole || child->role() == role)) return child;
    if (QAccessibleInterface* found = FindAccessible(child, name, role)) return found;
  }
  return nullptr;
}

inline QAccessibleInterface* FindNamed(QWidget* window, const QString& name,
                                       QAccessible::Role role = QAccessible::NoRole) {
  return FindAccessible(QAccessible::queryAccessibleInterface(window), name, role);
}

// Clicks the control named `name` (and of `role`, see FindAccessible) in
// `window` where a user would: its centre.
inline bool ClickNamed(QWidget* window, const QString& name, QAccessible::Role role = QAccessible::NoRole) {
  QAccessibleInterface* control = FindNamed(window, name, role);
  if (control == nullptr) return false;
  QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(control->rect().center()));
  return true;
}

}  // namespace vantrel::ui::testing
