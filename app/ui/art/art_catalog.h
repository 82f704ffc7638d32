// The program's pictures by numeric resource id. Button pictures are strips
// of equal cells (one per state) drawn from one SVG source each; a strip of N
// cells owns the ids base .. base + N - 1, so that every state has an id of
// its own, and the whole strip is also loadable by its base id.
#pragma once

#include <QImage>
#include <QString>

namespace vantrel::ui::art {

// Cell order of a four-state strip: normal, hover, pressed, disabled.
inline constexpr int kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3;
// An eight-cell check strip holds the unchecked four, then the checked four.
inline constexpr int kChecked = 4;

// Single pictures.
inline constexpr int kAppIcon = 128;
inline constexpr int kSureExitCasting = 385;  // exit question while casting
inline constexpr int kSureExit = 386;         // exit question while idle
// Four-state strips.
inline constexpr int kCaptionMin = 400;
inline constexpr int kCaptionClose = 404;
inline constexpr int kCaptionMax = 408;
inline constexpr int kCaptionMenu = 412;
inline constexpr int kCaptionHelp = 416;
inline constexpr int kDialogClose = 420;
inline constexpr int kButtonPrimary = 424;
inline constexpr int kButtonSecondary = 428;
inline constexpr int kUpgradeNow = 432;
inline constexpr int kUpgradeLater = 436;
inline constexpr int kGuideNext = 440;
inline constexpr int kGuideFinish = 444;
inline constexpr int kGuidePrev = 448;
inline constexpr int kGuideArrowNext = 452;
inline constexpr int kMediaBox = 456;
inline constexpr int kRemoveFile = 460;
inline constexpr int kChevronDown = 464;
inline constexpr int kChevronUp = 468;
// Eight-cell check strips.
inline constexpr int kCastButton = 500;
inline constexpr int kModeScreen = 508;
inline constexpr int kModeWindow = 516;
inline constexpr int kModeMedia = 524;
inline constexpr int kRadio = 532;
inline constexpr int kGuideDot = 540;
inline constexpr int kToggle = 548;
inline constexpr int kCombo = 556;
inline constexpr int kTab = 564;
inline constexpr int kCastBusy = 572;  // eight spinner frames
inline constexpr int kScroll = 580;    // track, thumb, thumb under the mouse
// Single pictures.
inline constexpr int kTvRow = 600;
inline constexpr int kRowCheck = 601;
inline constexpr int kCardFrame = 602;   // 9-slice, corner 12
inline constexpr int kPopupFrame = 603;  // 9-slice, corner 12
inline constexpr int kEditFrame = 604;   // 9-slice, corner 8
inline constexpr int kSearching = 605;
inline constexpr int kNoReceiver = 606;
inline constexpr int kNoReceiverText = 607;
inline constexpr int kUpgradeCaption = 608;
inline constexpr int kThanks = 609;
inline constexpr int kHintDescription = 610;
inline constexpr int kHintContact = 611;
inline constexpr int kWebsiteLink = 612;
inline constexpr int kGuidePage1 = 613;  // 613, 614, 615

struct ArtEntry {
  const char* file;  // resource name without ".png"
  int cell;          // the id's cell within the strip
  int cells;         // cells in the strip, 1 for a single picture
};

// The entry of `resource_id`; cells == 0 when the id is unknown.
ArtEntry FindArt(int resource_id);

// The picture of `resource_id`: its own cell, or with `whole_strip` the
// strip it belongs to. At a device pixel ratio above 1 the 2x rendering is
// used (the image's devicePixelRatio says so). Null when the id is unknown.
QImage LoadArt(int resource_id, bool whole_strip, qreal device_pixel_ratio);

// An image file from disk (a dropped background); null when unreadable.
QImage LoadImageFile(const QString& path);

}  // namespace vantrel::ui::art
