/*
 * Secondary-window helpers: frame extent as frame size minus client size, a font never below the
 * application's, and placement by frame.
 */
#include "ui/window_geometry.h"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>
#include <algorithm>

namespace zorvik::ui {
namespace {

QSize extentOf(const QWidget* w) { return w->frameGeometry().size() - w->geometry().size(); }

}  // namespace

QSize frameExtent(const QWidget* window, const QWidget* fallback) {
  const QSize own = extentOf(window);
  // A window with no frame yet has a zero extent, so the fallback's is used; with no fallback,
  // zero is returned.
  if (own.width() > 0 || own.height() > 0 || !fallback) return own;
  return extentOf(fallback);
}

QFont designedFont(const ui_model::FontDesign& design) {
  const QFont system = QApplication::font();
  QFont font(design.family);
  // Pixel designs compare pixel sizes and point designs point sizes: a 9-point design under an
  // 11-point system font becomes 11.
  if (design.pixels > 0) font.setPixelSize(std::max(design.pixels, QFontInfo(system).pixelSize()));
  else font.setPointSizeF(std::max(static_cast<double>(design.points), QFontInfo(system).pointSizeF()));
  return font;
}

void placeFrame(QWidget* window, int left, int top) {
  // QWidget::move positions a window's frame, not its client area.
  window->move(left, top);
}

}  // namespace zorvik::ui
