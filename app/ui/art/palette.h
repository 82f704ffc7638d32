// The interface's colours, shared by the pictures' SVG sources (by value)
// and the texts and fills the program draws itself.
#pragma once

#include <QColor>

namespace vantrel::ui::palette {

inline const QColor kAccent(0x2F, 0x6F, 0xEB);
inline const QColor kInk(0x1F, 0x2A, 0x3D);
inline const QColor kInkQuiet(0x6B, 0x7A, 0x90);
inline const QColor kLine(0xDD, 0xE3, 0xEC);
inline const QColor kSurface(0xFF, 0xFF, 0xFF);
inline const QColor kPage(0xF4, 0xF6, 0xFA);
inline const QColor kDanger(0xE5, 0x48, 0x4D);
inline const QColor kOnAccent(0xFF, 0xFF, 0xFF);

}  // namespace vantrel::ui::palette
