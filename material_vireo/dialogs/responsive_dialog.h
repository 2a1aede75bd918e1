#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QSize>

#include <functional>

namespace quillet {

// A dialog that is windowed when its screen is at least `breakpoint` wide and
// fills the screen below it. The builder learns which form it builds.
class ResponsiveDialog : public QDialog {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(bool fullScreen)>;

  ResponsiveDialog(QWidget* parent, double breakpoint, Builder builder, QSize constraints = QSize(560, 2000),
                   QMargins insetPadding = QMargins(40, 24, 40, 24));

  bool isFullScreenForm() const { return fullScreen_; }
  QWidget* content() const { return content_; }
  // The width of the screen the dialog shows on: its parent's window, else the primary screen.
  static int screenWidth(const QWidget* parent);
  static QRect screenRect(const QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool fullScreen_ = false;
  QSize constraints_;
  QMargins inset_;
  QWidget* content_ = nullptr;
};

struct AlertOptions {
  QString title;
  QWidget* leading = nullptr;
  QList<QWidget*> headerActions;
  QList<QWidget*> actions;
  QSize constraints = QSize(560, 2000);
};

// A header, a body padded 16 and the actions at the end.
class ResponsiveAlertDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  using ContentBuilder = std::function<QWidget*(bool fullScreen)>;
  ResponsiveAlertDialog(QWidget* parent, double breakpoint, AlertOptions options, ContentBuilder content);
};

}  // namespace quillet
