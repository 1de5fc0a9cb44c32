// The log list of the Qt window: one-line texts in the list's one font, the newest at the
// bottom, with a vertical scroll bar and one selected row; a line too wide for the list ends
// in an ellipsis (there is no horizontal scroll bar). It draws only the rows in view and
// keeps no layout of the others, so adding a line costs the same whether the log holds ten
// lines or a thousand; new lines are shown, all at once, by ShowNewLines.
#pragma once
#include <QAbstractScrollArea>
#include <QString>
#include <vector>

namespace kelvane {

class LogList final : public QAbstractScrollArea {
 public:
  explicit LogList(QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(lines_.size()); }
  QString Line(int row) const { return lines_.at(static_cast<size_t>(row)); }
  // Appends a line; it is drawn after the next ShowNewLines.
  void Append(const QString& text);
  // Shows the lines appended since the last call: the scroll bar takes in the new rows, and
  // with `followEnd` the newest line becomes the last row in view.
  void ShowNewLines(bool followEnd);
  // Removes every line and the selection, at once.
  void Clear();

  // Whether the newest line shown is in view (the scroll bar is at its end).
  bool AtEnd() const;
  // The row at the top of the view, and how many whole rows the view holds.
  int FirstRowInView() const;
  int RowsInView() const;
  // The selected row (a click or the arrow keys choose it); -1 for none.
  int CurrentRow() const { return current_; }
  // The height of a row in pixels.
  int RowHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Up, Down, Page Up, Page Down, Home and End move the selection; other keys (Enter for the
  // window's default button) go on to the window.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The scroll bar's range and page for the rows shown so far.
  void UpdateScrollRange();
  void SelectRow(int row);

  std::vector<QString> lines_;
  int shown_ = 0;     // lines taken in by the scroll bar (ShowNewLines)
  int current_ = -1;  // the selected row
};

}  // namespace kelvane
