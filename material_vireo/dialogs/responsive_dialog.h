#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSize>

#include <functional>

namespace quillet {

// A dialog that is windowed when its screen is at least `breakpoint` wide and
// fills the screen below it. The builder learns which form it builds.
// The windowed form draws its own surface (the high surface container,
// corners rounded 28) without the window manager's frame, and lays a scrim
// over the window it belongs to while it is shown; shown inside another
// widget (a preview) it casts its shadow into a margin of its own.
class ResponsiveDialog : public QDialog {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(bool fullScreen)>;

  ResponsiveDialog(QWidget* parent, double breakpoint, Builder builder, QSize constraints = QSize(560, 2000),
                   QMargins insetPadding = QMargins(40, 24, 40, 24));
  // A dialog deleted while shown takes its scrim along.
  ~ResponsiveDialog() override;

  bool isFullScreenForm() const { return fullScreen_; }
  QWidget* content() const { return content_; }
  // The width of the screen the dialog shows on: its parent's window (past
  // the dialogs it was opened from), else the primary screen.
  static int screenWidth(const QWidget* parent);
  static QRect screenRect(const QWidget* parent);
  static constexpr double cornerRadius = 28;
  // Room for the shadow round the surface when shown inside another widget.
  static constexpr int previewShadow = 12;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Sizes the dialog to its content within the screen, centred (the whole
  // screen in the full-screen form); for content that changes while shown.
  void fitToScreen();

 private:
  void updateFrame();
  QRectF surfaceRect() const;
  QPointer<QWidget> scrim_;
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
