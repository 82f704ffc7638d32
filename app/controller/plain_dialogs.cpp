/*
 * Builds the plain about dialog for one settings page kind. The PC-to-TV page gets two groups of
 * exclusive radios, a rate label and an apply button, all wired to the SettingsPage model. The
 * other pages show one fixed text and a close button. Each radio is filed under its control id, so
 * SettingsPage can check it back through SelectRadio while it loads, and each click reaches
 * SettingsPage::Choose. The help pages are a single modal information box.
 */
#include "app/controller/plain_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vantrel {
namespace {

QString PageTitle(SettingsPageKind page) {
  switch (page) {
    case SettingsPageKind::kPcToTv: return QStringLiteral("设置");
    case SettingsPageKind::kPhoneToPc: return QStringLiteral("手机投屏到电脑设置");
    case SettingsPageKind::kQuestionSubmit: return QStringLiteral("问题反馈");
    case SettingsPageKind::kAboutUs: return QStringLiteral("关于我们");
  }
  // Reached only for a value outside the four enumerators; the title is then empty.
  return {};
}

}  // namespace

PlainAboutDialog::PlainAboutDialog(QWidget* parent, SettingsPageKind page, SettingsPage& settings,
                                   std::function<void()> apply)
    : QDialog(parent), settings_(settings), apply_(std::move(apply)) {
  setWindowTitle(PageTitle(page));
  setObjectName(QStringLiteral("about_dialog"));
  // This layout is installed on the dialog here, and AddSettingsPage finds it again through
  // layout().
  auto* layout = new QVBoxLayout(this);
  switch (page) {
    case SettingsPageKind::kPcToTv:
      AddSettingsPage();
      // Returns before the close button is added: the settings page ends through its apply button
      // or the window frame.
      return;
    case SettingsPageKind::kPhoneToPc:
      layout->addWidget(new QLabel(QStringLiteral("此功能尚未开放，敬请留意"), this));
      break;
    case SettingsPageKind::kQuestionSubmit:
      layout->addWidget(new QLabel(QStringLiteral("问题反馈页面即将推出。"), this));
      break;
    case SettingsPageKind::kAboutUs:
      layout->addWidget(new QLabel(QStringLiteral("Qinlu投屏：把电脑屏幕、单个窗口或影音文件投到电视上。"), this));
      break;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void PlainAboutDialog::AddSettingsPage() {
  namespace id = settings_control;
  // The static_cast relies on the constructor having installed a QVBoxLayout before it calls this.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  auto add_group = [&](const QString& title, std::initializer_list<std::pair<int, QString>> choices) {
    auto* group = new QGroupBox(title, this);
    auto* group_layout = new QVBoxLayout(group);
    // One QButtonGroup per group makes its radios exclusive. It is parented to the group box, so
    // Qt deletes it along with the box.
    auto* exclusive = new QButtonGroup(group);
    for (const auto& [control_id, label] : choices) {
      auto* radio = new QRadioButton(label, group);
      radio->setObjectName(QStringLiteral("control_%1").arg(control_id));
      exclusive->addButton(radio);
      group_layout->addWidget(radio);
      // Ids must be distinct across all groups, since a repeated id would replace the earlier
      // radio in radios_.
      radios_[control_id] = radio;
      // The id is copied into the lambda because the loop binding refers into the initializer
      // list, which ends with this call.
      connect(radio, &QRadioButton::clicked, this, [this, cid = control_id] { settings_.Choose(cid, *this); });
    }
    layout->addWidget(group);
  };
  add_group(QStringLiteral("投屏画面大小"), {{id::kPcSize1, QStringLiteral("1920 × 1080")},
                                            {id::kPcSize2, QStringLiteral("1280 × 720")},
                                            {id::kPcSize3, QStringLiteral("接收端的画面大小")}});
  add_group(QStringLiteral("最大帧率"), {{id::kPcRate30, QStringLiteral("30")}, {id::kPcRate60, QStringLiteral("60")}});
  // Loading runs after every radio exists, so SelectRadio finds its buttons. It also runs before
  // RateLabel is read, so the label shows the loaded value.
  settings_.LoadSettingsPage(*this);
  auto* rate = new QLabel(QString::fromStdString(settings_.RateLabel()), this);
  rate->setObjectName(QStringLiteral("control_%1").arg(id::kRateLabel));
  layout->addWidget(rate);
  auto* apply = new QPushButton(QStringLiteral("应用"), this);
  apply->setObjectName(QStringLiteral("control_%1").arg(id::kApply));
  // apply_ runs before accept, while the dialog is still open; an empty function only closes the
  // dialog.
  connect(apply, &QPushButton::clicked, this, [this] {
    if (apply_) apply_();
    accept();
  });
  layout->addWidget(apply);
}

void PlainAboutDialog::SelectRadio(int control_id) {
  // An id with no radio, as on every page but PC-to-TV, is ignored.
  if (auto it = radios_.find(control_id); it != radios_.end()) it->second->setChecked(true);
}

void RunPlainHelpPages(QWidget* parent) {
  QMessageBox help(QMessageBox::Information, QStringLiteral("使用帮助"),
                   QStringLiteral("1. 电脑和电视连接同一个网络。\n"
                                  "2. 在列表中选择电视（接收端）。\n"
                                  "3. 选择投屏方式：电脑屏幕、应用窗口或影音文件。\n"
                                  "4. 点击“开始投屏”。"),
                   QMessageBox::Ok, parent);
  help.setObjectName(QStringLiteral("help_pages"));
  // exec blocks until the box is dismissed.
  help.exec();
}

}  // namespace vantrel
