// The help pages shown at the first start (and whenever "splash" is 1): a
// plain Qt dialog that explains the three ways to cast. Closing it in any way
// ("我知道了", the close button, Escape) stores "splash" = 0, so later starts
// go straight to the main window.
#pragma once

#include <QDialog>

namespace vantrel {

class HelpPagesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit HelpPagesDialog(QWidget* parent = nullptr);
  // Stores "splash" = 0.
  ~HelpPagesDialog() override;

  HelpPagesDialog(const HelpPagesDialog&) = delete;
  HelpPagesDialog& operator=(const HelpPagesDialog&) = delete;
};

}  // namespace vantrel
