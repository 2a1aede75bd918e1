#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

class QStackedWidget;
class QPropertyAnimation;

namespace quillet {

class SnackBarHost;

// The page stack inside the settings dialog: pages opened from the settings
// screen stack up inside the dialog, and Escape or the back action steps back
// one page before it closes the dialog. The navigator is the scope that
// `maybePush` and `withDismissAction` look for above their context.
class SettingsVireoDialogNavigator : public QWidget {
  Q_OBJECT

 public:
  // `child` is the dialog's first page.
  explicit SettingsVireoDialogNavigator(QWidget* child, QWidget* parent = nullptr);

  // The navigator above `context`, or none outside the dialog.
  static SettingsVireoDialogNavigator* of(const QWidget* context);
  // Inside the dialog: pushes `page` (wrapped so that Escape goes back) and
  // returns true. Elsewhere: pushes nothing, returns false and deletes
  // nothing (the caller keeps `page`).
  static bool maybePush(QWidget* context, QWidget* page);
  // Inside the dialog: `child` in a focus scope where Escape calls the
  // navigator's go-back. Elsewhere: `child` unchanged.
  static QWidget* withDismissAction(QWidget* context, QWidget* child);

  bool canPop() const { return pages_.size() > 1; }
  int depth() const { return int(pages_.size()); }
  QWidget* currentPage() const { return pages_.empty() ? nullptr : pages_.back().data(); }
  // The page of the stack that holds `widget`, or none.
  QWidget* pageOf(const QWidget* widget) const;
  // The position of a page in the stack, the first 0; -1 when not in it.
  int indexOf(const QWidget* page) const;
  void pop();
  // One page back, or, on the first page, closes the dialog (`closeRequested`).
  void goBack();

 Q_SIGNALS:
  void closeRequested();
  void currentChanged(QWidget* page);

 private:
  void push(QWidget* wrapped);

  QStackedWidget* stack_;
  std::vector<QPointer<QWidget>> pages_;
};

// The settings dialog over the window: a blurred picture of the window
// behind a centred box of at most 1000 by 800 that slides up from below;
// a tap outside the box closes it, and so does Escape on the first page.
// It has a snack-bar host of its own.
class SettingsVireoDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 1000;
  static constexpr int maxHeight = 800;

  SettingsVireoDialog(QWidget* parent, QWidget* child);
  ~SettingsVireoDialog() override;

  SettingsVireoDialogNavigator* navigator() const { return navigator_; }
  QWidget* box() const { return box_; }
  SnackBarHost* snackBars() const { return snackBars_; }
  // Closes with `result`, sliding back down first.
  void dismiss(QVariant result = {});
  const QVariant& result() const { return result_; }
  // Closes the dialog that holds `context`, if any.
  static bool closeOf(const QWidget* context, QVariant result = {});

  // The box for a window: at most 1000 by 800, inset 40 by 24, centred.
  static QRect boxGeometry(QSize window);

 Q_SIGNALS:
  void closed(const QVariant& result);

 public Q_SLOTS:
  // The system's back action: one page back, never closing by itself first.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followWindow();
  void capture();

  QPointer<QWidget> window_;
  QWidget* box_;
  SettingsVireoDialogNavigator* navigator_;
  SnackBarHost* snackBars_;
  QPixmap backdrop_;
  QPropertyAnimation* slide_ = nullptr;
  QVariant result_;
  bool closing_ = false;
};

// Opens the settings dialog over `parent`'s window with `child` as its first
// page; `closed` reports the result when it has gone.
SettingsVireoDialog* showSettingsVireoDialog(QWidget* parent, QWidget* child);

}  // namespace quillet
