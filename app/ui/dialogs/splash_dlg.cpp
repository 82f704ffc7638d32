/*
 * Runs the first-run guide window: GuideFlow decides the page, ShowCurrentPage mirrors it onto the
 * picture, dots, arrows and next button, and a finishing click starts a ShrinkAnimation driven by
 * a 10 ms timer until the dialog ends. The splash clearer is called on a close-button press, on
 * Esc and again in the destructor, so it can run more than once and must tolerate that. Once the
 * animation starts, clicks and the cancel key are ignored.
 */
#include "app/ui/dialogs/splash_dlg.h"

#include <QKeyEvent>

#include "app/controller/settings_store.h"
#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/controls/picture.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/dialogs/dialog_parts.h"

namespace vantrel::ui {
namespace {

using namespace guide_control;

// Indexed by page number; the same names label the page dots and the picture for accessibility.
const QString kPageNames[GuideFlow::kPages] = {QStringLiteral("第一步：找到电视"), QStringLiteral("第二步：选择投屏方式"),
                                               QStringLiteral("第三步：点击投屏")};

}  // namespace

CSplashDlg::CSplashDlg(QWidget* owner, UsageEventSink* events)
    : CDlgBase(owner, QSize(1062, 600), DialogFlags{}), flow_(events), clear_splash_([] { ClearSplashFlag(); }) {
  SetBackgroundColour(QColor(0xF7, 0xF9, 0xFC));
  SetBorderColour(palette::kLine);
  setWindowTitle(QStringLiteral("新手指引"));
}

CSplashDlg::~CSplashDlg() {
  // Runs on every destruction, so the flag is cleared however the guide ended, including through
  // the closing animation.
  if (clear_splash_) clear_splash_();
}

void CSplashDlg::InitUI(const QRect& client) {
  auto* title = AddDialogTitle(*this, 2539, QStringLiteral("新手指引"));
  title->SetRect(QRect(32, 14, 300, 34));
  title->SetFont(QStringLiteral("Tahoma"), 18, true);
  // Passing width - 6 puts the button at width - 44, six pixels further in than in the light
  // dialogs.
  AddCloseButton(*this, kClose, client.width() - 6, art::kDialogClose);
  AddControl<CPicture>(ControlList::kMain, kPicture, QRect(51, 64, 960, 440), art::kGuidePage1);
  AddControl<CPngButton>(ControlList::kMain, kPrevious, QRect(12, 260, 48, 48), StripImages(art::kGuidePrev))
      ->SetAccessibleName(QStringLiteral("上一页"));
  AddControl<CPngButton>(ControlList::kMain, kNextArrow, QRect(client.width() - 60, 260, 48, 48),
                         StripImages(art::kGuideArrowNext))
      ->SetAccessibleName(QStringLiteral("下一页"));
  dots_ = std::make_shared<RadioGroup>();
  for (int page = 0; page < GuideFlow::kPages; ++page) {
    const auto [unchecked, checked] = CPngCheckButton::CheckStripImages(art::kGuideDot);
    auto* dot = AddControl<CPngCheckButton>(ControlList::kMain, kDot1 + page,
                                            QRect(client.width() / 2 - 31 + page * 22, 514, 14, 14), unchecked, checked);
    dot->JoinGroup(dots_);
    dot->SetAccessibleName(kPageNames[page]);
    // Each 14 by 14 dot also takes clicks in a 22 by 22 area, four pixels larger on every side.
    dot->SetAlternateHitRect(dot->rect().adjusted(-4, -4, 4, 4));
  }
  AddControl<CPngButton>(ControlList::kMain, kNext, QRect((client.width() - 180) / 2, 540, 180, 44),
                         StripImages(art::kGuideNext))
      ->SetHoverFade(true);
  // Gives the controls page 0's state before the dialog first shows.
  ShowCurrentPage();
}

void CSplashDlg::ShowCurrentPage() {
  const int page = flow_.page();
  if (auto* picture = GetControlAs<CPicture>(kPicture)) {
    // Relies on the page pictures having consecutive resource ids starting at kGuidePage1.
    picture->SetImage(art::kGuidePage1 + page);
    picture->SetAccessibleName(kPageNames[page]);
  }
  if (auto* dot = GetControlAs<CPngCheckButton>(kDot1 + page)) dots_->Check(dot);
  // The arrow pointing past either end is hidden; the keyboard handler keeps the same bounds.
  SetControlVisibleById(kPrevious, page != 0);
  SetControlVisibleById(kNextArrow, !flow_.last_page());
  if (auto* next = GetControlAs<CPngButton>(kNext)) {
    next->SetImages(StripImages(flow_.last_page() ? art::kGuideFinish : art::kGuideNext));
    next->SetAccessibleName(flow_.last_page() ? QStringLiteral("开始使用") : QStringLiteral("下一步"));
  }
}

int CSplashDlg::OnMessage(int control_id, int code, const QByteArray& /*data*/) {
  // Once closing() is true the animation owns the window and every message is ignored.
  if (closing()) return 0;
  if (control_id == kClose) {
    // Pressing the close button already stores the choice; the click ends the guide.
    if (code == kCodePressed && clear_splash_) clear_splash_();
    if (code == kCodeClicked) {
      // The flow is reset to page 0 before ending, without recording page events.
      flow_.Reset();
      EndDialog(kResultOk);
    }
    return 0;
  }
  if (code != kCodeClicked) return 0;
  const bool finished = flow_.OnPageButton(control_id);
  ShowCurrentPage();
  // A finishing click does not end the dialog here; OnTimerId ends it once the animation is done.
  if (finished) StartClosing();
  return 0;
}

void CSplashDlg::StartClosing() {
  const QRect start = geometry();
  // With no target set, the window shrinks in place around its own centre.
  animation_.emplace(QRectF(start), QPointF(close_target_.value_or(start.center())));
  // The window may now become smaller than its first size.
  setMinimumSize(1, 1);
  SetTimer(kCloseAnimationTimer, kCloseAnimationIntervalMs);
}

bool CSplashDlg::OnTimerId(int id) {
  if (id != kCloseAnimationTimer || !animation_) return CDlgBase::OnTimerId(id);
  const QRectF next = animation_->Step();
  // The final step's geometry is never applied; the dialog ends while still showing the previous
  // step.
  if (animation_->Done()) {
    KillTimer(kCloseAnimationTimer);
    EndDialog(kResultOk);
    return true;
  }
  setGeometry(next.toAlignedRect());
  return true;
}

void CSplashDlg::OnCancelKey() {
  // Esc ends the guide at once, with no animation, unless the animation is already running.
  if (closing()) return;
  if (clear_splash_) clear_splash_();
  flow_.Reset();
  EndDialog(kResultOk);
}

void CSplashDlg::keyPressEvent(QKeyEvent* event) {
  // The arrow keys turn the pages like the arrow buttons.
  if (event->key() == Qt::Key_Left && flow_.page() > 0) {
    OnMessage(kPrevious, kCodeClicked, {});
    return;
  }
  if (event->key() == Qt::Key_Right && !flow_.last_page()) {
    OnMessage(kNextArrow, kCodeClicked, {});
    return;
  }
  CDlgBase::keyPressEvent(event);
}

}  // namespace vantrel::ui
