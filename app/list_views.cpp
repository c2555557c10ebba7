#include "app/list_views.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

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

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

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
    : QListWidget(parent), folders_(folders) {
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
  QListWidget::keyPressEvent(event);
}

void FolderView::Refresh() {
  clear();
  const std::string& path = folders_.Path();
  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirClosedIcon);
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

FileView::FileView(collect::FileList& files, QWidget* parent) : QListWidget(parent), files_(files) {
  setUniformItemSizes(true);
}

void FileView::Refresh() {
  clear();
  for (const std::string& name : files_.Names()) {
    auto* item = new QListWidgetItem(ShownName(name), this);
    item->setData(kPathRole, Bytes(name));
  }
}

FoundView::FoundView(collect::FoundFileList& found, QWidget* parent)
    : QListWidget(parent), found_(found) {
  setUniformItemSizes(true);
  collect::FoundFileList::Observer observer;
  observer.cleared = [this] { clear(); };
  observer.added = [this](int index) {
    auto* item = new QListWidgetItem(ShownName(found_.Entry(index)), this);
    item->setData(kPathRole, Bytes(found_.Entry(index)));
  };
  observer.selected = [this](int index) {
    if (index < 0) {
      clearSelection();
      return;
    }
    setCurrentRow(index);
    scrollToItem(item(index), QAbstractItemView::EnsureVisible);
  };
  found_.SetObserver(std::move(observer));
}

}  // namespace app
