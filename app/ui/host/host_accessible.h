// The host windows' accessible interfaces list their windowless controls as
// children (after any real child widgets, such as an edit window), so that
// screen readers and UI tests find a control by its name and role.
#pragma once

namespace vantrel::ui {

// Installs the factory once per process.
void InstallHostAccessibility();

}  // namespace vantrel::ui
