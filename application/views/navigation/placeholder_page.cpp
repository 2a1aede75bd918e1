/*
 * Builds two bare pages wholly in their constructors: one puts the app bar made by the caller's
 * factory above empty space, the other centres a progress bar between two stretches.
 */
#include <application/views/navigation/placeholder_page.h>

#include <QProgressBar>
#include <QVBoxLayout>

namespace quillet {

PlaceholderPage::PlaceholderPage(const QString& title, const AppBarFactory& appBar, QWidget* parent)
    : QWidget(parent), title_(title) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(appBar(title, this));
  // Takes up the remaining height, which keeps the app bar at the top.
  layout->addStretch(1);
}

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* progress = new QProgressBar(this);
  progress->setRange(0, 0);  // busy
  progress->setTextVisible(false);
  progress->setMaximumWidth(200);
  layout->addStretch(1);
  layout->addWidget(progress, 0, Qt::AlignCenter);
  layout->addStretch(1);
}

}  // namespace quillet
