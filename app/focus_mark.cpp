/*
 * Paints the owner's style focus frame onto the surface over the rect, with the owner's base color
 * behind it, and only while the owner has focus.
 */
#include "app/focus_mark.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace app {

void DrawFocusMark(QWidget* owner, QWidget* surface, const QRect& rect) {
  if (!owner->hasFocus()) return;
  QPainter painter(surface);
  QStyleOptionFocusRect option;
  option.initFrom(owner);
  option.rect = rect;
  option.backgroundColor = owner->palette().color(QPalette::Base);
  owner->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, owner);
}

}  // namespace app
