#pragma once

// A progress display above the whole window for long imports: it blocks
// input to what lies below until its caller closes it.

#include <application/services/import/import_dialogs.h>

#include <QPointer>
#include <QWidget>

#include <memory>

class QProgressBar;

namespace quillet {

class LoadingDialog : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingDialog(QWidget* window);
  // 0 to 1; the bar runs without an end until the first report.
  void setProgress(double value);
  QProgressBar* bar() const { return bar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QProgressBar* bar_ = nullptr;
};

class LoadingDialogHandler : public LoadingHandle {
 public:
  explicit LoadingDialogHandler(LoadingDialog* dialog) : dialog_(dialog) {}
  ~LoadingDialogHandler() override { close(); }
  void setProgress(double value) override;
  void close() override;
  bool isClosed() const { return closed_; }

 private:
  QPointer<LoadingDialog> dialog_;
  bool closed_ = false;
};

// Over the window of the widget; none when there is no widget.
std::unique_ptr<LoadingDialogHandler> showLoadingDialog(QWidget* context);

}  // namespace quillet
