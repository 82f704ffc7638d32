// Windowless controls in Qt's accessibility tree: each control gets an
// interface (role, name, state, rectangle, a press action) registered with
// Qt and removed when the control goes. The host window's own interface
// lists these as its children.
#pragma once

#include <QAccessibleInterface>

namespace vantrel::ui {

class CControlBase;

// The control's interface, created and registered on first use.
QAccessibleInterface* AccessibleFor(CControlBase& control);

}  // namespace vantrel::ui
