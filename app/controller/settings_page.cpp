/*
 * Ties each radio button of the settings page to one of the four choices and the value it stands
 * for. LoadSettingsPage copies stored values into each choice's current field and selects matching
 * buttons. The pc buttons are shown only for the pc-to-tv kind, and the phone buttons only while
 * that section is expanded. Choose changes only the pending values. ApplySettings copies pending
 * to current and stores only the section of the open kind.
 */
#include "app/controller/settings_page.h"

#include "app/controller/settings_store.h"
#include "platform/registry.h"

namespace vantrel {
namespace {

using namespace settings_control;

struct RadioChoice {
  int control_id;
  // A member pointer into SettingsPage, so one table entry names which choice its button sets.
  SettingsChoice SettingsPage::*choice;
  int value;
};

constexpr RadioChoice kRadioChoices[] = {
    {kPcSize1, &SettingsPage::pc_size, 1},         {kPcSize2, &SettingsPage::pc_size, 2},
    {kPcSize3, &SettingsPage::pc_size, 3},         {kPcRate30, &SettingsPage::pc_rate, 30},
    {kPcRate60, &SettingsPage::pc_rate, 60},       {kPhoneSize1, &SettingsPage::phone_size, 1},
    {kPhoneSize2, &SettingsPage::phone_size, 2},   {kPhoneSize3, &SettingsPage::phone_size, 3},
    {kPhoneRate30, &SettingsPage::phone_rate, 30}, {kPhoneRate60, &SettingsPage::phone_rate, 60},
};

// Size buttons: 1 and 2 have their own, every other value shows as 3.
void ShowSize(SettingsChoice& size, int button1, int button2, int button3, SettingsPageView& view) {
  // Example: a stored size of 0 or 5 selects button 3 and makes 3 pending, so applying without a
  // click stores 3.
  const int shown = size.current == 1 ? 1 : size.current == 2 ? 2 : 3;
  view.SelectRadio(shown == 1 ? button1 : shown == 2 ? button2 : button3);
  size.pending = shown;
}

// Rate buttons: only 30 and 60 have one; other rates select nothing.
void ShowRate(SettingsChoice& rate, int button30, int button60, SettingsPageView& view) {
  // An odd rate such as 25 selects no button and leaves pending at its earlier value.
  if (rate.current == 30 || rate.current == 60) {
    view.SelectRadio(rate.current == 30 ? button30 : button60);
    rate.pending = rate.current;
  }
}

}  // namespace

bool SettingsPage::Choose(int control_id, SettingsPageView& view) {
  for (const RadioChoice& radio : kRadioChoices) {
    if (radio.control_id != control_id) continue;
    (this->*radio.choice).pending = radio.value;
    view.SelectRadio(control_id);
    return true;
  }
  return false;
}

void SettingsPage::LoadSettingsPage(SettingsPageView& view) {
  // The capture-filter rate comes first, with a stored 0 already rewritten as 30; when it is
  // absent, pc_rate keeps its previous current value.
  if (const auto rate = NormaliseCaptureRate()) pc_rate.current = *rate;

  if (const auto key = platform::RegistryKey::Open(kSettingsKey)) {
    const auto read = [&key](std::string_view name, int& target) {
      // The bits are reinterpreted as signed, as in ReadSettingInt; a missing or non-DWORD value
      // leaves the target unchanged.
      if (const auto value = key->ReadDword(name)) target = static_cast<int>(static_cast<int32_t>(*value));
    };
    read(kPhonePictureSizeValue, phone_size.current);
    read(kPcPictureSizeValue, pc_size.current);
    read(kPhoneFrameRateValue, phone_rate.current);
    if (kind == SettingsPageKind::kPcToTv) {
      ShowSize(pc_size, kPcSize1, kPcSize2, kPcSize3, view);
      ShowRate(pc_rate, kPcRate30, kPcRate60, view);
    }
    // Runs only when the settings key opened, and keeps a zero rate out of RateLabel.
    if (pc_rate.current == 0) pc_rate.current = 30;
  }

  // Runs even when the key could not be opened; the buttons then follow whatever current holds,
  // initially 1 and 30.
  if (phone_expanded) {
    ShowSize(phone_size, kPhoneSize1, kPhoneSize2, kPhoneSize3, view);
    ShowRate(phone_rate, kPhoneRate30, kPhoneRate60, view);
  }
}

void SettingsPage::ExpandPhoneSection(SettingsPageView& view) {
  phone_expanded = true;
  // The page is reloaded so that the newly shown phone buttons match the stored values rather than
  // stale pending ones.
  LoadSettingsPage(view);
}

std::string SettingsPage::RateLabel() const { return "最大帧率 (" + std::to_string(pc_rate.current) + ")"; }

void SettingsPage::ApplySettings(const PhoneReceiverConfig& phone_receiver_config) {
  // The pc size goes to the settings key, but the pc rate goes to the capture filter key.
  if (kind == SettingsPageKind::kPcToTv) {
    pc_size.current = pc_size.pending;
    WriteSettingInt(kSettingsKey, kPcPictureSizeValue, pc_size.current);
    pc_rate.current = pc_rate.pending;
    WriteSettingInt(kCaptureFilterKey, kMaxFpsValue, pc_rate.current);
  } else if (kind == SettingsPageKind::kPhoneToPc && phone_expanded) {
    phone_size.current = phone_size.pending;
    WriteSettingInt(kSettingsKey, kPhonePictureSizeValue, phone_size.current);
    // The new size is passed to the receiver library as setting 1; this step is skipped when no
    // callable is given.
    if (phone_receiver_config) phone_receiver_config(1, phone_size.current);
    // The pending rate is still its start value 1 when the stored rate was
    // neither 30 nor 60 and no button was chosen: storing it would turn an odd
    // rate into a meaningless one, so only a real choice is stored.
    if (phone_rate.pending == 30 || phone_rate.pending == 60) {
      phone_rate.current = phone_rate.pending;
      WriteSettingInt(kSettingsKey, kPhoneFrameRateValue, phone_rate.current);
    }
  }
}

void SettingsPage::LoadReceiverResolution() {
  const auto key = platform::RegistryKey::Open(kSettingsKey);
  // Both the key and the phone-to-pc kind are needed; otherwise receiver_size keeps its value.
  if (!key || kind != SettingsPageKind::kPhoneToPc) return;
  const auto pixel = key->ReadDword(kPhonePictureSizeValue);
  if (!pixel) return;
  // Example: 3 gives 1920x1080 and 2 gives 1280x720; 1 or any other value gives 0x0.
  switch (*pixel) {
    case 3: receiver_size = {1920, 1080}; break;
    case 2: receiver_size = {1280, 720}; break;
    default: receiver_size = {0, 0}; break;
  }
}

}  // namespace vantrel
