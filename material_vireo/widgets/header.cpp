#include <material_vireo/widgets/header.h>

#include <material_vireo/look/vireo_theme.h>

#include <QHBoxLayout>
#include <QLabel>

namespace quillet {

Header::Header(const QString& title, QWidget* leading, QList<QWidget*> actions, bool centerTitle, int leadingWidth,
               QWidget* parent)
    : QWidget(parent) {
  // A title too long for one line wraps instead of being cut.
  setMinimumHeight(56);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(0);
  auto* slot = new QWidget(this);
  slot->setFixedWidth(leading ? leadingWidth : 16);
  if (leading) {
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(leading, 0, Qt::AlignCenter);
  }
  row->addWidget(slot);
  title_ = new QLabel(title, this);
  title_->setFont(VireoTheme::of(parent).font(TextStyle::headlineSmall));
  title_->setAlignment(centerTitle ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  title_->setWordWrap(true);
  row->addWidget(title_, 1);
  for (QWidget* action : actions) row->addWidget(action);
  // Keep a centred title centred when only one side has controls.
  if (centerTitle && actions.isEmpty()) row->addSpacing(slot->width() - 8);
}

}  // namespace quillet
