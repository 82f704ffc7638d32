// The dialogs doing their jobs: the guide's page events and closing
// animation, the settings and question-submit pages, the update prompt
// answering the update check's worker thread, the exit question.
#include <QTimer>
#include <gtest/gtest.h>
#include <future>
#include <thread>

#include "app/controller/settings_store.h"
#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/edit_normal.h"
#include "app/ui/controls/list_ex.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/dialogs/about_dialog.h"
#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/dialogs/qt_update_prompt.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/dialogs/sure_dlg.h"
#include "app/ui/dialogs/upgrade_dlg.h"
#include "app/ui/host/drop_dlg.h"
#include "tests/integration/ui/accessible_find.h"
#include "tests/integration/ui/ui_test_support.h"

namespace vantrel::ui {
namespace {

using testing::WaitFor;
using namespace guide_control;

class RecordedEvents : public UsageEventSink {
 public:
  void StartEvent(const std::string& id, const std::string& param) override { lines.push_back("start " + id + param); }
  void EndEvent(const std::string& id) override { lines.push_back("end " + id); }
  std::vector<std::string> lines;
};

// Each row presses one button and checks the page it lands on, plus the exact lines recorded for
// that press. The start of the page reached always comes before the end of the page left. Pressing
// the next arrow on the third page (index 2), or the previous button on the first, leaves the page
// unchanged but still records a start and an end for that same page.
TEST(GuideTest, PageButtonsRecordStartOfTheNewPageThenEndOfTheOldOne) {
  RecordedEvents events;
  GuideFlow flow(&events);
  const struct {
    int button;
    int page_after;
    std::vector<std::string> recorded;
  } steps[] = {
      {kNextArrow, 1, {"start HelpPage2", "end HelpPage1"}},
      {kNext, 2, {"start HelpPage3", "end HelpPage2"}},
      {kNextArrow, 2, {"start HelpPage3", "end HelpPage3"}},  // no further page: the same page twice
      {kDot1, 0, {"start HelpPage1", "end HelpPage3"}},
      {kPrevious, 0, {"start HelpPage1", "end HelpPage1"}},
      {kDot2, 1, {"start HelpPage2", "end HelpPage1"}},
  };
  // The lines are cleared before every step so that each comparison sees only that press.
  // OnPageButton returns false for every press that does not finish the guide.
  for (const auto& step : steps) {
    events.lines.clear();
    EXPECT_FALSE(flow.OnPageButton(step.button));
    EXPECT_EQ(flow.page(), step.page_after);
    EXPECT_EQ(events.lines, step.recorded);
  }
  // The table leaves the flow on page 1. The first kNext moves it to the last page, and the second
  // kNext there returns true. That press records the usual start and end of HelpPage3, followed by
  // the extra "end ClickIKnownBt".
  events.lines.clear();
  EXPECT_FALSE(flow.OnPageButton(kNext));
  events.lines.clear();
  EXPECT_TRUE(flow.OnPageButton(kNext));  // the last page's button finishes
  EXPECT_EQ(events.lines, (std::vector<std::string>{"start HelpPage3", "end HelpPage3", "end ClickIKnownBt"}));
  // Without the event flag nothing is recorded.
  GuideFlow quiet(nullptr);
  // A null sink still moves the page, here from 0 to 1.
  EXPECT_FALSE(quiet.OnPageButton(kNextArrow));
  EXPECT_EQ(quiet.page(), 1);
}

// The rectangle shrinks from 1062x600 toward the point (1500, 50). The guard caps the loop at 1000
// steps in case Done never turns true. Every step must be no wider than the one before. At the end
// the width is at most 1, fewer than 100 ticks were used, and the centre lies within 2 pixels of
// the target.
TEST(GuideTest, ShrinkAnimationEndsOnceTheWindowIsAtMostOnePixelWide) {
  ShrinkAnimation animation(QRectF(100, 100, 1062, 600), QPointF(1500, 50));
  QRectF last(100, 100, 1062, 600);
  int guard = 0;
  while (!animation.Done() && ++guard < 1000) {
    const QRectF next = animation.Step();
    EXPECT_LE(next.width(), last.width());
    last = next;
  }
  EXPECT_TRUE(animation.Done());
  EXPECT_LE(last.width(), 1.0);
  EXPECT_LT(animation.ticks(), 100);
  EXPECT_NEAR(last.center().x(), 1500, 2);
  EXPECT_NEAR(last.center().y(), 50, 2);
}

TEST(GuideTest, FinishingPlaysTheClosingAnimationAndEndsWithOne) {
  RecordedEvents events;
  int cleared = 0;
  {
    CSplashDlg guide(nullptr, &events);
    guide.SetSplashClearer([&cleared] { ++cleared; });
    guide.EnsureInitialised();
    guide.SetCloseTarget(QPoint(20, 20));
    QObject::connect(&guide, &QDialog::finished, &guide, [] {});
    // DoModal blocks in its own event loop, so the clicks are queued with a zero-delay timer and
    // run inside that loop. Two next arrows reach the last page, where the next arrow is hidden
    // and the previous button shown. kNext then starts the closing.
    QTimer::singleShot(0, &guide, [&guide] {
      for (const int button : {kNextArrow, kNextArrow}) guide.OnMessage(button, kCodeClicked, {});
      EXPECT_FALSE(guide.GetControl(kNextArrow)->visible());
      EXPECT_TRUE(guide.GetControl(kPrevious)->visible());
      guide.OnMessage(kNext, kCodeClicked, {});
    });
    std::vector<int> widths;
    // The 5 ms sampler records the width while the modal loop runs. More than two samples, with
    // the last below the starting 1062, show the window shrank over time rather than vanishing in
    // one step.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &guide, [&] { widths.push_back(guide.width()); });
    sampler.start(5);
    // DoModal returns kResultOk only after the animation, and closing() stays true afterwards.
    EXPECT_EQ(guide.DoModal(), kResultOk);
    EXPECT_TRUE(guide.closing());
    ASSERT_GT(widths.size(), 2U);
    EXPECT_LT(widths.back(), 1062);
    EXPECT_EQ(events.lines.back(), "end ClickIKnownBt");
  }
  EXPECT_EQ(cleared, 1);  // the guide's end stores "splash" = 0
}

TEST(GuideTest, TheCloseButtonPressStoresSplashAndItsClickEnds) {
  // The stored splash value is forced to 1 first, so its change to 0 can only come from the close
  // button's press.
  ASSERT_TRUE(WriteSettingInt(kSettingsKey, kSplashValue, 1));
  ASSERT_EQ(ReadSplash(), 1);
  CSplashDlg guide(nullptr, nullptr);
  testing::Show(guide);
  guide.OnMessage(kNextArrow, kCodeClicked, {});
  // The press alone stores 0 and leaves the guide on screen. The click that follows hides it with
  // kResultOk. The page then reads 0, even though the next arrow had moved it to the second page.
  guide.OnMessage(kClose, kCodePressed, {});
  EXPECT_EQ(ReadSplash(), 0);
  EXPECT_TRUE(guide.isVisible());
  guide.OnMessage(kClose, kCodeClicked, {});
  EXPECT_FALSE(guide.isVisible());
  EXPECT_EQ(guide.result(), kResultOk);
  EXPECT_EQ(guide.flow().page(), 0);
}

TEST(ExitQuestionTest, EndsWithTheAnswersIdAndTheCloseButtonCancels) {
  // For each answer button a fresh dialog is shown and the centre of that button is clicked. Hide
  // and exit end with their own ids as the result, while the close button ends with kResultCancel.
  for (const auto& [id, expected] : {std::pair{kSureHideId, kSureHideId}, std::pair{kSureExitId, kSureExitId},
                                     std::pair{kSureCloseId, kResultCancel}}) {
    CSureDlg dialog(nullptr, art::kSureExit);
    testing::Show(dialog);
    const QPoint centre = dialog.GetControlRect(id).center();
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, centre);
    // Closing happens through the event loop, so the test waits for the dialog to hide before
    // reading result().
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), expected);
  }
}

