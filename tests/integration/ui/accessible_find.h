// Finding and clicking the skinned windows' controls by their accessible
// names, as a screen reader or a UI test tool does.
#pragma once

#include <QAccessible>
#include <QTest>
#include <QWidget>

namespace vantrel::ui::testing {

// The first shown descendant of `node` (depth first) named `name`; nullptr when none.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* node, const QString& name) {
  if (node == nullptr) return nullptr;
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (child == nullptr || child->state().invisible) continue;
    if (child->text(QAccessible::Name) == name) return child;
    if (QAccessibleInterface* found = FindAccessible(child, name)) return found;
  }
  return nullptr;
}

inline QAccessibleInterface* FindNamed(QWidget* window, const QString& name) {
  return FindAccessible(QAccessible::queryAccessibleInterface(window), name);
}

// Clicks the control named `name` in `window` where a user would: its centre.
inline bool ClickNamed(QWidget* window, const QString& name) {
  QAccessibleInterface* control = FindNamed(window, name);
  if (control == nullptr) return false;
  QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(control->rect().center()));
  return true;
}

}  // namespace vantrel::ui::testing
