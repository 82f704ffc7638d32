// Logic of the two settings pages of the about dialog: which stored value
// each radio choice stands for, how the page is loaded from the stores and
// what "apply" writes. The dialog itself only shows what this model decides.
//
// Each choice has a current value (what is stored) and a pending value (what
// the page shows as chosen); apply copies pending to current and stores it.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

// Control ids of the page's choices.
namespace settings_control {
inline constexpr int kPcSize1 = 2589, kPcSize2 = 2590, kPcSize3 = 2591;
inline constexpr int kPcRate30 = 2595, kPcRate60 = 2594;
inline constexpr int kPhoneSize1 = 2609, kPhoneSize2 = 2608, kPhoneSize3 = 2607;
inline constexpr int kPhoneRate30 = 2611, kPhoneRate60 = 2610;
inline constexpr int kExpandPhone = 2535, kCollapsePhone = 2632, kApply = 2597;
inline constexpr int kRateLabel = 1945;
}  // namespace settings_control

enum class SettingsPageKind { kPcToTv = 0, kPhoneToPc = 1, kQuestionSubmit = 2, kAboutUs = 3 };

struct SettingsChoice {
  int current;
  int pending;
};

struct ReceiverPictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ReceiverPictureSize&, const ReceiverPictureSize&) = default;
};

// What the page shows; implemented by the about dialog (and by tests).
class SettingsPageView {
 public:
  virtual ~SettingsPageView() = default;
  virtual void SelectRadio(int control_id) = 0;
};

// The phone receiver library's configuration call (outside this program).
using PhoneReceiverConfig = std::function<void(int what, int value)>;

class SettingsPage {
 public:
  SettingsChoice pc_size{1, 1};
  SettingsChoice pc_rate{60, 60};
  SettingsChoice phone_size{1, 1};
  SettingsChoice phone_rate{30, 1};
  SettingsPageKind kind = SettingsPageKind::kPcToTv;
  bool phone_expanded = false;
  ReceiverPictureSize receiver_size;

  // A radio choice: selects its button and sets the pending value. False for
  // ids that are no radio choice.
  bool Choose(int control_id, SettingsPageView& view);

  // The phone section's expand (2535) and collapse (2632) buttons; the dialog
  // sets its height (636 or 380 pixels) itself. Expanding reloads the page.
  void ExpandPhoneSection(SettingsPageView& view);
  void CollapsePhoneSection() { phone_expanded = false; }

  // LoadSettingsPage: stores to current values, radio buttons to match.
  void LoadSettingsPage(SettingsPageView& view);
  // Text of the frame-rate label, "最大帧率 (" + rate + ")".
  std::string RateLabel() const;
  // ApplySettings: stores the pending values of the open page kind.
  void ApplySettings(const PhoneReceiverConfig& phone_receiver_config);
  // LoadReceiverResolution: receiver picture size from "pixel".
  void LoadReceiverResolution();
  // The dialog is gone: the phone section counts as collapsed again.
  void OnDialogDestroyed() { phone_expanded = false; }
};

}  // namespace vantrel
