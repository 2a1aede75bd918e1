/*
 * Lays out two simple pages: one puts the app bar from the caller's factory above empty space, the
 * other centres a narrow bar between two equal stretches.
 */
#include <application/views/navigation/placeholder_page.h>

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

PlaceholderPage::PlaceholderPage(const QString& title, const AppBarFactory& appBar, QWidget* parent)
    : QWidget(parent), title_(title) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(appBar(title, this));
  layout->addStretch(1);
}

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this)) {
  auto* layout = new QVBoxLayout(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setRange(0, 0);  // busy
  bar_->setTextVisible(false);
  bar_->setMaximumWidth(200);
  layout->addStretch(1);
  layout->addWidget(bar_, 0, Qt::AlignCenter);
  layout->addStretch(1);
}

void ProgressPage::setProgress(double done) {
  if (done < 0) {
    bar_->setRange(0, 0);
    return;
  }
  // A busy bar has the range 0 to 0, so the range is set again before the value. 0.4567 becomes
  // 457 of 1000; 1.7 is clamped to 1000.
  bar_->setRange(0, 1000);
  bar_->setValue(int(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
}

}  // namespace quillet
