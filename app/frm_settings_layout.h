#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <span>

class QWidget;

namespace app {

// The settings window's controls as data: what each one is, where it sits
// (twips, inside its container) and how it starts. The window builds itself
// from this table and then wires the controls by name; nothing about places
// lives in its code.
namespace layout {

enum class Kind {
  kFrame,      // a frame, with or without caption
  kPanel,      // a plain container
  kPicture,    // a picture box with a single border (also the preview Image1)
  kLabel,
  kBox,        // a one-line text box
  kVBar,       // vertical scroll bar: minimum, maximum, value
  kHBar,       // horizontal scroll bar
  kOption,     // option button; value 1 selects it
  kCheck,      // check box; value 1 ticks it
  kButton,
  kProgress,
  // Controls on the core's lists, made by the window itself.
  kDrives,
  kFolders,
  kFiles,
  kFound,
  kProblems,
};

// Font, colour and alignment of a control's text.
enum class Look {
  kPlain,         // window font, left
  kRight,         // window font, right-aligned
  kBold,          // window font bold, left
  kBoldCentred,
  kFrameCaption,  // bold black caption of the 3-D frames
  kBoldCaption,   // bold caption, no colour of its own
  kTitleCentred,  // larger bold dark blue, centred, wrapping
  kTitleLeft,     // larger bold dark blue, left, wrapping
  kSmall,         // the small font of the table rows and code check boxes
  kSmallRight,
  kSmallBlack,
};

struct Control {
  const char* name;
  Kind kind;
  const char* container;  // object name of the container, "frmSettings" for the window
  int x, y, width, height;
  const char* text = "";
  const char* tip = nullptr;
  Look look = Look::kPlain;
  int minimum = 0, maximum = 0, value = 0;
  bool hidden = false;
};

// Every control of frmSettings below its three tab pages ("SSTab1Page0" to
// "SSTab1Page2"), containers before what they contain.
std::span<const Control> Controls();

// Makes the controls of `controls` inside `window`, whose tab pages already
// exist. Controls on the core's lists come from `make_special`.
void Build(QWidget* window, std::span<const Control> controls,
           const std::function<QWidget*(const Control& control, QWidget* container)>& make_special);

// Twips, the unit of the window's places and sizes, to screen pixels.
inline int Px(int twips) { return (twips + 7) / 15; }

// The window's own font at a point size.
QFont WindowFont(double point, bool bold = false);
inline constexpr double kWindowPoint = 8.25;

}  // namespace layout
}  // namespace app
