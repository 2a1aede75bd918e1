#pragma once

#include <application/views/navigation/page_navigator.h>

#include <QWidget>

class QProgressBar;

namespace quillet {

// A route whose page is not built yet: its title in the app bar and nothing
// else, so nothing on it pretends to work.
class PlaceholderPage : public QWidget {
  Q_OBJECT

 public:
  PlaceholderPage(const QString& title, const AppBarFactory& appBar, QWidget* parent = nullptr);
  const QString& title() const { return title_; }

 private:
  QString title_;
};

// A centred progress indicator (the "/intent" route, a document loading):
// busy until told how far the work is.
class ProgressPage : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressPage(QWidget* parent = nullptr);
  // From 0 to 1; a value below 0 shows it busy again.
  void setProgress(double done);
  QProgressBar* bar() const { return bar_; }

 private:
  QProgressBar* bar_;
};

}  // namespace quillet
