// vantrel-ui-demo: shows the skinned windows without the rest of the program.
//   vantrel-ui-demo                  the main window, with its menus and dialogs wired up
//   vantrel-ui-demo SCENE            one window in one state (--list names them)
//   vantrel-ui-demo --render SCENE FILE.png
#include <QApplication>
#include <QCursor>
#include <cstdio>

#include "app/controller/settings_page.h"
#include "app/ui/art/art_catalog.h"
#include "app/ui/art/fonts.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/media_sel_box.h"
#include "app/ui/demo/scenes.h"
#include "app/ui/dialogs/about_dialog.h"
#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/dialogs/sure_dlg.h"
#include "app/ui/main/vantrel_dlg.h"

namespace {

using namespace vantrel::ui;
using namespace vantrel::ui::main_control;

// A stand-in for the controller: enough behaviour to try every window.
int RunMainWindow() {
  CvantrelDlg window;
  vantrel::SettingsPage settings;
  // Builds the window's controls up front, as every main scene does, so the setters and accessors
  // used below have controls to work on.
  window.EnsureInitialised();
  window.SetReceivers({{QStringLiteral("客厅的电视"), QStringLiteral("192.168.1.30"), 0},
                       {QStringLiteral("卧室的电视"), QStringLiteral("192.168.1.31"), 0}},
                      0);
  // Each call reuses the one SettingsPage, switching its kind first, and runs a modal AboutDialog
  // that lives only for the call; its submit function always answers false.
  const auto open_about = [&](vantrel::SettingsPageKind kind) {
    settings.kind = kind;
    AboutDialog about(&window, settings, [](const std::string&, const std::string&, const std::string&) { return false; },
                      [](int, int) {});
    about.DoModal();
  };
  QObject::connect(&window, &CvantrelDlg::controlEvent, &window, [&](int id, int code, const QByteArray&) {
    // Only clicks get past this line, except for the media notice control, whose events are
    // handled whatever their code.
    if (code != kCodeClicked && id != kMediaChooseNoticeId) return;
    switch (id) {
      case kModeScreen: case kLabelScreen: window.ShowMode(0); break;
      case kModeWindow: case kLabelWindow: window.ShowMode(1); break;
      case kModeMedia: case kLabelMedia: window.ShowMode(2); break;
      case kAppBoxOpens:
        // The box is emptied before it is refilled, so opening it again does not repeat the two
        // items.
        window.app_box()->ClearItems();
        window.app_box()->AddItem(QStringLiteral("终端"));
        window.app_box()->AddItem(QStringLiteral("文件管理器"));
        break;
      case kMediaChooseNoticeId: window.media_box()->ChooseFile(); break;
      case kMediaRemoveButtonId: window.media_box()->Reset(); break;
      case kCast:
        // Flips the cast state; turning it on shows the success text, turning it off shows an
        // empty text.
        window.SetCastChecked(!window.cast_checked());
        window.ShowMessage(window.cast_checked() ? QStringLiteral("投屏成功!") : QString());
        break;
      case kMainMenu: window.OpenMainMenu(); break;
      case kHelp: {
        // The guide gets an empty clearer and a close target at the help button's centre, mapped
        // to screen coordinates.
        CSplashDlg guide(&window, nullptr);
        guide.SetSplashClearer({});
        guide.SetCloseTarget(window.mapToGlobal(window.GetControlRect(kHelp).center()));
        guide.DoModal();
        break;
      }
      case kPhoneSettings: open_about(vantrel::SettingsPageKind::kPhoneToPc); break;
      case kPhoneToggle: window.ShowMessage(QStringLiteral("此功能尚未开放，敬请留意"), 2000); break;
      // Reads the selected row back from the receiver list and appends its text to the message.
      case kReceiverList: window.ShowMessage(QStringLiteral("已选择：") + window.receiver_list()->row(window.receiver_list()->selected()).text); break;
      default: break;
    }
  });
  QObject::connect(&window, &CvantrelDlg::popupChosen, &window, [&](int popup, int index) {
    // Index 0 opens the PC-to-TV settings page, any other non-negative index the about page; a
    // negative index is ignored.
    if (popup == kMainMenuPopup && index >= 0) open_about(index == 0 ? vantrel::SettingsPageKind::kPcToTv : vantrel::SettingsPageKind::kAboutUs);
  });
  QObject::connect(&window, &CvantrelDlg::closeRequested, &window, [&] {
    // The confirmation art depends on whether casting is on; exit ends the main dialog with 2,
    // hide minimises it, and any other answer leaves the window as it is.
    CSureDlg sure(&window, window.cast_checked() ? art::kSureExitCasting : art::kSureExit);
    const int answer = sure.DoModal();
    if (answer == kSureExitId) window.EndDialog(2);
    if (answer == kSureHideId) window.showMinimized();
  });
  // Any non-negative result of the modal loop, including the 2 from exit, counts as success.
  return window.DoModal() >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  InstallFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
  // Drops the program name, so args[0] is the first argument the user typed.
  const QStringList args = QApplication::arguments().mid(1);
  if (args.isEmpty()) return RunMainWindow();
  if (args[0] == QLatin1String("--list")) {
    for (const QString& name : SceneNames()) std::printf("%s\n", qPrintable(name));
    return 0;
  }
  const bool render = args[0] == QLatin1String("--render");
  // --render takes exactly a scene and a file; usage errors and unknown scenes exit with 2, a
  // failed save with 1.
  if (render && args.size() != 3) {
    std::fprintf(stderr, "usage: vantrel-ui-demo --render SCENE FILE.png\n");
    return 2;
  }
  const QString name = render ? args[1] : args[0];
  auto scene = BuildScene(name);
  if (!scene) {
    std::fprintf(stderr, "vantrel-ui-demo: unknown scene \"%s\" (--list names them)\n", qPrintable(name));
    return 2;
  }
  if (render) return scene->Render().save(args[2]) ? 0 : 1;
  // For the menu scene these are the pop-up and the main window that owns it; for every other
  // scene both calls show the same dialog.
  scene->window()->show();
  scene->dialog()->show();
  return QApplication::exec();
}
