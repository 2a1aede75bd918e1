#pragma once

#include <QByteArrayList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

namespace quillet {

class WindowPlatform;

// The window's place in the platform's coordinates: origin and size times the
// scale, each truncated toward zero.
QRect scaledWindowRect(QPoint origin, QSize size, double scale);

// The arguments after the program's name, each decoded strictly as UTF-8: an
// argument that is not valid UTF-8 arrives as "", keeping the count and order.
QStringList hostArguments(const QByteArrayList& argv);

// The host's main window: a plain top-level window created hidden, whose only
// content is the application's root. The application shows it when ready.
class HostWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HostWindow(WindowPlatform& platform, QWidget* parent = nullptr);

  // Places the window (origin and size in logical pixels) and keeps it
  // hidden; false when the platform gives no usable place for it.
  bool create(const QString& title, QPoint origin, QSize size);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  WindowPlatform& platform_;
};

}  // namespace quillet
