#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;

namespace quillet {

class Scheduler;
class Timer;

// One message of a snack bar.
struct SnackBarMessage {
  QString text;
  // A button at the end when not empty; a tap runs `onAction` and hides the message.
  QString actionLabel;
  std::function<void()> onAction;
  std::chrono::milliseconds duration = std::chrono::seconds(4);
  // Shown before the text, 8 pixels from it.
  QPixmap leading;
  // A width in logical pixels, else a share of the area's width, else the
  // text's own (at least 344 and at most 672); always within the area.
  int width = 0;
  double widthShare = 0;
  bool centerText = false;
};

// The Material 3 snack bar: a short text on the inverse surface, with an
// optional leading image and action. Its host places and times it.
class SnackBar : public QWidget {
  Q_OBJECT

 public:
  SnackBar(const SnackBarMessage& message, QWidget* parent);

  QString text() const;
  // None without an action.
  QAbstractButton* actionButton() const { return action_; }
  // Bottom centre of an area of that size, above its margin.
  void placeIn(const QSize& area);

 Q_SIGNALS:
  void actionTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SnackBarMessage message_;
  QLabel* label_ = nullptr;
  QAbstractButton* action_ = nullptr;
};

// The message area of a window or a dialog: shows snack bars at the bottom
// of `area`, over its content, one at a time in the order they were given,
// each for its duration or until its action. A message given while the
// area is hidden waits until it shows.
class SnackBarHost : public QObject {
  Q_OBJECT

 public:
  // Times the messages on `scheduler` when given (it must outlive the
  // host), else on Qt's timers.
  explicit SnackBarHost(QWidget* area, Scheduler* scheduler = nullptr);
  ~SnackBarHost() override;

  // The host of the widget or of its nearest ancestor within its window, or none.
  static SnackBarHost* of(const QWidget* widget);
  // That host, or a new one for the widget's window.
  static SnackBarHost& ensureFor(QWidget* widget);

  void show(SnackBarMessage message);
  // Hides the message on screen now; the next one follows.
  void dismiss();

  QWidget* area() const { return area_; }
  // The bar on screen, or none.
  SnackBar* current() const { return current_; }
  // Messages waiting behind the current one.
  std::size_t waiting() const { return queue_.size(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showNext();

  QWidget* area_;
  std::unique_ptr<Scheduler> ownScheduler_;
  Scheduler* scheduler_;
  std::deque<SnackBarMessage> queue_;
  QPointer<SnackBar> current_;
  std::unique_ptr<Timer> timer_;
};

// A short message at the bottom of the window of `widget`.
void showSnackBar(QWidget* widget, const QString& text, int milliseconds = 4000);

}  // namespace quillet