TEST(AboutTest, ChoosingAndSavingStoresTheSettings) {
  SettingsPage settings;
  int configured = 0;
  // The submit callback always reports success. The second callback only counts its calls, and the
  // count is never checked.
  AboutDialog dialog(nullptr, settings, [](const std::string&, const std::string&, const std::string&) { return true; },
                     [&configured](int, int) { ++configured; });
  testing::Show(dialog);
  EXPECT_EQ(dialog.height(), kAboutHeight);
  // The phone section expands the dialog (and reloads the page).
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(settings_control::kExpandPhone).center());
  ASSERT_TRUE(WaitFor([&] { return dialog.height() == kAboutExpandedHeight; }));
  EXPECT_TRUE(dialog.GetControl(settings_control::kPhoneSize1)->visible());
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(settings_control::kCollapsePhone).center());
  ASSERT_TRUE(WaitFor([&] { return dialog.height() == kAboutHeight; }));
  EXPECT_FALSE(dialog.GetControl(settings_control::kPhoneSize1)->visible());
  // Choosing the second PC size sets the pending value to 2 and checks that button while
  // unchecking size 1, so the sizes behave as one group.
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(settings_control::kPcSize2).center());
  ASSERT_TRUE(WaitFor([&] { return settings.pc_size.pending == 2; }));
  EXPECT_TRUE(dialog.GetControlAs<CPngCheckButton>(settings_control::kPcSize2)->checked());
  EXPECT_FALSE(dialog.GetControlAs<CPngCheckButton>(settings_control::kPcSize1)->checked());
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(settings_control::kPcRate30).center());
  ASSERT_TRUE(WaitFor([&] { return settings.pc_rate.pending == 30; }));
  // Save closes the dialog with kResultOk and writes the pending size (2) and rate (30) under two
  // different stored keys.
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(about_control::kSave).center());
  ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), kResultOk);
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kPcPictureSizeValue), 2);
  EXPECT_EQ(ReadSettingInt(kCaptureFilterKey, kMaxFpsValue), 30);
}

