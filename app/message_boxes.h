#pragma once

#include <QString>

class QWidget;

namespace app {

// The program's modal message boxes: caption "Albumatic", one text, an icon
// and an OK button. Behind an interface so that tests read the messages
// instead of waiting for a click.
class MessageBoxes {
 public:
  enum class Icon { kNone, kWarning, kError };
  virtual ~MessageBoxes() = default;
  virtual void Show(Icon icon, const QString& text) = 0;
};

// The real boxes, held by the window until the user presses OK.
class DesktopMessageBoxes : public MessageBoxes {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Show(Icon icon, const QString& text) override;

 private:
  QWidget* parent_ = nullptr;
};

inline constexpr char kCaption[] = "Albumatic";

}  // namespace app
