// CPngButton (a picture with four states: normal, hover, pressed, disabled),
// CPngCheckButton (a checked and an unchecked set; radio groups) and
// RadioGroup.
#pragma once

#include <memory>
#include <vector>

#include "app/ui/controls/button_state.h"
#include "app/ui/controls/picture.h"

namespace vantrel::ui {

// Resource ids of a button's pictures; 0 = none (disabled falls back to a faded normal).
struct ButtonImages {
  int normal = 0;
  int pressed = 0;
  int hover = 0;
  int disabled = 0;
};
// The ids of a four-cell art strip starting at `base` (normal, hover, pressed, disabled).
ButtonImages StripImages(int base);

class CPngButton : public CPicture {
 public:
  enum State { kStateNormal = 0, kStateHover = 1, kStatePressed = 2, kStateDisabled = 3 };
  static constexpr int kFadeSteps = 8;

  CPngButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, const ButtonImages& images);

  void SetImages(const ButtonImages& images);
  // A link opened (by the desktop) when the button is clicked.
  void SetLink(const QString& url) { link_ = url; }
  void SetHoverFade(bool enabled) { look_.set_hover_fade(enabled); }
  // Shows the next of `resource_ids` (wrapping) each time the window timer
  // with this control's id fires; an empty list stops cycling.
  void SetCycleImages(std::vector<int> resource_ids);
  bool cycling() const { return !cycle_.empty(); }
  int state() const { return look_.state(); }
  int fade_level() const { return look_.fade_level(); }

  void Draw(QPainter& painter, const QRect& rect) override;
  void SetDisabled(bool disabled) override;
  bool OnTimer(int timer_id) override;
  bool OnTimerTick() override;
  void Activate() override;
  bool AcceptsKeyboardFocus() const override { return true; }
  QAccessible::Role AccessibleRole() const override { return QAccessible::PushButton; }

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonDown(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;
  // A completed click: notifies code 2 and opens the link.
  virtual void OnClicked();
  // The pictures for the current look (check buttons switch sets).
  virtual const SkinImage& StateImage(int state) const;
  void LoadSet(const ButtonImages& images, SkinImage (&set)[4]);
  void DrawState(QPainter& painter, const QRect& rect, const SkinImage (&set)[4]);

 private:
  SkinImage images_[4];  // by state
  ButtonState look_{kFadeSteps};
  QString link_;
  std::vector<SkinImage> cycle_;
  size_t cycle_index_ = 0;

  friend class CPngCheckButton;
};

class CPngCheckButton;

// Buttons of which exactly one is checked. Shared by its members, so either
// side may go first.
class RadioGroup {
 public:
  void Add(CPngCheckButton* button) { members_.push_back(button); }
  void Remove(CPngCheckButton* button);
  // Checks `button` and unchecks every other member.
  void Check(CPngCheckButton* button);
  CPngCheckButton* Checked() const;

 private:
  std::vector<CPngCheckButton*> members_;
};

class CPngCheckButton : public CPngButton {
 public:
  CPngCheckButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                  const ButtonImages& unchecked, const ButtonImages& checked);
  ~CPngCheckButton() override;

  // An eight-cell art strip: the unchecked four, then the checked four.
  static std::pair<ButtonImages, ButtonImages> CheckStripImages(int base);

  void SetCheck(bool checked);
  bool checked() const { return checked_; }
  void JoinGroup(std::shared_ptr<RadioGroup> group);
  RadioGroup* group() const { return group_.get(); }

  QAccessible::Role AccessibleRole() const override;
  QAccessible::State AccessibleState() const override;

 protected:
  void OnClicked() override;
  const SkinImage& StateImage(int state) const override;

 private:
  SkinImage checked_images_[4];
  bool checked_ = false;
  std::shared_ptr<RadioGroup> group_;
};

}  // namespace vantrel::ui