// One captured call of the submit callback, with its three strings in order.
struct Submission {
  std::string category, description, contact;
};

TEST(AboutTest, QuestionSubmitFollowsTheFormsRules) {
  SettingsPage settings;
  settings.kind = SettingsPageKind::kQuestionSubmit;
  std::vector<Submission> sent;
  // The callback's return value. It starts false so the first real submission fails, and it is
  // switched to true later.
  bool answer = false;
  AboutDialog dialog(
      nullptr, settings,
      [&](const std::string& category, const std::string& description, const std::string& contact) {
        sent.push_back({category, description, contact});
        return answer;
      },
      [](int, int) {});
  testing::Show(dialog);
  const auto click = [&dialog](int id) { QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.GetControlRect(id).center()); };
  auto* description = dialog.GetControlAs<CEditNormal>(about_control::kDescription);
  auto* contact = dialog.GetControlAs<CEditNormal>(about_control::kContact);
  // The description box stays disabled until a category is chosen.
  EXPECT_TRUE(description->disabled());

  // No category: the list drops down and nothing is sent.
  click(about_control::kSubmit);
  // Submitting with no category opens the drop-down list instead of calling the callback.
  ASSERT_TRUE(WaitFor([&] { return dialog.drop_list() != nullptr; }));
  EXPECT_TRUE(sent.empty());
  // "其它问题？" without a description: the description box takes the focus.
  CDropDlg* list = dialog.drop_list();
  // Row 5 is picked. The category index becomes 5 and the description box is enabled.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->Item(5)->rect().center());
  ASSERT_TRUE(WaitFor([&] { return dialog.feedback().CategoryIndex() == 5; }));
  EXPECT_FALSE(description->disabled());
  // With the description still empty, submitting puts the description box into editing and sends
  // nothing.
  click(about_control::kSubmit);
  ASSERT_TRUE(WaitFor([&] { return description->editing(); }));
  EXPECT_TRUE(sent.empty());
  // A text with a quote and a comma goes out unchanged; a failure keeps the form.
  description->edit_window()->insertPlainText(QStringLiteral("画面\"卡\",住"));
  contact->SetText(QStringLiteral("13800000000"));
  click(about_control::kSubmit);
  // One call arrives, carrying the category text, the description with its quote and comma intact,
  // and the contact number.
  ASSERT_TRUE(WaitFor([&] { return sent.size() == 1; }));
  EXPECT_EQ(sent[0].category, "其它问题？");
  EXPECT_EQ(sent[0].description, "画面\"卡\",住");
  EXPECT_EQ(sent[0].contact, "13800000000");
  // After a failed send the submit button stays visible and the description text is kept.
  EXPECT_TRUE(dialog.GetControl(about_control::kSubmit)->visible());
  EXPECT_EQ(description->GetText(), QStringLiteral("画面\"卡\",住"));
  // Success: the boxes empty and the thank-you view shows; back returns to the form.
  answer = true;
  click(about_control::kSubmit);
  ASSERT_TRUE(WaitFor([&] { return dialog.GetControl(about_control::kThanks)->visible(); }));
  EXPECT_FALSE(dialog.GetControl(about_control::kSubmit)->visible());
  EXPECT_TRUE(description->GetText().isEmpty());
  // Back hides the thank-you view and brings the submit button back.
  click(about_control::kBack);
  ASSERT_TRUE(WaitFor([&] { return dialog.GetControl(about_control::kSubmit)->visible(); }));
  EXPECT_FALSE(dialog.GetControl(about_control::kThanks)->visible());
}

