/*
 * Builds and drives a three-tab dialog: casting settings, a question form and an about page.
 * InitUI creates the controls of every page once; ShowPage and UpdateVisibility then only switch
 * which are visible, so the id lists below decide what each page shows. Choices live in the shared
 * SettingsPage, which loads them into the radio groups, takes radio clicks first in OnMessage and
 * is applied when Save runs the apply callback. The question form is run by a FeedbackPage built
 * with this dialog, and the view methods at the end of this file are how it changes what the form
 * shows.
 */
#include "app/ui/dialogs/about_dialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/services/feedback/feedback.h"
#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/edit_normal.h"
#include "app/ui/controls/picture.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/dialogs/dialog_parts.h"

namespace vantrel::ui {
namespace {

using namespace about_control;
using namespace settings_control;

// Fixed width; the height switches between kAboutHeight and kAboutExpandedHeight.
constexpr int kWidth = 560;
// How long the page says why a question was not sent.
constexpr int kSubmitMessageMs = 5000;
// Ids used only in this file; kTabLabel takes three ids, 2705 to 2707, one per tab label, which is
// why the next id is 2708.
constexpr int kSectionPc = 2700, kSizeLabel = 2701, kSectionPhone = 2702, kPhoneSizeLabel = 2703,
              kPhoneRateLabel = 2704, kTabLabel = 2705, kCategoryLabel = 2708, kDescriptionLabel = 2709,
              kContactLabel = 2710, kLogo = 2711, kProduct = 2712, kVersion = 2713, kBlurb = 2714, kBand = 2715,
              kTitle = 2716;

// Each list holds the controls of one page or section, shown and hidden together by SetVisible.
constexpr std::initializer_list<int> kPcIds = {kSectionPc, kSizeLabel, kRateLabel, kPcSize1, kPcSize2, kPcSize3,
                                               kPcRate30, kPcRate60};
constexpr std::initializer_list<int> kPhoneIds = {kSectionPhone, kPhoneSizeLabel, kPhoneRateLabel, kPhoneSize1,
                                                  kPhoneSize2, kPhoneSize3, kPhoneRate30, kPhoneRate60};
constexpr std::initializer_list<int> kFormIds = {kCategoryLabel, kDescriptionLabel, kContactLabel, kCategory,
                                                 kDescription, kContact, kSubmit, kSubmitMessage};
constexpr std::initializer_list<int> kAboutIds = {kLogo, kProduct, kVersion, kBlurb};
// The radios whose text label sits at id + kLabelOffset, so SetVisible toggles the label with its
// radio.
constexpr std::initializer_list<int> kRadioIds = {kPcSize1, kPcSize2, kPcSize3, kPcRate30, kPcRate60,
                                                  kPhoneSize1, kPhoneSize2, kPhoneSize3, kPhoneRate30, kPhoneRate60};

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Every other constructor delegates here; page_ starts from the page the SettingsPage asks for.
AboutDialog::AboutDialog(QWidget* owner, SettingsPage& settings, std::function<void()> apply)
    : CDlgBase(owner, QSize(kWidth, kAboutHeight), DialogFlags{}),
      settings_(settings),
      apply_(std::move(apply)),
      page_(settings.kind) {
  StyleLightDialog(*this);
  setWindowTitle(QStringLiteral("关于 Qinlu投屏"));
}

AboutDialog::AboutDialog(QWidget* owner, SettingsPage& settings, services::FeedbackPage::Submitter submitter,
                         PhoneReceiverConfig phone_receiver_config)
    : AboutDialog(owner, settings, [&settings, config = std::move(phone_receiver_config)] {
        // The lambda holds the SettingsPage by reference and its own moved config, so Save applies
        // that config through the dialog's settings.
        settings.ApplySettings(config);
      }) {
  feedback_ = std::make_unique<services::FeedbackPage>(*this, std::move(submitter));
}

AboutDialog::AboutDialog(QWidget* owner, SettingsPage& settings, services::FeedbackSubmitter::SubmitFunction submit,
                         std::function<void()> apply)
    : AboutDialog(owner, settings, std::move(apply)) {
  // Results come back through this dialog's event queue: a dialog that is
  // gone by then simply never runs them.
  services::UiPoster post_to_ui = [this](std::function<void()> task) {
    // Queued, so the task runs later from this object's event loop, never inside the call that
    // posts it.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
  };
  feedback_ = std::make_unique<services::FeedbackPage>(*this, std::move(post_to_ui), std::move(submit));
}

// Tells the SettingsPage its dialog is gone, so the SettingsPage must outlive the dialog.
AboutDialog::~AboutDialog() { settings_.OnDialogDestroyed(); }

void AboutDialog::AddLabel(int id, const QRect& rect, const QString& text, int pixel_size, bool bold) {
  auto* label = AddControl<CStaticText>(ControlList::kMain, id, rect, text);
  label->SetFont(QStringLiteral("Tahoma"), pixel_size, bold);
  label->SetTextColor(palette::kInk);
  label->SetAlignment(HAlign::kNear, VAlign::kCentre);
  label->set_mouse_enabled(false);
}

void AboutDialog::AddRadio(int id, const QRect& rect, const QString& label, const std::shared_ptr<RadioGroup>& group) {
  const auto [unchecked, checked] = CPngCheckButton::CheckStripImages(art::kRadio);
  // The button itself is 20x20 at the row's top-left; e.g. row (130,145,120,20) gives the button
  // at (130,145) and its text at (156,145,94,20).
  auto* radio = AddControl<CPngCheckButton>(ControlList::kMain, id, QRect(rect.topLeft(), QSize(20, 20)), unchecked,
                                            checked);
  radio->JoinGroup(group);
  radio->SetAccessibleName(label);
  // The hit rect covers the whole row, 4 px more above and below, so a click on the text also
  // checks the radio; for the row above it runs from y 141 with height 28.
  radio->SetAlternateHitRect(rect.adjusted(0, -4, 0, 4));
  // The text is a separate control at id + kLabelOffset; OnMessage maps such ids back to the
  // radio's id.
  auto* text = AddControl<CStaticText>(ControlList::kGroup2, id + kLabelOffset,
                                       QRect(rect.left() + 26, rect.top(), rect.width() - 26, 20), label);
  text->SetFont(QStringLiteral("Tahoma"), 14);
  text->SetTextColor(palette::kInk);
  text->SetAlignment(HAlign::kNear, VAlign::kCentre);
  text->set_mouse_enabled(false);
}

void AboutDialog::InitUI(const QRect& client) {
  // Groups are made first so the tabs and radios below can join them as they are created.
  tabs_ = std::make_shared<RadioGroup>();
  pc_size_ = std::make_shared<RadioGroup>();
  pc_rate_ = std::make_shared<RadioGroup>();
  phone_size_ = std::make_shared<RadioGroup>();
  phone_rate_ = std::make_shared<RadioGroup>();

  // Caption band with the tabs.
  AddControl<CArea>(ControlList::kMain, kBand, QRect(0, 0, client.width(), 92), palette::kAccent, 255, 255, true);
  auto* title = AddControl<CStaticText>(ControlList::kMain, kTitle, QRect(20, 10, 300, 32), QStringLiteral("关于 Qinlu投屏"));
  title->SetFont(QStringLiteral("Tahoma"), 16, true);
  title->SetTextColor(palette::kOnAccent);
  title->SetAlignment(HAlign::kNear, VAlign::kCentre);
  title->set_mouse_enabled(false);
  AddCloseButton(*this, kClose, client.width(), art::kCaptionClose);
  const QString tab_names[] = {QStringLiteral("设置"), QStringLiteral("问题反馈"), QStringLiteral("关于我们")};
  const int tab_ids[] = {kTabSettings, kTabFeedback, kTabAbout};
  for (int i = 0; i < 3; ++i) {
    // Tabs at x 16, 128 and 240, from y 56 to the band's bottom at 92.
    const QRect tab(16 + i * 112, 56, 112, 36);
    const auto [unchecked, checked] = CPngCheckButton::CheckStripImages(art::kTab);
    auto* button = AddControl<CPngCheckButton>(ControlList::kMain, tab_ids[i], tab, unchecked, checked);
    button->JoinGroup(tabs_);
    button->SetAccessibleName(tab_names[i]);
    auto* label = AddControl<CStaticText>(ControlList::kGroup2, kTabLabel + i, tab.adjusted(0, 0, 0, -3), tab_names[i]);
    label->SetFont(QStringLiteral("Tahoma"), 14);
    label->SetTextColor(palette::kInk);
    label->SetAlignment(HAlign::kCentre, VAlign::kCentre);
    label->set_mouse_enabled(false);
  }

  // Settings: this PC to the television.
  AddLabel(kSectionPc, QRect(24, 108, 300, 24), QStringLiteral("电脑投电视"), 15, true);
  AddLabel(kSizeLabel, QRect(24, 144, 100, 22), QStringLiteral("清晰度"));
  AddRadio(kPcSize1, QRect(130, 145, 120, 20), QStringLiteral("1080P 超清"), pc_size_);
  AddRadio(kPcSize2, QRect(260, 145, 120, 20), QStringLiteral("720P 高清"), pc_size_);
  AddRadio(kPcSize3, QRect(390, 145, 120, 20), QStringLiteral("跟随电视"), pc_size_);
  // Empty here; ShowPage fills it from settings_.RateLabel() each time a page is shown.
  AddLabel(kRateLabel, QRect(24, 180, 104, 22), QString());
  AddRadio(kPcRate30, QRect(130, 181, 120, 20), QStringLiteral("30 帧"), pc_rate_);
  AddRadio(kPcRate60, QRect(260, 181, 120, 20), QStringLiteral("60 帧"), pc_rate_);
  auto* expand = AddControl<CStaticText>(ControlList::kMain, kExpandPhone, QRect(24, 220, 160, 24),
                                         QStringLiteral("手机投电脑设置"));
  // Same rect as the expand link; UpdateVisibility shows only the one that matches phone_expanded.
  auto* collapse = AddControl<CStaticText>(ControlList::kMain, kCollapsePhone, QRect(24, 220, 160, 24),
                                           QStringLiteral("收起手机投电脑设置"));
  for (const auto& [link, icon] : {std::pair{expand, art::kChevronDown}, std::pair{collapse, art::kChevronUp}}) {
    link->SetFont(QStringLiteral("Tahoma"), 14);
    link->SetTextColor(palette::kAccent);
    link->SetAlignment(HAlign::kNear, VAlign::kCentre);
    link->SetIcon(icon);
    // Clickable, so their clicks reach OnMessage and expand or collapse the phone section.
    link->SetClickable(true);
  }
  // Settings: phones to this PC (shown while expanded).
  AddLabel(kSectionPhone, QRect(24, 262, 300, 24), QStringLiteral("手机投电脑"), 15, true);
  AddLabel(kPhoneSizeLabel, QRect(24, 298, 100, 22), QStringLiteral("清晰度"));
  AddRadio(kPhoneSize1, QRect(130, 299, 120, 20), QStringLiteral("默认"), phone_size_);
  AddRadio(kPhoneSize2, QRect(260, 299, 120, 20), QStringLiteral("720P"), phone_size_);
  AddRadio(kPhoneSize3, QRect(390, 299, 120, 20), QStringLiteral("1080P"), phone_size_);
  AddLabel(kPhoneRateLabel, QRect(24, 334, 100, 22), QStringLiteral("帧率"));
  AddRadio(kPhoneRate30, QRect(130, 335, 120, 20), QStringLiteral("30 帧"), phone_rate_);
  AddRadio(kPhoneRate60, QRect(260, 335, 120, 20), QStringLiteral("60 帧"), phone_rate_);
  // Placed at y 0 for now; OnLayout moves both to the bottom of the page.
  AddTextButton(*this, kCancel, QRect(client.width() - 272, 0, 120, 36), QStringLiteral("取消"), false);
  AddTextButton(*this, kSave, QRect(client.width() - 144, 0, 120, 36), QStringLiteral("保存"), true);

  // Question submit.
  AddLabel(kCategoryLabel, QRect(24, 112, 80, 36), QStringLiteral("问题类型"));
  auto* category = AddControl<CMyComboBox>(ControlList::kMain, kCategory, QRect(110, 112, 420, 36), art::kCombo,
                                           QString::fromUtf8(services::kFeedbackCategoryCaption));
  // Item order follows the service's category list; that index is what OnCategoryChanged receives.
  for (const char* item : services::kFeedbackCategories) category->AddItem(QString::fromUtf8(item));
  category->SetAccessibleName(QStringLiteral("问题类型"));
  AddLabel(kDescriptionLabel, QRect(24, 158, 80, 22), QStringLiteral("问题描述"));
  auto* description = AddControl<CEditNormal>(
      ControlList::kMain, kDescription, QRect(110, 156, 420, 100),
      EditStyle{true, 14, QFont::Normal, art::kEditFrame, 8, art::kHintDescription});
  // Each typed text goes through the feedback service's rule, and the box shows what the rule
  // returns.
  description->SetInputRule([](const QString& typed) {
    return ToQString(services::DescriptionBoxText(typed.toStdString()));
  });
  description->SetAccessibleName(QStringLiteral("问题描述"));
  AddLabel(kContactLabel, QRect(24, 266, 80, 36), QStringLiteral("联系方式"));
  auto* contact = AddControl<CEditNormal>(ControlList::kMain, kContact, QRect(110, 266, 420, 36),
                                          EditStyle{false, 16, QFont::Normal, art::kEditFrame, 8, art::kHintContact});
  contact->SetInputRule([](const QString& typed) { return ToQString(services::ContactBoxText(typed.toStdString())); });
  contact->SetAccessibleName(QStringLiteral("联系方式"));
  AddTextButton(*this, kSubmit, QRect(110, 318, 120, 36), QStringLiteral("提交"), true);
  // A timer text: ShowText clears itself after the given time.
  auto* submit_message = AddControl<CTimerStaticText>(ControlList::kMain, kSubmitMessage, QRect(240, 318, 290, 36));
  submit_message->SetFont(QStringLiteral("Tahoma"), 13);
  submit_message->SetTextColor(palette::kInkQuiet);
  submit_message->SetAlignment(HAlign::kNear, VAlign::kCentre);
  submit_message->set_mouse_enabled(false);
  auto* thanks = AddControl<CPicture>(ControlList::kMain, kThanks, QRect(170, 112, 220, 150), art::kThanks);
  thanks->SetAccessibleName(QStringLiteral("提交成功"));
  AddTextButton(*this, kBack, QRect(220, 290, 120, 36), QStringLiteral("返回"), false);
  // Disabled until "其它问题？" is chosen.
  SetDescriptionEnabled(false);

  // About us.
  AddControl<CPicture>(ControlList::kMain, kLogo, QRect(0, 112, client.width(), 64), art::kAppIcon)
      ->SetAccessibleName(QString::fromUtf8(kWindowTitle));
  auto* product = AddControl<CStaticText>(ControlList::kMain, kProduct, QRect(0, 184, client.width(), 30),
                                          QString::fromUtf8(kWindowTitle));
  auto* version = AddControl<CStaticText>(ControlList::kMain, kVersion, QRect(0, 216, client.width(), 22),
                                          QStringLiteral("版本 %1").arg(QCoreApplication::applicationVersion()));
  auto* blurb = AddControl<CStaticText>(ControlList::kMain, kBlurb, QRect(0, 246, client.width(), 22),
                                        QStringLiteral("把电脑上的屏幕、应用窗口和影音文件投到电视上"));
  for (auto* text : {product, version, blurb}) {
    text->SetFont(QStringLiteral("Tahoma"), text == product ? 20 : 13, text == product);
    text->SetTextColor(text == product ? palette::kInk : palette::kInkQuiet);
    text->SetAlignment(HAlign::kCentre, VAlign::kCentre);
    text->set_mouse_enabled(false);
  }
  auto* link = AddControl<CPngButton>(ControlList::kMain, kWebsite, QRect((client.width() - 160) / 2, 284, 160, 20),
                                      ButtonImages{art::kWebsiteLink, art::kWebsiteLink, art::kWebsiteLink, 0});
  link->SetAccessibleName(QStringLiteral("访问官方网站"));
  link->set_cursor(Qt::PointingHandCursor);

  // Order matters: load the stored choices, fill groups still unchecked from pending values, then
  // show the start page, which also sets visibility.
  settings_.LoadSettingsPage(*this);
  ShowPendingChoices();
  ShowPage(page_);
}

void AboutDialog::ShowPendingChoices() {
  // Without stored values the load selects nothing; the page then shows the
  // pending values, which are what apply would store.
  const struct {
    const std::shared_ptr<RadioGroup>* group;
    const SettingsChoice* choice;
    std::pair<int, int> options[3];
  } groups[] = {
      {&pc_size_, &settings_.pc_size, {{1, kPcSize1}, {2, kPcSize2}, {3, kPcSize3}}},
      {&pc_rate_, &settings_.pc_rate, {{30, kPcRate30}, {60, kPcRate60}, {0, 0}}},
      {&phone_size_, &settings_.phone_size, {{1, kPhoneSize1}, {2, kPhoneSize2}, {3, kPhoneSize3}}},
      {&phone_rate_, &settings_.phone_rate, {{30, kPhoneRate30}, {60, kPhoneRate60}, {0, 0}}},
  };
  for (const auto& entry : groups) {
    // A group the load already checked keeps that choice.
    if ((*entry.group)->Checked() != nullptr) continue;
    for (const auto& [value, id] : entry.options) {
      // E.g. pending 60 for pc_rate selects kPcRate60; a pending value with no matching option
      // leaves the group unchecked.
      if (id != 0 && value == entry.choice->pending) SelectRadio(id);
    }
  }
}

void AboutDialog::ShowPage(SettingsPageKind kind) {
  page_ = kind;
  // Only settings pages are written back, so the settings tab reopens whichever of the two was
  // shown last.
  if (kind == SettingsPageKind::kPcToTv || kind == SettingsPageKind::kPhoneToPc) settings_.kind = kind;
  if (auto* tab = GetControlAs<CPngCheckButton>(kind == SettingsPageKind::kQuestionSubmit ? kTabFeedback
                                                : kind == SettingsPageKind::kAboutUs        ? kTabAbout
                                                                                            : kTabSettings)) {
    tabs_->Check(tab);
  }
  for (int i = 0; i < 3; ++i) {
    // The chosen tab reads dark on the page, the others light on the band.
    const auto* tab = GetControlAs<CPngCheckButton>(kTabSettings + i);
    if (auto* label = GetControlAs<CStaticText>(kTabLabel + i)) {
      label->SetTextColor(tab != nullptr && tab->checked() ? palette::kInk : palette::kOnAccent);
    }
  }
  // Leaving the settings pages with the phone section open folds it and restores the normal
  // height, so returning starts collapsed.
  if (kind != SettingsPageKind::kPcToTv && kind != SettingsPageKind::kPhoneToPc && settings_.phone_expanded) {
    settings_.CollapsePhoneSection();
    SetHeight(kAboutHeight);
  }
  if (auto* label = GetControlAs<CStaticText>(kRateLabel)) label->SetText(QString::fromStdString(settings_.RateLabel()));
  // The link is set before UpdateVisibility, which hides it while website_ is empty.
  if (auto* link = GetControlAs<CPngButton>(kWebsite)) link->SetLink(website_);
  UpdateVisibility();
}

void AboutDialog::SetVisible(std::initializer_list<int> ids, bool visible) {
  for (const int id : ids) {
    SetControlVisibleById(id, visible);
    // Only radios have a separate text label to toggle.
    if (std::find(kRadioIds.begin(), kRadioIds.end(), id) != kRadioIds.end()) {
      SetControlVisibleById(id + kLabelOffset, visible);
    }
  }
}

void AboutDialog::UpdateVisibility() {
  const bool settings = page_ == SettingsPageKind::kPcToTv || page_ == SettingsPageKind::kPhoneToPc;
  // The question page shows either the form or the result, depending on the feedback page's state.
  const bool form = page_ == SettingsPageKind::kQuestionSubmit && !feedback_->ShowingResult();
  const bool result = page_ == SettingsPageKind::kQuestionSubmit && feedback_->ShowingResult();
  SetVisible(kPcIds, settings);
  SetVisible(kPhoneIds, settings && settings_.phone_expanded);
  SetVisible({kExpandPhone}, settings && !settings_.phone_expanded);
  SetVisible({kCollapsePhone}, settings && settings_.phone_expanded);
  SetVisible({kSave, kCancel}, settings);
  SetVisible(kFormIds, form);
  SetVisible({kThanks, kBack}, result);
  SetVisible(kAboutIds, page_ == SettingsPageKind::kAboutUs);
  SetVisible({kWebsite}, page_ == SettingsPageKind::kAboutUs && !website_.isEmpty());
  // Edit boxes leave edit mode whenever the form is hidden.
  if (!form) {
    if (auto* box = GetControlAs<CEditNormal>(kDescription)) box->SetActive(false);
    if (auto* box = GetControlAs<CEditNormal>(kContact)) box->SetActive(false);
  }
}

void AboutDialog::OnLayout(Qt::WindowStates /*state*/, const QRect& client) {
  // The footer buttons stay at the bottom of the (collapsed or expanded) page.
  const int bottom = client.height() - 56;
  // With width 560 the cancel button sits at x 288 and save at x 416, both 56 px above the bottom
  // edge.
  SetControlRectById(kCancel, QRect(client.width() - 272, bottom, 120, 36));
  SetControlRectById(kSave, QRect(client.width() - 144, bottom, 120, 36));
}

void AboutDialog::SetHeight(int height) {
  if (height == this->height()) return;
  // The minimum is only ever lowered, so a shrink to the collapsed height is not held back by it.
  setMinimumHeight(std::min(minimumHeight(), height));
  // Kept vertically centred on the screen.
  const QScreen* screen = this->screen();
  // E.g. available centre y 540 and height 600 give top 240; with no screen the current y is kept.
  const int top = screen != nullptr ? screen->availableGeometry().center().y() - height / 2 : y();
  setGeometry(x(), top, width(), height);
}

void AboutDialog::OnConfirmKey() {
  // Confirm saves on settings pages and submits on the form; on the result view and about page it
  // does nothing.
  if (page_ == SettingsPageKind::kPcToTv || page_ == SettingsPageKind::kPhoneToPc) {
    OnMessage(kSave, kCodeClicked, {});
  } else if (page_ == SettingsPageKind::kQuestionSubmit && !feedback_->ShowingResult()) {
    OnMessage(kSubmit, kCodeClicked, {});
  }
}

int AboutDialog::OnMessage(int control_id, int code, const QByteArray& data) {
  // The category index is read from the payload's start; a payload under 8 bytes is handled as an
  // ordinary click below.
  if (control_id == kCategory && code == kCodeClicked && data.size() >= 8) {
    feedback_->OnCategoryChanged(PayloadInt(data, 0));
    return 0;
  }
  if (code != kCodeClicked) return 0;
  // A click on a radio's text label is handled as a click on the radio.
  const int radio = control_id > kLabelOffset ? control_id - kLabelOffset : control_id;
  // The SettingsPage gets radio clicks first; if it takes the id, nothing below runs.
  if (settings_.Choose(radio, *this)) return 0;
  switch (control_id) {
    case kTabSettings:
      ShowPage(settings_.kind == SettingsPageKind::kPhoneToPc ? SettingsPageKind::kPhoneToPc : SettingsPageKind::kPcToTv);
      break;
    case kTabFeedback:
      ShowPage(SettingsPageKind::kQuestionSubmit);
      break;
    case kTabAbout:
      ShowPage(SettingsPageKind::kAboutUs);
      break;
    case kExpandPhone:
      // Expand first, then show pending choices for the newly shown groups, grow the window and
      // update visibility.
      settings_.ExpandPhoneSection(*this);
      ShowPendingChoices();
      SetHeight(kAboutExpandedHeight);
      UpdateVisibility();
      break;
    case kCollapsePhone:
      settings_.CollapsePhoneSection();
      SetHeight(kAboutHeight);
      UpdateVisibility();
      break;
    case kSave:
      // The dialog ends with kResultOk whether or not an apply callback was given.
      if (apply_) apply_();
      EndDialog(kResultOk);
      break;
    case kCancel:
    case kClose:
      // Cancel and close both go through OnClose, so nothing is applied.
      OnClose();
      break;
    case kSubmit: {
      const auto* description = GetControlAs<CEditNormal>(kDescription);
      const auto* contact = GetControlAs<CEditNormal>(kContact);
      // Both box texts go to the feedback page as standard strings.
      feedback_->OnSubmitClicked(description->GetText().toStdString(), contact->GetText().toStdString());
      break;
    }
    case kBack:
      feedback_->OnBackClicked();
      break;
    default:
      break;
  }
  return 0;
}

void AboutDialog::SelectRadio(int control_id) {
  auto* radio = GetControlAs<CPngCheckButton>(control_id);
  if (radio == nullptr) return;
  if (radio->group() != nullptr) {
    // Checking through the group unchecks its other members; an ungrouped radio is only checked.
    radio->group()->Check(radio);
  } else {
    radio->SetCheck(true);
  }
}

void AboutDialog::OpenCategoryList() {
  if (auto* category = GetControlAs<CMyComboBox>(kCategory)) category->OpenList();
}

void AboutDialog::ShowBoxesInDisplayMode() {
  if (auto* box = GetControlAs<CEditNormal>(kDescription)) box->SetActive(false);
  if (auto* box = GetControlAs<CEditNormal>(kContact)) box->SetActive(false);
}

void AboutDialog::EditDescriptionWithFocus() {
  if (auto* box = GetControlAs<CEditNormal>(kDescription)) box->BeginEdit();
}

// Disabled, not hidden, so the box stays visible until a category enables it.
void AboutDialog::SetDescriptionEnabled(bool enabled) { SetControlDisabledById(kDescription, !enabled); }

void AboutDialog::ClearBoxes() {
  if (auto* box = GetControlAs<CEditNormal>(kDescription)) box->SetText(QString());
  if (auto* box = GetControlAs<CEditNormal>(kContact)) box->SetText(QString());
}

void AboutDialog::ShowResultView() {
  // The page logic flips its own flag after this call; show what it will be.
  SetVisible(kFormIds, false);
  SetVisible({kThanks, kBack}, true);
}

void AboutDialog::ShowFormView() {
  SetVisible({kThanks, kBack}, false);
  SetVisible(kFormIds, true);
}

void AboutDialog::SetSubmitting(bool submitting) {
  // One question at a time: the button takes no click while one is on its way.
  SetControlDisabledById(kSubmit, submitting);
  if (auto* message = GetControlAs<CTimerStaticText>(kSubmitMessage)) {
    if (submitting) {
      // The progress text clears itself after kSubmitMessageMs if nothing replaces it; a finished
      // submit clears it at once.
      message->ShowText(QStringLiteral("正在提交…"), kSubmitMessageMs);
    } else {
      message->SetText(QString());
    }
  }
}

void AboutDialog::ShowSubmitMessage(const std::string& text) {
  if (auto* message = GetControlAs<CTimerStaticText>(kSubmitMessage)) {
    // The reason stays for kSubmitMessageMs and then the timer text clears itself.
    message->ShowText(QString::fromStdString(text), kSubmitMessageMs);
  }
}

}  // namespace vantrel::ui
