/*
 * Stacks a header and the caller's widgets in a vertically scrolling column on construction, then
 * places itself across the bottom of the window each time it is shown.
 */
#include <material_vireo/dialogs/bottom_sheet.h>

#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/header.h>

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

BottomSheet::BottomSheet(QWidget* parent, const QString& title, QList<QWidget*> children, QWidget* leading,
                         int leadingWidth)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
  VireoTheme::apply(this, VireoTheme::of(parent));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 20);
  column->addWidget(new Header(title, leading, {}, true, leadingWidth, this));
  for (QWidget* child : children) column->addWidget(child);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->addWidget(scroll);
}

void BottomSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QRect screen = ResponsiveDialog::screenRect(parentWidget());
  const int height = std::min(screen.height(), sizeHint().height());
  // QRect::bottom() is top + height - 1, hence the + 1. In a window 800 high that starts at 0,
  // bottom is 799, so a sheet 300 high starts at 500 and ends on the last row, 799.
  setGeometry(screen.left(), screen.bottom() - height + 1, screen.width(), height);
}

}  // namespace quillet