TEST(UpgradePromptTest, TheUpdateThreadsQuestionIsAnsweredOnTheUiThread) {
  QtUpdatePrompt prompt;
  // dialogShown hands over the upgrade dialog once it is up. The click is deferred with a
  // zero-delay timer so that it runs inside the dialog's own loop.
  QObject::connect(&prompt, &QtUpdatePrompt::dialogShown, &prompt, [](QWidget* shown) {
    auto* dialog = qobject_cast<CUpgradeDlg*>(shown);
    ASSERT_NE(dialog, nullptr);
    QTimer::singleShot(0, dialog, [dialog] {
      QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->GetControlRect(kUpgradeNowId).center());
    });
  });
  // AskToUpgrade runs on a worker thread and blocks there until the dialog on this thread is
  // answered. The test only polls the future with a zero wait and never blocks on it, so this
  // thread keeps running the dialog.
  auto answer = std::async(std::launch::async, [&prompt] {
    return prompt.AskToUpgrade("3.2.0.1", "1. 更快\n2. 更稳");
  });
  ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), services::UpgradeAnswer::kUpdateNow);
}

TEST(UpgradePromptTest, ClosingThePromptAnswersAWaitingQuestionAtOnce) {
  QtUpdatePrompt prompt;
  // While the dialog is up (on this thread) the program exits.
  QObject::connect(&prompt, &QtUpdatePrompt::dialogShown, &prompt,
                   [&prompt] { QTimer::singleShot(20, &prompt, [&prompt] { prompt.Close(); }); });
  auto answer = std::async(std::launch::async, [&prompt] { return prompt.AskToUpgrade("9.9", "notes"); });
  ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), services::UpgradeAnswer::kUpdateLater);
  // A question asked after Close also returns kUpdateLater, here on the calling thread.
  EXPECT_EQ(prompt.AskToUpgrade("9.9", "again"), services::UpgradeAnswer::kUpdateLater);
}

TEST(UpgradePromptTest, AFailedInstallIsANoticeWithOkAloneAndTheQuitGoesThroughTheProgramsExit) {
  QtUpdatePrompt prompt;
  // The flag starts true so the test fails if the check inside the timer never runs. FindNamed
  // must find no cancel button on the notice, and the OK button is then clicked to release the
  // worker.
  bool cancel_offered = true;
  QObject::connect(&prompt, &QtUpdatePrompt::dialogShown, &prompt, [&cancel_offered](QWidget* shown) {
    QTimer::singleShot(20, shown, [shown, &cancel_offered] {
      cancel_offered = testing::FindNamed(shown, QStringLiteral("取消")) != nullptr;
      testing::ClickNamed(shown, QStringLiteral("确定"));
    });
  });
  auto shown = std::async(std::launch::async, [&prompt] { prompt.ShowInstallFailed("安装包在 /tmp/a.deb"); });
  ASSERT_TRUE(WaitFor([&] { return shown.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_FALSE(cancel_offered);
  // The installer started: the program ends through the exit it was given.
  bool quit = false;
  prompt.SetQuit([&quit] { quit = true; });
  // QuitProgram is called from another thread, and that thread is joined. The quit callback is
  // then awaited with WaitFor, because it is expected to run on this thread.
  std::thread([&prompt] { prompt.QuitProgram(); }).join();
  EXPECT_TRUE(WaitFor([&] { return quit; }));
}

TEST(UpgradeDialogTest, EnterUpdatesNowAndEscLater) {
  // Enter ends the dialog with kUpgradeNowResult and Escape with kUpgradeLaterResult, each in a
  // fresh dialog.
  for (const auto& [key, expected] : {std::pair{Qt::Key_Enter, kUpgradeNowResult}, std::pair{Qt::Key_Escape, kUpgradeLaterResult}}) {
    CUpgradeDlg dialog;
    dialog.SetVersion(QStringLiteral("3.2.0.1"));
    testing::Show(dialog);
    QTest::keyClick(&dialog, key);
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), expected);
  }
}

}  // namespace
}  // namespace vantrel::ui
