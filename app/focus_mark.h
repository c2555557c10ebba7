#pragma once

#include <QRect>

class QWidget;

namespace app {

// Draws the style's keyboard-focus mark on `surface` over `rect`, when
// `owner` has the focus and the user moves it with the keyboard. For the
// controls whose style draws no mark of its own: scroll bars, the lists and
// the problems line.
void DrawFocusMark(QWidget* owner, QWidget* surface, const QRect& rect);

}  // namespace app
