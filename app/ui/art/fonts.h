// The face the interface names in its texts, "Tahoma", is resolved through
// fontconfig to an installed face that carries the Chinese glyphs the texts
// need (WenQuanYi Micro Hei), so nothing shows as empty boxes.
#pragma once

#include <QFont>

namespace vantrel::ui {

inline constexpr char kUiFontFace[] = "Tahoma";
inline constexpr char kCjkFontFace[] = "WenQuanYi Micro Hei";

// Adds the alias to the process's fontconfig configuration. Call before the
// first QGuiApplication is built (Qt reads the font list once). Returns false
// when fontconfig refused the rule.
bool InstallFontAliases();

// The interface font at a pixel size.
QFont UiFont(int pixel_size, QFont::Weight weight = QFont::Normal);

}  // namespace vantrel::ui
