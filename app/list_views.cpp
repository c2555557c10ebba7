#include "app/list_views.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/focus_mark.h"
#include "base/text.h"

namespace app {
namespace {

constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 8;

// Draws a folder list row a step further in for each level below the top.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    shifted.rect.adjust(index.data(kDepthRole).toInt() * kIndentPixels, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(kDepthRole).toInt() * kIndentPixels;
    return size;
  }
};

// Rows of one height and the width of the widest entry so far.
class WidestRowDelegate : public QStyledItemDelegate {
 public:
  WidestRowDelegate(const int& widest, QObject* parent) : QStyledItemDelegate(parent), widest_(widest) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::max(size.width(), widest_));
    return size;
  }

 private:
  const int& widest_;
};

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

template <typename View>
void FocusMarked<View>::paintEvent(QPaintEvent* event) {
  View::paintEvent(event);
  DrawFocusMark(this, this->viewport(), this->viewport()->rect());
}

template class FocusMarked<QListWidget>;
template class FocusMarked<QListView>;

QString ShownName(const std::string& bytes) { return QString::fromStdString(base::Printable(bytes)); }

DriveBox::DriveBox(collect::DriveList& drives, QWidget* parent) : QComboBox(parent), drives_(drives) {
  for (const std::string& drive : drives_.Drives()) addItem(ShownName(drive), Bytes(drive));
  Refresh();
  connect(this, &QComboBox::activated, this, [this](int index) {
    const QByteArray drive = itemData(index).toByteArray();
    emit DrivePicked(drive.toStdString());
  });
}

void DriveBox::Refresh() {
  const int index = findData(Bytes(drives_.Current()));
  if (index >= 0) setCurrentIndex(index);
}

FolderView::FolderView(collect::FolderList& folders, QWidget* parent)
    : FocusMarked<QListWidget>(parent), folders_(folders) {
  setItemDelegate(new IndentDelegate(this));
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    emit FolderPicked(item->data(kPathRole).toByteArray().toStdString());
  });
}

void FolderView::keyPressEvent(QKeyEvent* event) {
  // Enter opens the highlighted folder, as a double-click does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
    emit itemActivated(currentItem());
    return;
  }
  FocusMarked<QListWidget>::keyPressEvent(event);
}

void FolderView::Refresh() {
  clear();
  const std::string& path = folders_.Path();
  // The search redraws the list many times a second; the icons are looked up once.
  if (open_icon_.isNull()) {
    open_icon_ = style()->standardIcon(QStyle::SP_DirOpenIcon);
    closed_icon_ = style()->standardIcon(QStyle::SP_DirClosedIcon);
  }
  const QIcon& open_icon = open_icon_;
  const QIcon& closed_icon = closed_icon_;
  // The steps from the top: "/", then every folder down to the current one.
  std::vector<std::string> steps = {"/"};
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string step = path.substr(0, slash);
    if (step.size() > 1) steps.push_back(step);
    if (slash == std::string::npos) break;
  }
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const std::string& step : steps) {
    const std::string name = step == "/" ? step : step.substr(step.rfind('/') + 1);
    auto* item = new QListWidgetItem(open_icon, ShownName(name), this);
    item->setData(kPathRole, Bytes(step));
    item->setData(kDepthRole, depth++);
    current = item;
  }
  for (const collect::Subfolder& sub : folders_.Subfolders()) {
    auto* item = new QListWidgetItem(closed_icon, ShownName(sub.path.substr(sub.path.rfind('/') + 1)), this);
    item->setData(kPathRole, Bytes(sub.path));
    item->setData(kDepthRole, depth);
  }
  if (current) {
    setCurrentItem(current);
    scrollToItem(current, QAbstractItemView::PositionAtTop);
  }
}

FileView::FileView(collect::FileList& files, QWidget* parent)
    : FocusMarked<QListWidget>(parent), files_(files) {
  setUniformItemSizes(true);
}

void FileView::Refresh() {
  clear();
  for (const std::string& name : files_.Names()) {
    auto* item = new QListWidgetItem(ShownName(name), this);
    item->setData(kPathRole, Bytes(name));
  }
  // At once, as the found-files list does: the search keeps the event loop
  // too busy for a delayed layout.
  doItemsLayout();
}

// FoundFileList as rows: a row is made only when the list is drawn, so a
// search that finds 30,000 entries adds numbers, not items.
class FoundView::Model : public QAbstractListModel {
 public:
  Model(collect::FoundFileList& found, QObject* parent) : QAbstractListModel(parent), found_(found) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shown_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= shown_) return {};
    const std::string& entry = found_.Entry(index.row());
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return ShownName(entry);
      case kPathRole:
        return Bytes(entry);
      default:
        return {};
    }
  }
  int shown() const { return shown_; }
  void ShowUpTo(int count) {
    if (count <= shown_) return;
    beginInsertRows(QModelIndex(), shown_, count - 1);
    shown_ = count;
    endInsertRows();
  }
  void Reset() {
    beginResetModel();
    shown_ = 0;
    endResetModel();
  }

 private:
  collect::FoundFileList& found_;
  int shown_ = 0;
};

FoundView::FoundView(collect::FoundFileList& found, QWidget* parent)
    : FocusMarked<QListView>(parent), found_(found), model_(new Model(found, this)) {
  setModel(model_);
  // One row height for all keeps the layout of 30,000 entries cheap; the
  // delegate gives every row the width of the widest entry, so that the
  // sideways scroll reaches the end of the longest path.
  setUniformItemSizes(true);
  setItemDelegate(new WidestRowDelegate(widest_, this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  collect::FoundFileList::Observer observer;
  observer.cleared = [this] {
    model_->Reset();
    widest_ = 0;
  };
  observer.added = [this](int) {
    if (!held_) Flush();
  };
  // Which entry is highlighted is the window's choice: during a run it
  // follows the thumbnails, not the scan that runs ahead of them.
  found_.SetObserver(std::move(observer));
}

void FoundView::Hold(bool hold) {
  held_ = hold;
  if (!held_) Flush();
}

int FoundView::TextWidth(const std::string& entry) {
  // Shaping every path of a large search costs more than the search itself;
  // paths are mostly ASCII, whose advances are looked up once per font. The
  // sum of the advances is never short of the shaped width by more than
  // kerning, which the padding covers.
  if (advances_font_ != font()) {
    advances_font_ = font();
    const QFontMetrics metrics(advances_font_);
    for (int c = 0; c < 128; ++c) ascii_advances_[static_cast<size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    padding_ = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
  }
  int width = 0;
  for (const char byte : entry) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 128) return QFontMetrics(advances_font_).horizontalAdvance(ShownName(entry)) + padding_;
    width += ascii_advances_[c];
  }
  return width + padding_;
}

int FoundView::Count() const { return model_->shown(); }

QString FoundView::Text(int row) const { return model_->index(row).data().toString(); }

void FoundView::Flush() {
  const int total = found_.Count();
  if (model_->shown() >= total) return;
  for (int index = model_->shown(); index < total; ++index) {
    widest_ = std::max(widest_, TextWidth(found_.Entry(index)));
  }
  model_->ShowUpTo(total);
  // Lays the rows out now: a delayed layout waits for a timer that a busy
  // search would not let run.
  doItemsLayout();
}

void FoundView::Highlight(int index) {
  if (index < 0 || index >= Count()) {
    clearSelection();
    return;
  }
  if (CurrentRow() == index) return;
  const QModelIndex row = model_->index(index);
  setCurrentIndex(row);
  scrollTo(row, QAbstractItemView::EnsureVisible);
}

}  // namespace app
