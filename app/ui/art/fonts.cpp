#include "app/ui/art/fonts.h"

#include <fontconfig/fontconfig.h>

namespace vantrel::ui {
namespace {

// A strong binding puts the CJK face before whatever the default
// configuration would pick for the name (typically a Latin-only face).
constexpr char kAliasRule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test name="family" qual="any"><string>Tahoma</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>WenQuanYi Micro Hei</string></edit>
  </match>
</fontconfig>
)";

}  // namespace

bool InstallFontAliases() {
  static const bool installed = [] {
    if (FcInit() == FcFalse) return false;
    FcConfig* config = FcConfigGetCurrent();
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliasRule), FcTrue) == FcTrue;
  }();
  return installed;
}

QFont UiFont(int pixel_size, QFont::Weight weight) {
  QFont font(QString::fromLatin1(kUiFontFace));
  font.setPixelSize(pixel_size);
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace vantrel::ui
