/*
 * Builds the first-run help dialog: a word-wrapped rich-text label above one accepting button that
 * is the default, so Enter closes the dialog. The splash flag is cleared in the destructor rather
 * than on the accepted signal, so the flag is written when the object is destroyed.
 */
#include "app/controller/help_pages_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/controller/settings_store.h"

namespace vantrel {

HelpPagesDialog::HelpPagesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpPages");
  setWindowTitle(QStringLiteral("Qinlu投屏 - 使用帮助"));
  auto* text = new QLabel(QStringLiteral(
      "<h3>欢迎使用 Qinlu投屏</h3>"
      "<p>电脑和电视（或盒子）连接同一个局域网后，电视会出现在设备列表中。选择电视，然后：</p>"
      "<ul>"
      "<li><b>投屏电脑屏幕</b>：把整个屏幕和电脑的声音投到电视上；</li>"
      "<li><b>投屏应用窗口</b>：只投一个应用程序的窗口；</li>"
      "<li><b>投屏媒体文件</b>：选择一个视频或音乐文件，由电视直接播放。</li>"
      "</ul>"
      "<p>投屏时可以随时切换电视、窗口或文件。</p>"));
  text->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* i_know = buttons->addButton(QStringLiteral("我知道了"), QDialogButtonBox::AcceptRole);
  i_know->setObjectName("IKnowButton");
  i_know->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  resize(520, 320);
}

// The flag is written whether or not the user accepted.
HelpPagesDialog::~HelpPagesDialog() { ClearSplashFlag(); }

}  // namespace vantrel
