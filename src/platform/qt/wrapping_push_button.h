// A push button whose text breaks onto several lines when it is wider than the button, as
// the tall Simulate Message button needs; the text, its access key and everything else stay
// those of an ordinary QPushButton.
#pragma once
#include <QPushButton>

namespace kelvane {

class WrappingPushButton : public QPushButton {
 public:
  WrappingPushButton(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvane
