/*
 * Maps numeric picture ids to PNG resources and cuts single cells out of strips. kStrips lists
 * each resource file with its first id and its cell count. FindArt scans that list for the strip
 * whose id range holds the id. LoadArt decodes the strip once, at 1x or 2x, through DecodedStrip's
 * cache and slices the requested cell by equal widths. LoadImageFile works apart from the catalog
 * and reads a file from disk without caching.
 */
#include "app/ui/art/art_catalog.h"

#include <QHash>
#include <QImageReader>
#include <array>

namespace vantrel::ui::art {
namespace {

struct Strip {
  int base_id;
  const char* file;
  int cells;
};

// An id outside every entry's range is unknown to FindArt. The three guide pages take consecutive
// ids, each with a file of its own.
constexpr std::array kStrips = {
    Strip{kAppIcon, "app_icon", 1},
    Strip{kSureExitCasting, "sure_exit_casting", 1},
    Strip{kSureExit, "sure_exit", 1},
    Strip{kCaptionMin, "caption_min", 4},
    Strip{kCaptionClose, "caption_close", 4},
    Strip{kCaptionMax, "caption_max", 4},
    Strip{kCaptionMenu, "caption_menu", 4},
    Strip{kCaptionHelp, "caption_help", 4},
    Strip{kDialogClose, "dialog_close", 4},
    Strip{kButtonPrimary, "button_primary", 4},
    Strip{kButtonSecondary, "button_secondary", 4},
    Strip{kUpgradeNow, "upgrade_now", 4},
    Strip{kUpgradeLater, "upgrade_later", 4},
    Strip{kGuideNext, "guide_next", 4},
    Strip{kGuideFinish, "guide_finish", 4},
    Strip{kGuidePrev, "guide_prev", 4},
    Strip{kGuideArrowNext, "guide_arrow_next", 4},
    Strip{kMediaBox, "media_box", 4},
    Strip{kRemoveFile, "remove_file", 4},
    Strip{kChevronDown, "chevron_down", 4},
    Strip{kChevronUp, "chevron_up", 4},
    Strip{kCastButton, "cast_button", 8},
    Strip{kModeScreen, "mode_screen", 8},
    Strip{kModeWindow, "mode_window", 8},
    Strip{kModeMedia, "mode_media", 8},
    Strip{kRadio, "radio", 8},
    Strip{kGuideDot, "guide_dot", 8},
    Strip{kToggle, "toggle", 8},
    Strip{kCombo, "combo", 8},
    Strip{kTab, "tab", 8},
    Strip{kCastBusy, "cast_busy", 8},
    Strip{kScroll, "scroll", 3},
    Strip{kTvRow, "tv_row", 1},
    Strip{kRowCheck, "row_check", 1},
    Strip{kCardFrame, "card_frame", 1},
    Strip{kPopupFrame, "popup_frame", 1},
    Strip{kEditFrame, "edit_frame", 1},
    Strip{kSearching, "searching", 1},
    Strip{kNoReceiver, "no_receiver", 1},
    Strip{kNoReceiverText, "no_receiver_text", 1},
    Strip{kUpgradeCaption, "upgrade_caption", 1},
    Strip{kThanks, "thanks", 1},
    Strip{kHintDescription, "hint_description", 1},
    Strip{kHintContact, "hint_contact", 1},
    Strip{kWebsiteLink, "website_link", 1},
    Strip{kGuidePage1, "guide_page1", 1},
    Strip{kGuidePage1 + 1, "guide_page2", 1},
    Strip{kGuidePage1 + 2, "guide_page3", 1},
};

// Decoded strips, shared by every control that shows them (QImage copies
// share their pixels). Touched on the UI thread only.
QImage DecodedStrip(const char* file, bool two_x) {
  static QHash<QString, QImage> cache;
  const QString path = QStringLiteral(":/vantrel/art/%1%2.png").arg(QLatin1String(file), two_x ? "@2x" : "");
  auto found = cache.find(path);
  if (found == cache.end()) {
    QImageReader reader(path);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Ratio 2 makes Qt draw the 2x image at half its pixel size, the same logical size as the 1x
    // one.
    if (!image.isNull() && two_x) image.setDevicePixelRatio(2);
    // A failed read is cached too, as a null image, so a missing file is read only once per path.
    found = cache.insert(path, image);
  }
  return *found;
}

}  // namespace

// Example: id 406 lies in caption_close's range 404 to 407, giving cell 2 (pressed) of 4.
ArtEntry FindArt(int resource_id) {
  for (const Strip& strip : kStrips) {
    if (resource_id >= strip.base_id && resource_id < strip.base_id + strip.cells) {
      return {strip.file, resource_id - strip.base_id, strip.cells};
    }
  }
  return {"", 0, 0};
}

QImage LoadArt(int resource_id, bool whole_strip, qreal device_pixel_ratio) {
  const ArtEntry entry = FindArt(resource_id);
  if (entry.cells == 0) return {};
  const bool two_x = device_pixel_ratio > 1.0;
  const QImage strip = DecodedStrip(entry.file, two_x);
  // Single pictures and whole strips are returned as decoded.
  if (strip.isNull() || whole_strip || entry.cells == 1) return strip;
  // Integer division: a strip 96 pixels wide with 4 cells gives 24-pixel cells, and cell 2 starts
  // at x 48.
  const int cell_width = strip.width() / entry.cells;
  QImage cell = strip.copy(entry.cell * cell_width, 0, cell_width, strip.height());
  // The cut cell carries the strip's ratio, so a 2x cell is still drawn at its logical size.
  cell.setDevicePixelRatio(strip.devicePixelRatio());
  return cell;
}

QImage LoadImageFile(const QString& path) {
  QImageReader reader(path);
  // Applies the file's own orientation metadata, so a rotated photo is shown upright.
  reader.setAutoTransform(true);
  return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace vantrel::ui::art
