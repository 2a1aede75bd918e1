#pragma once

#include <async_state/core/subscription.h>

#include <QList>
#include <QWidget>

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace quillet {

class WindowCubit;
class WindowManager;

enum class FullScreenMode { enabledExitButton };

// Minimize, maximize or restore, and close; in full screen only an exit button.
// A secondary click or long press on maximize opens always-on-top and full screen.
class WindowButtons : public QWidget {
  Q_OBJECT

 public:
  WindowButtons(WindowManager& manager, WindowCubit& cubit, int height = 56, QWidget* parent = nullptr);

  QToolButton* minimizeButton() const { return minimize_; }
  QToolButton* maximizeButton() const { return maximize_; }
  QToolButton* closeButton() const { return close_; }
  QToolButton* exitFullScreenButton() const { return exitFullScreen_; }
  QMenu* maximizeMenu() const { return menu_; }
  bool isOnTop() const { return onTop_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QToolButton* windowButton(bool isClose);

  WindowManager& manager_;
  WindowCubit& cubit_;
  bool maximized_ = false, onTop_ = false, fullScreen_ = false;
  QToolButton *minimize_, *maximize_, *close_, *exitFullScreen_;
  QMenu* menu_;
  QAction *onTopAction_, *fullScreenAction_;
  QTimer* longPress_;
  bool longPressed_ = false;
  Subscription cubitSubscription_;
};

// Free space of the title bar: pressing and dragging moves the window; a
// secondary click or a long press opens the window menu.
class WindowFreeSpace : public QWidget {
  Q_OBJECT

 public:
  explicit WindowFreeSpace(WindowManager& manager, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  WindowManager& manager_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

struct WindowTitleBarOptions {
  QString title;
  QWidget* leading = nullptr;
  QList<QWidget*> actions;
  QWidget* bottom = nullptr;  // a tab bar under the bar
  bool hideWithNativeTitleBar = false;
  bool inView = false;
  int height = 56;
  bool titleIgnoresPointer = true;
  int leadingWidth = 56;
  FullScreenMode fullScreenMode = FullScreenMode::enabledExitButton;
};

// An app bar that doubles as the window's title bar, unless the system's own
// title bar is chosen.
class WindowTitleBar : public QWidget {
  Q_OBJECT

 public:
  WindowTitleBar(WindowManager& manager, WindowCubit& cubit, WindowTitleBarOptions options, bool nativeTitleBar,
                 QWidget* parent = nullptr);
  void setNativeTitleBar(bool native);
  QSize sizeHint() const override;
  int preferredHeight() const;
  WindowButtons* windowButtons() const { return buttons_; }
  WindowFreeSpace* freeSpace() const { return freeSpace_; }
  QWidget* divider() const { return divider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  WindowManager& manager_;
  WindowCubit& cubit_;
  WindowTitleBarOptions options_;
  bool native_;
  WindowButtons* buttons_ = nullptr;
  WindowFreeSpace* freeSpace_ = nullptr;
  QWidget* divider_ = nullptr;
  QWidget* row_ = nullptr;
  QLabel* title_ = nullptr;
};

}  // namespace quillet
