#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace quillet {

// The window operations the title bar needs, over one top-level widget. Qt
// carries them out on every platform: on X11 maximise and full screen become
// _NET_WM_STATE requests, always-on-top the _NET_WM_STATE_ABOVE state, and a
// drag of the title bar the window manager's own move. X11 has no common
// request for the window menu, so that menu is the application's own.
class WindowManager : public QObject {
  Q_OBJECT

 public:
  explicit WindowManager(QWidget* window, QObject* parent = nullptr);

  QWidget* window() const { return window_; }
  bool isMaximized() const;
  void maximize();
  void unmaximize();
  void minimize();
  void close();
  bool isAlwaysOnTop() const;
  void setAlwaysOnTop(bool onTop);
  bool isFullScreen() const;
  void setFullScreen(bool fullScreen);
  void popUpWindowMenu(QPoint globalPosition);
  // Hands the window to the window manager's move; false where it cannot.
  bool startDragging();

 Q_SIGNALS:
  void maximized();
  void unmaximized();
  void enteredFullScreen();
  void leftFullScreen();
  void alwaysOnTopChanged(bool onTop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  Qt::WindowStates lastStates_;
};

}  // namespace quillet
