/*
 * Builds each named demo scene: a dialog, plus the pop-up it owns for the drop-down scene and the
 * SettingsPage an about dialog refers to, all held in one Scene. BuildScene picks the kind of
 * window by the name's prefix, creates it, and drives it into the wanted state through its setters
 * or by feeding OnMessage the clicks a user would make. MainScene fills the main window for each
 * state with sample rows, files and messages. Render shows the chosen window, lets pending events
 * run and grabs it into an image.
 */
#include "app/ui/demo/scenes.h"

#include <QApplication>
#include <QWidget>

#include "app/controller/settings_page.h"
#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/edit_normal.h"
#include "app/ui/controls/media_sel_box.h"
#include "app/ui/dialogs/about_dialog.h"
#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/dialogs/sure_dlg.h"
#include "app/ui/dialogs/upgrade_dlg.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/main/vantrel_dlg.h"

namespace vantrel::ui {
namespace {

std::vector<ListRow> SampleReceivers() {
  return {{QStringLiteral("客厅的电视"), QStringLiteral("192.168.1.30"), 0},
          {QStringLiteral("卧室的电视"), QStringLiteral("192.168.1.31"), 0},
          {QStringLiteral("书房的投影仪 Study Projector 4K"), QStringLiteral("192.168.1.42"), 0}};
}

// An unknown or empty state matches no branch and leaves the freshly initialised window as is,
// which is the plain main scene.
std::unique_ptr<CvantrelDlg> MainScene(const QString& state) {
  auto window = std::make_unique<CvantrelDlg>();
  window->EnsureInitialised();
  if (state == QLatin1String("receivers")) {
    window->SetReceivers(SampleReceivers(), 0);
    window->SetReceiverHint(QStringLiteral("找到 3 台"));
    window->SetCastChecked(true);
    // Shown for 60000 ms so it is still up while the scene is on screen or rendered.
    window->ShowMessage(QStringLiteral("投屏成功!"), 60000);
    window->SetModeLabelAvailable(1, false);
    window->SetModeLabelAvailable(2, false);
  } else if (state == QLatin1String("no-receiver")) {
    window->ShowReceiverView(false);
  } else if (state == QLatin1String("window")) {
    window->ShowMode(1);
    window->app_box()->AddItem(QStringLiteral("演示文稿 - 季度总结.pptx"));
    window->app_box()->SetSelected(0);
    window->SetReceivers(SampleReceivers(), 1);
  } else if (state == QLatin1String("media")) {
    window->ShowMode(2);
    window->media_box()->SetFile(QStringLiteral("/home/user/视频/假日旅行 Holiday.mp4"));
    window->SetReceivers(SampleReceivers(), 0);
    window->SetPhoneStatus(QStringLiteral("等待手机连接"));
    window->SetPhoneToggle(true);
  }
  return window;
}

}  // namespace

Scene::~Scene() {
  // The dialog goes first because AboutDialog's destructor calls into the SettingsPage it holds by
  // reference.
  dialog_.reset();
  settings_.reset();
}

QWidget* Scene::window() const { return popup_ != nullptr ? popup_ : dialog_.get(); }

QImage Scene::Render() {
  QWidget* shown = window();
  // Controls are built before showing; for the menu scene only the pop-up is shown, without its
  // main window.
  dialog_->EnsureInitialised();
  if (popup_ == nullptr) dialog_->show();
  shown->show();
  // Runs pending events so showing, layout and painting have happened before the grab.
  QApplication::processEvents();
  // Converted to one fixed pixel format whatever format the grab returns.
  return shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Must list exactly the names BuildScene accepts; the main and about names are split by prefix
// there.
QStringList SceneNames() {
  return {QStringLiteral("main"),          QStringLiteral("main-receivers"), QStringLiteral("main-no-receiver"),
          QStringLiteral("main-window"),   QStringLiteral("main-media"),     QStringLiteral("main-menu"),
          QStringLiteral("confirm"),       QStringLiteral("sure"),           QStringLiteral("sure-casting"),
          QStringLiteral("upgrade"),       QStringLiteral("about-settings"), QStringLiteral("about-expanded"),
          QStringLiteral("about-feedback"), QStringLiteral("about-thanks"),  QStringLiteral("about-us"),
          QStringLiteral("splash"),        QStringLiteral("splash-last")};
}

std::unique_ptr<Scene> BuildScene(const QString& name) {
  // Built with new because Scene's constructor is private and reachable only through this friend
  // function.
  std::unique_ptr<Scene> scene(new Scene());
  if (name.startsWith(QLatin1String("main"))) {
    // Drops "main-": "main-window" gives "window", and plain "main" gives an empty state.
    const QString state = name.mid(5);
    if (state == QLatin1String("menu")) {
      auto window = MainScene(QString());
      // The menu is opened first so its drop list exists and is visible; the window keeps owning
      // it, which is why popup_ is a plain pointer.
      window->OpenMainMenu();
      scene->popup_ = window->drop_list();
      scene->dialog_ = std::move(window);
    } else {
      scene->dialog_ = MainScene(state);
    }
  } else if (name == QLatin1String("confirm")) {
    scene->dialog_ = std::make_unique<CConfirmDlg>(nullptr, QStringLiteral("切换到：\n客厅的电视"));
  } else if (name == QLatin1String("sure") || name == QLatin1String("sure-casting")) {
    scene->dialog_ = std::make_unique<CSureDlg>(nullptr, name == QLatin1String("sure") ? art::kSureExit : art::kSureExitCasting);
  } else if (name == QLatin1String("upgrade")) {
    auto dialog = std::make_unique<CUpgradeDlg>();
    dialog->SetVersion(QStringLiteral("3.2.0.1"));
    dialog->SetNotes(QStringLiteral("1. 投屏连接更快更稳定\n2. 新增应用窗口投屏\n3. 修复了已知问题"));
    scene->dialog_ = std::move(dialog);
  } else if (name.startsWith(QLatin1String("about"))) {
    // Kept in the scene because the dialog refers to it for its whole life.
    scene->settings_ = std::make_unique<SettingsPage>();
    const QString state = name.mid(6);
    // "us" gives the about page; "feedback" (starts with f) and "thanks" give the question form;
    // "settings", "expanded" or nothing give the PC-to-TV settings.
    scene->settings_->kind = state == QLatin1String("us")         ? SettingsPageKind::kAboutUs
                             : state.startsWith(QLatin1String("f")) || state == QLatin1String("thanks")
                                 ? SettingsPageKind::kQuestionSubmit
                                 : SettingsPageKind::kPcToTv;
    auto dialog = std::make_unique<AboutDialog>(
        nullptr, *scene->settings_, [](const std::string&, const std::string&, const std::string&) { return true; },
        [](int, int) {});
    dialog->EnsureInitialised();
    // The expanded state is reached the way a user reaches it, by a click on the expand link
    // through OnMessage.
    if (state == QLatin1String("expanded")) dialog->OnMessage(settings_control::kExpandPhone, kCodeClicked, {});
    if (state == QLatin1String("feedback")) {
      dialog->GetControlAs<CMyComboBox>(about_control::kCategory)->SetSelected(5);
      // The combo shows item 5, and the same index goes to OnMessage, which treats it as a
      // category change only when the payload carries at least 8 bytes.
      dialog->OnMessage(about_control::kCategory, kCodeClicked, IndexPayload(5));
      dialog->GetControlAs<CEditNormal>(about_control::kDescription)->SetText(QStringLiteral("电视上的画面偶尔会卡住几秒。"));
    }
    if (state == QLatin1String("thanks")) {
      // Chooses category 0 and clicks submit, with the submit function above that always answers
      // true.
      dialog->OnMessage(about_control::kCategory, kCodeClicked, IndexPayload(0));
      dialog->OnMessage(about_control::kSubmit, kCodeClicked, {});
    }
    scene->dialog_ = std::move(dialog);
  } else if (name == QLatin1String("splash") || name == QLatin1String("splash-last")) {
    auto dialog = std::make_unique<CSplashDlg>(nullptr, nullptr);
    dialog->SetSplashClearer({});
    dialog->EnsureInitialised();
    // A click on the third dot, sent through OnMessage, gives the splash-last state.
    if (name == QLatin1String("splash-last")) dialog->OnMessage(guide_control::kDot3, kCodeClicked, {});
    scene->dialog_ = std::move(dialog);
  } else {
    // Unknown name: the partly built scene is freed on return.
    return nullptr;
  }
  return scene;
}

}  // namespace vantrel::ui
