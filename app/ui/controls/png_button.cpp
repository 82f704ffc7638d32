/*
 * Draws picture buttons whose look comes from a ButtonState. The mouse handlers pass hits to it
 * and redraw when it reports a change. A release it classes as a click runs the virtual OnClicked.
 * Draw fetches each state's picture through the virtual StateImage, so CPngCheckButton switches to
 * its checked set just by overriding it. While the cycle list is non-empty, it replaces the state
 * pictures.
 */
#include "app/ui/controls/png_button.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "app/ui/art/art_catalog.h"

namespace vantrel::ui {

ButtonImages StripImages(int base) {
  return {base + art::kNormal, base + art::kPressed, base + art::kHover, base + art::kDisabled};
}

CPngButton::CPngButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                       const ButtonImages& images)
    : CPicture(host, container, id, rect) {
  set_mouse_enabled(true);
  LoadSet(images, images_);
}

void CPngButton::LoadSet(const ButtonImages& images, SkinImage (&set)[4]) {
  const int ids[4] = {images.normal, images.hover, images.pressed, images.disabled};
  for (int state = 0; state < 4; ++state) {
    // A zero id leaves that state's previous picture in place.
    if (ids[state] != 0) set[state].Load(host(), ids[state]);
  }
}

void CPngButton::SetImages(const ButtonImages& images) {
  LoadSet(images, images_);
  Invalidate();
}

void CPngButton::SetCycleImages(std::vector<int> resource_ids) {
  cycle_.clear();
  cycle_index_ = 0;
  for (const int id : resource_ids) {
    SkinImage image;
    // Ids that fail to load are skipped, so the cycle may hold fewer pictures than were requested.
    if (image.Load(host(), id)) cycle_.push_back(image);
  }
  Invalidate();
}

const SkinImage& CPngButton::StateImage(int state) const { return images_[state]; }

void CPngButton::DrawState(QPainter& painter, const QRect& rect, const SkinImage (&set)[4]) {
  if (!cycle_.empty()) {
    DrawImageCell(painter, rect, cycle_[cycle_index_ % cycle_.size()], 0);
    return;
  }
  const auto image_for = [&set](int state) -> const SkinImage& {
    // A state without a picture borrows the normal one.
    return set[state].IsNull() ? set[kStateNormal] : set[state];
  };
  // When disabled and there is no disabled picture, the normal picture is drawn at 45% opacity.
  if (look_.state() == kStateDisabled && set[kStateDisabled].IsNull()) {
    painter.setOpacity(0.45);
    DrawImageCell(painter, rect, set[kStateNormal], 0);
    painter.setOpacity(1);
    return;
  }
  // A hover fade in flight: the hover picture over the normal one.
  if (look_.Fading()) {
    DrawImageCell(painter, rect, image_for(kStateNormal), 0);
    // With kFadeSteps 8, fade level 4 draws the hover picture at opacity 0.5 over the normal one.
    painter.setOpacity(static_cast<qreal>(look_.fade_level()) / kFadeSteps);
    DrawImageCell(painter, rect, image_for(kStateHover), 0);
    painter.setOpacity(1);
    return;
  }
  DrawImageCell(painter, rect, image_for(look_.state()), 0);
}

void CPngButton::Draw(QPainter& painter, const QRect& rect) {
  SkinImage set[4];
  for (int state = 0; state < 4; ++state) set[state] = StateImage(state);
  DrawState(painter, rect, set);
}

bool CPngButton::OnTimerTick() {
  if (!look_.Tick()) return false;
  Invalidate();
  return true;
}

void CPngButton::SetDisabled(bool disabled) {
  CControlBase::SetDisabled(disabled);
  if (look_.SetDisabled(disabled)) Invalidate();
}

bool CPngButton::OnTimer(int timer_id) {
  // The cycle timer shares the control's id. Other timers, and a button without a cycle, are left
  // unhandled.
  if (timer_id != id() || cycle_.empty()) return false;
  cycle_index_ = (cycle_index_ + 1) % cycle_.size();
  Invalidate();
  return true;
}

