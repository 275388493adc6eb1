// Text colours that stay readable on the palette they are drawn on: a list row's
// colour (the loader-mode red) is kept on a light base and lightened on a dark one
// until it reaches the contrast that small text needs.
#pragma once

#include <QColor>

namespace quorix {

// The contrast small text needs against its background.
inline constexpr double kTextContrast = 4.5;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// True when text on base reads better in white than in black.
bool IsDarkBase(const QColor& base);
// wanted itself on a light base; on a dark one, wanted mixed with the least white
// that reaches kTextContrast against base.
QColor ReadableOn(const QColor& wanted, const QColor& base);

}  // namespace quorix
