// The log list.
#include "platform/qt/log_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace kelvane {
namespace {

// A one-line text item as the style's item views measure it, for the height of a row.
QStyleOptionViewItem RowOption(const QWidget* widget) {
  QStyleOptionViewItem option;
  option.initFrom(widget);
  option.font = widget->font();
  option.fontMetrics = widget->fontMetrics();
  option.features = QStyleOptionViewItem::HasDisplay;
  // The text only gives the style something to measure; paintEvent never draws it.
  option.text = QStringLiteral("Xg");
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  return option;
}

}  // namespace

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  UpdateScrollRange();
}

int LogList::RowHeight() const {
  QStyleOptionViewItem option = RowOption(this);
  const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
  // At least 1, because RowsInView, paintEvent and mousePressEvent divide by it.
  return std::max(1, size.height());
}

// Counts whole rows only: a viewport of 105 pixels with rows of 20 holds 5. The minimum of 1 keeps
// the page step and the arithmetic in SelectRow usable in a tiny view.
int LogList::RowsInView() const { return std::max(1, viewport()->height() / RowHeight()); }

int LogList::FirstRowInView() const { return verticalScrollBar()->value(); }

// Also true when all rows fit, since the range is then 0 to 0.
bool LogList::AtEnd() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

void LogList::Append(const QString& text) { lines_.push_back(text); }

// Until this runs, shown_ lags behind Count(), and painting, clicks and keys stay within the old
// rows. The range must grow before the jump to the end, or maximum() would still be the old one.
// With nothing appended it returns early, even with followEnd.
void LogList::ShowNewLines(bool followEnd) {
  if (shown_ == Count()) return;
  shown_ = Count();
  UpdateScrollRange();
  if (followEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

void LogList::Clear() {
  lines_.clear();
  shown_ = 0;
  current_ = -1;
  UpdateScrollRange();
  viewport()->update();
}

void LogList::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = RowsInView();
  // The bar's value is the index of the top row, so 100 rows with 8 in view give a maximum of 92,
  // which shows rows 92 to 99.
  bar->setRange(0, std::max(0, shown_ - page));
  bar->setPageStep(page);
  bar->setSingleStep(1);
}

void LogList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = RowHeight();
  // The text's margin, as the style's item views leave it.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int first = FirstRowInView();
  // The extra 1 covers a row cut off at the bottom: 105 pixels with rows of 20 need 6 rows, not 5.
  // shown_ keeps out lines not yet taken in.
  const int last = std::min(shown_, first + viewport()->height() / height + 1);
  const QFontMetrics metrics = fontMetrics();
  for (int row = first; row < last; ++row) {
    const QRect rowRect(0, (row - first) * height, viewport()->width(), height);
    const bool selected = row == current_;
    if (selected) painter.fillRect(rowRect, palette().brush(QPalette::Highlight));
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect textRect = rowRect.adjusted(margin, 0, -margin, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(lines_[static_cast<size_t>(row)], Qt::ElideRight,
                                        textRect.width()));
  }
}

void LogList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Must be read before the range changes. With 100 rows and the view shrinking from 10 rows to 8,
  // the maximum goes from 90 to 92 while the value stays 90, so AtEnd would then say false and the
  // newest lines would slip out of view.
  const bool atEnd = AtEnd();
  UpdateScrollRange();
  if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogList::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Both can change RowHeight, and with it how many rows fit.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    UpdateScrollRange();
    viewport()->update();
  }
}

void LogList::mousePressEvent(QMouseEvent* event) {
  const int row = FirstRowInView() + static_cast<int>(event->position().y()) / RowHeight();
  // A click below the last row leaves the selection as it was.
  if (row < shown_) SelectRow(row);
  QAbstractScrollArea::mousePressEvent(event);
}

void LogList::keyPressEvent(QKeyEvent* event) {
  // Without rows the clamp below would get an upper bound of -1, under its lower bound of 0.
  if (shown_ == 0) {
    event->ignore();
    return;
  }
  const int page = RowsInView();
  // With nothing selected, keys move from the top row in view.
  int row = current_ < 0 ? FirstRowInView() : current_;
  switch (event->key()) {
    case Qt::Key_Up: row -= 1; break;
    case Qt::Key_Down: row += 1; break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = shown_ - 1; break;
    default:
      event->ignore();
      return;
  }
  // Moves past either end stop there: Page Down by 8 from row 95 of 100 gives 99.
  SelectRow(std::clamp(row, 0, shown_ - 1));
}

// Expects a row from 0 to shown_ - 1, which both callers ensure. It scrolls only as far as needed:
// with 8 rows in view from row 10, choosing row 20 sets the bar to 13, making it the last whole
// row.
void LogList::SelectRow(int row) {
  current_ = row;
  QScrollBar* bar = verticalScrollBar();
  if (row < bar->value()) bar->setValue(row);
  if (row >= bar->value() + RowsInView()) bar->setValue(row - RowsInView() + 1);
  viewport()->update();
}

}  // namespace kelvane
