#include "qt/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace quorix {
namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor TowardWhite(const QColor& c, int step, int steps) {
  auto mix = [&](int v) { return v + (255 - v) * step / steps; };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

}  // namespace

double RelativeLuminance(const QColor& c) {
  return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkBase(const QColor& base) {
  // Where white and black give the same contrast.
  return RelativeLuminance(base) < 0.179;
}

QColor ReadableOn(const QColor& wanted, const QColor& base) {
  if (!IsDarkBase(base)) return wanted;
  constexpr int kSteps = 64;
  // White reaches it on every dark base: (1 + 0.05) / (0.179 + 0.05) > 4.5.
  for (int step = 0; step < kSteps; ++step) {
    const QColor c = TowardWhite(wanted, step, kSteps);
    if (ContrastRatio(c, base) >= kTextContrast) return c;
  }
  return QColor(255, 255, 255);
}

}  // namespace quorix
