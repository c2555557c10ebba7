/*
 * Shrinks the fonts of buttons, group boxes and labels under a root until their text fits. TextOf
 * gives the text, TextRoom gives its width, and Fits compares them using the font's metrics. Each
 * font drops a quarter point at a time down to a floor. Partner groups then all take their
 * smallest size.
 */
#include "app/font_fitting.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace app {
namespace {

// The loop stops before any step would go below this.
constexpr double kSmallestPoint = 5.0;
constexpr double kStep = 0.25;

// Width the control's text may take, beside indicators and frames.
int TextRoom(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
      const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
      QStyle* style = widget->style();
      const int indicator = style->pixelMetric(
          check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget);
      const int spacing = style->pixelMetric(
          check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, widget);
      // Check boxes and radio buttons lose the indicator, the label spacing and one more pixel.
      return button->width() - indicator - spacing - 1;
    }
    // Other buttons and group boxes lose fixed pixel allowances.
    return button->width() - 6;
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->width() - 12;
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->contentsRect().width() - 2 * label->margin();
  return widget->width();
}

QString TextOf(QWidget* widget) {
  // Ampersands are removed so they don't count toward the width.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().remove(QLatin1Char('&'));
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  return {};
}

bool Fits(QWidget* widget, const QFont& font) {
  const QString text = TextOf(widget);
  // Empty text always fits, so its font stays as it is.
  if (text.isEmpty()) return true;
  const QFontMetrics metrics(font);
  const int room = TextRoom(widget);
  if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
    // Wrapped labels are laid out at the room's width with almost no height limit, and they fit
    // when the wrapped block fits the contents height.
    const QRect needed = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text);
    return needed.width() <= room && needed.height() <= label->contentsRect().height();
  }
  // Single-line controls other than group boxes get two pixels of height slack.
  const int height_room = qobject_cast<QGroupBox*>(widget) ? widget->height() : widget->height() + 2;
  return metrics.horizontalAdvance(text) <= room && metrics.height() <= height_room;
}

}  // namespace

void ShrinkFontsToFit(QWidget* root, const std::vector<QStringList>& partners) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // The root itself is checked too.
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QGroupBox*>(widget) &&
        !qobject_cast<QLabel*>(widget)) {
      continue;
    }
    QFont font = widget->font();
    // A 9.0 point font that never fits drops 16 times to 5.0, where one more step would fall below
    // the floor.
    while (!Fits(widget, font) && font.pointSizeF() - kStep >= kSmallestPoint) {
      font.setPointSizeF(font.pointSizeF() - kStep);
    }
    // Fonts are set only where the size changed.
    if (font != widget->font()) widget->setFont(font);
  }
  for (const QStringList& group : partners) {
    std::vector<QWidget*> members;
    for (const QString& name : group) {
      // Names that aren't found are skipped, and a group with none found is skipped.
      if (QWidget* member = root->findChild<QWidget*>(name)) members.push_back(member);
    }
    if (members.empty()) continue;
    double smallest = members.front()->font().pointSizeF();
    for (QWidget* member : members) smallest = std::min(smallest, member->font().pointSizeF());
    for (QWidget* member : members) {
      QFont font = member->font();
      // Partners at 8.0 and 7.5 both end at 7.5, so fonts here only shrink.
      if (font.pointSizeF() == smallest) continue;
      font.setPointSizeF(smallest);
      member->setFont(font);
    }
  }
}

}  // namespace app