bool CPngButton::OnMouseMove(const QPoint& point) {
  if (look_.Move(GetRect().contains(point), disabled(), host())) Invalidate();
  // Returns true, claiming the move, only while the button is enabled.
  return !disabled();
}

bool CPngButton::OnLButtonDown(const QPoint& point) {
  // When ButtonState declines the press, the event is not consumed and no code 1 is sent.
  if (!look_.Press(GetRect().contains(point), host())) return false;
  Invalidate();
  Notify(kCodePressed);
  return true;
}

bool CPngButton::OnLButtonUp(const QPoint& point) {
  bool changed = false;
  const ButtonState::Release release = look_.Up(GetRect().contains(point), host(), &changed);
  if (changed) Invalidate();
  // Any release other than kNone consumes the event, but only kClick counts as a click.
  if (release == ButtonState::Release::kClick) OnClicked();
  return release != ButtonState::Release::kNone;
}

void CPngButton::Activate() {
  // Keyboard activation sends code 1 and then takes the click path, as a mouse press and release
  // would.
  if (disabled() || !visible()) return;
  Notify(kCodePressed);
  OnClicked();
}

void CPngButton::OnClicked() {
  Notify(kCodeClicked);
  if (!link_.isEmpty()) QDesktopServices::openUrl(QUrl(link_));
}

void RadioGroup::Remove(CPngCheckButton* button) {
  members_.erase(std::remove(members_.begin(), members_.end(), button), members_.end());
}

void RadioGroup::Check(CPngCheckButton* button) {
  // Each member is set explicitly. SetCheck ignores members already in the wanted state, so only
  // the ones that change redraw and raise accessibility events.
  for (CPngCheckButton* member : members_) member->SetCheck(member == button);
}

CPngCheckButton* RadioGroup::Checked() const {
  for (CPngCheckButton* member : members_) {
    if (member->checked()) return member;
  }
  return nullptr;
}

CPngCheckButton::CPngCheckButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                                 const ButtonImages& unchecked, const ButtonImages& checked)
    : CPngButton(host, container, id, rect, unchecked) {
  LoadSet(checked, checked_images_);
}

CPngCheckButton::~CPngCheckButton() {
  // Leaving the shared group stops it from holding a pointer to a destroyed button.
  if (group_) group_->Remove(this);
}

std::pair<ButtonImages, ButtonImages> CPngCheckButton::CheckStripImages(int base) {
  return {StripImages(base), StripImages(base + art::kChecked)};
}

void CPngCheckButton::SetCheck(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Invalidate();
  QAccessible::State changed;
  changed.checked = true;
  NotifyAccessibleState(changed);
}

void CPngCheckButton::JoinGroup(std::shared_ptr<RadioGroup> group) {
  // The button leaves its old group before joining the new one; passing a null group just leaves.
  if (group_) group_->Remove(this);
  group_ = std::move(group);
  if (group_) group_->Add(this);
}

void CPngCheckButton::OnClicked() {
  // The group is updated before code 2 is sent, so the checked state is already set when the owner
  // hears of the click.
  if (group_) group_->Check(this);
  CPngButton::OnClicked();
}

const SkinImage& CPngCheckButton::StateImage(int state) const {
  // While checked, every state comes from the checked set, and DrawState still falls back to that
  // set's normal picture for a missing state.
  return checked_ ? checked_images_[state] : CPngButton::StateImage(state);
}

QAccessible::Role CPngCheckButton::AccessibleRole() const {
  return group_ ? QAccessible::RadioButton : QAccessible::CheckBox;
}

QAccessible::State CPngCheckButton::AccessibleState() const {
  QAccessible::State state = CPngButton::AccessibleState();
  state.checkable = true;
  state.checked = checked_;
  return state;
}

}  // namespace vantrel::ui
