/*
 * Builds a window title bar from a leading control, title, actions and window buttons, and routes
 * their input to the window. Minimise, maximise, close and dragging go straight to the
 * WindowManager, while full screen goes through the WindowCubit. State comes back as signals and a
 * cubit subscription; WindowButtons copies it into three flags, from which refresh() updates the
 * buttons and menu. WindowTitleBar::rebuild() replaces the whole row when the native title bar is
 * switched, so the buttons and free space live only as long as one row. Manager and cubit are held
 * by reference and must outlive the widgets.
 */
#include <material_vireo/window/window_title_bar.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/menu_button.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

using KitIcons::Glyph;

WindowButtons::WindowButtons(WindowManager& manager, WindowCubit& cubit, int height, QWidget* parent)
    : QWidget(parent), manager_(manager), cubit_(cubit) {
  setFixedHeight(height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(4);
  minimize_ = windowButton(false);
  maximize_ = windowButton(false);
  close_ = windowButton(true);
  exitFullScreen_ = windowButton(false);
  // The exit button sits first, but refresh() shows either it alone or the other three.
  for (QToolButton* b : {exitFullScreen_, minimize_, maximize_, close_})
    row->addWidget(b, 0, Qt::AlignTop | Qt::AlignRight);

  menu_ = new QMenu(this);
  onTopAction_ = menu_->addAction(QString());
  fullScreenAction_ = menu_->addAction(QString());
  // The catalogue may have changed since the last refresh.
  connect(menu_, &QMenu::aboutToShow, this, &WindowButtons::refresh);
  connect(onTopAction_, &QAction::triggered, this, [this] {
    // The target is worked out before the call: setAlwaysOnTop() emits alwaysOnTopChanged() on the
    // spot, which already updates onTop_, so negating the member afterwards would give the old
    // value again.
    const bool onTop = !onTop_;
    manager_.setAlwaysOnTop(onTop);
    onTop_ = onTop;
    refresh();
  });
  connect(fullScreenAction_, &QAction::triggered, this, [this] { cubit_.toggleFullScreen(); });
  connect(minimize_, &QToolButton::clicked, &manager_, &WindowManager::minimize);
  connect(close_, &QToolButton::clicked, &manager_, &WindowManager::close);
  connect(exitFullScreen_, &QToolButton::clicked, this, [this] { cubit_.changeFullScreen(false); });
  connect(maximize_, &QToolButton::clicked, this, [this] {
    // Full screen is tested first because a window can be maximised and full screen at once, and a
    // click then leaves only the full screen.
    if (fullScreen_) {
      cubit_.changeFullScreen(false);
    } else if (manager_.isMaximized()) {
      manager_.unmaximize();
    } else {
      manager_.maximize();
    }
  });
  maximize_->setContextMenuPolicy(Qt::NoContextMenu);
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Set while the button is still held; eventFilter() reads it on release to drop the click. The
    // button is raised by hand because the menu now takes over.
    longPressed_ = true;
    maximize_->setDown(false);
    toggleMenu(menu_, maximize_);
  });
  maximize_->installEventFilter(this);

  connect(&manager_, &WindowManager::maximized, this, [this] {
    maximized_ = true;
    refresh();
  });
  connect(&manager_, &WindowManager::unmaximized, this, [this] {
    maximized_ = false;
    refresh();
  });
  connect(&manager_, &WindowManager::enteredFullScreen, this, [this] {
    fullScreen_ = true;
    refresh();
  });
  connect(&manager_, &WindowManager::leftFullScreen, this, [this] {
    fullScreen_ = false;
    refresh();
  });
  connect(&manager_, &WindowManager::alwaysOnTopChanged, this, [this](bool onTop) {
    onTop_ = onTop;
    refresh();
  });
  // The holder's state changes at once, before the window manager confirms it.
  cubitSubscription_ = cubit_.subscribe([this](const WindowState& state) {
    fullScreen_ = state.fullScreen;
    refresh();
  });
  // The signals report changes only, so the starting values are read from the manager before the
  // first refresh.
  maximized_ = manager_.isMaximized();
  onTop_ = manager_.isAlwaysOnTop();
  fullScreen_ = manager_.isFullScreen();
  refresh();
}

// Sets the size and the hover and pressed colours, using the parent's theme. Only the close icon
// is set here, in the error colour; the other icons are left to refresh().
QToolButton* WindowButtons::windowButton(bool isClose) {
  const ColorScheme& s = VireoTheme::of(parentWidget()).scheme;
  auto* button = new QToolButton(this);
  button->setAutoRaise(true);
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(18, 18));
  button->setProperty("vireoRadius", 14);
  if (isClose) {
    const QColor container = s.errorContainer.isValid() ? s.errorContainer : s.error;
    QColor hover = container;
    hover.setAlphaF(0.75f);
    button->setProperty("vireoHover", hover);
    button->setProperty("vireoPressed", container);
    button->setIcon(KitIcons::icon(Glyph::close, s.error));
  } else {
    const QColor content = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
    button->setProperty("vireoHover", stateLayer(content, 0.08));
    button->setProperty("vireoPressed", stateLayer(content, 0.12));
  }
  return button;
}

void WindowButtons::showEvent(QShowEvent* event) {
  refresh();  // the texts of the catalogue in force where the buttons are shown
  QWidget::showEvent(event);
}

void WindowButtons::changeEvent(QEvent* event) {
  // The tooltips and menu texts are stored strings, so a language change has to fetch them again.
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

// Derives texts, icons and visibility from maximized_, onTop_ and fullScreen_, so a handler sets
// its flag first and then calls this. Repeated calls with the same flags give the same result,
// which matters because one full-screen switch can arrive from both the cubit and the manager.
void WindowButtons::refresh() {
  const ColorScheme& s = VireoTheme::of(this).scheme;
  const VireoLocalizations& texts = VireoLocalizations::of(this);
  minimize_->setToolTip(texts.minimize());
  close_->setToolTip(texts.close());
  exitFullScreen_->setToolTip(texts.exitFullScreen());
  const QColor c = s.onSurfaceVariant;
  exitFullScreen_->setVisible(fullScreen_);
  exitFullScreen_->setIcon(KitIcons::icon(Glyph::exitFullScreen, c));
  for (QToolButton* b : {minimize_, maximize_, close_}) b->setVisible(!fullScreen_);
  minimize_->setIcon(KitIcons::icon(Glyph::minimize, c));
  const bool restore = maximized_ || fullScreen_;
  maximize_->setToolTip(restore ? texts.restore() : texts.maximize());
  maximize_->setIcon(KitIcons::icon(maximized_ ? Glyph::restore : Glyph::maximize, c));
  maximize_->setIconSize(maximized_ ? QSize(14, 14) : QSize(18, 18));
  onTopAction_->setText(onTop_ ? texts.exitAlwaysOnTop() : texts.alwaysOnTop());
  onTopAction_->setIcon(KitIcons::icon(onTop_ ? Glyph::pinFilled : Glyph::pin, s.onSurface));
  onTopAction_->setData(onTop_);
  fullScreenAction_->setText(fullScreen_ ? texts.exitFullScreen() : texts.fullScreen());
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event) {
  if (watched == maximize_) {
    if ((event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)) {
      toggleMenu(menu_, maximize_);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // The left press is still passed on, so the button goes down as usual; the timer runs beside
      // it until the release or the end of the hold interval.
      longPress_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // Copied before the reset, because the flag has to be clear for the next press while this
      // release still needs its value.
      const bool wasLong = longPressed_;
      longPress_->stop();
      longPressed_ = false;
      if (wasLong) {
        maximize_->setDown(false);
        return true;  // the long press opened the menu; no click
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

WindowFreeSpace::WindowFreeSpace(WindowManager& manager, QWidget* parent) : QWidget(parent), manager_(manager) {
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void WindowFreeSpace::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  pressedAt_ = event->globalPosition().toPoint();
}

void WindowFreeSpace::mouseMoveEvent(QMouseEvent* event) {
  // No release handler clears pressed_, so the button state is checked as well; a move with only
  // another button down must not start a drag.
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // With a drag distance of 10, a move of 6 across and 3 down counts 9 and is ignored; 6 and 4
  // count 10 and start the drag.
  if ((event->globalPosition().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_ = false;
  manager_.startDragging();
}

void WindowFreeSpace::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (manager_.isMaximized()) {
    manager_.unmaximize();
  } else {
    manager_.maximize();
  }
}

void WindowFreeSpace::contextMenuEvent(QContextMenuEvent* event) {
  manager_.popUpWindowMenu(event->globalPos());
  event->accept();
}

WindowTitleBar::WindowTitleBar(WindowManager& manager, WindowCubit& cubit, WindowTitleBarOptions options,
                               bool nativeTitleBar, QWidget* parent)
    : QWidget(parent), manager_(manager), cubit_(cubit), options_(std::move(options)), native_(nativeTitleBar) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The row goes in at index 0 of the column, so the bottom widget stays below it, now and after
  // later rebuilds.
  rebuild();
  if (options_.bottom) column->addWidget(options_.bottom);
}

void WindowTitleBar::setNativeTitleBar(bool native) {
  if (native == native_) return;
  native_ = native;
  rebuild();
}

void WindowTitleBar::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The caller's controls outlive the row that is rebuilt.
  for (QWidget* w : options_.actions) w->setParent(this);
  if (options_.leading) options_.leading->setParent(this);
  // Deletes the title area, buttons and divider too, so the pointers into the row are cleared
  // below; their accessors return null unless the new row has that part.
  delete row_;
  row_ = nullptr;
  buttons_ = nullptr;
  freeSpace_ = nullptr;
  divider_ = nullptr;
  const bool hidden = options_.hideWithNativeTitleBar && native_;
  if (hidden) {
    setFixedHeight(0);
    return;
  }
  // Undoes the setFixedHeight(0) of a hidden bar, which had pinned both the minimum and the
  // maximum.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  row_ = new QWidget(this);
  row_->setFixedHeight(options_.height);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (options_.leading) {
    auto* slot = new QWidget(row_);
    slot->setFixedWidth(options_.leadingWidth);
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    options_.leading->setParent(slot);
    slotLayout->addWidget(options_.leading, 0, Qt::AlignCenter);
    row->addWidget(slot);
  } else {
    row->addSpacing(16);
  }
  // Every free pixel of the bar drags the window; the title lets presses through.
  QWidget* titleArea = native_ ? new QWidget(row_) : (freeSpace_ = new WindowFreeSpace(manager_, row_));
  auto* titleLayout = new QHBoxLayout(titleArea);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  title_ = new QLabel(options_.title, titleArea);
  title_->setFont(VireoTheme::of(this).font(TextStyle::titleLarge));
  title_->setAttribute(Qt::WA_TransparentForMouseEvents, options_.titleIgnoresPointer);
  titleLayout->addWidget(title_);
  titleLayout->addStretch(1);
  row->addWidget(titleArea, 1);
  for (QWidget* action : options_.actions) {
    action->setParent(row_);
    row->addWidget(action);
  }
  const bool showButtons = !options_.inView && !native_;
  if (showButtons) {
    if (!options_.actions.isEmpty()) {
      row->addSpacing(8);
      auto* line = new QFrame(row_);
      line->setFrameShape(QFrame::VLine);
      // Just under half the bar: at a height of 56, 0.48 × 56 = 26.88, cut to 26 pixels.
      line->setFixedSize(1, int(0.48 * options_.height));
      QPalette p = line->palette();
      p.setColor(QPalette::WindowText, VireoTheme::of(this).scheme.outlineVariant);
      line->setPalette(p);
      divider_ = line;
      row->addWidget(line);
      row->addSpacing(8);
    }
    buttons_ = new WindowButtons(manager_, cubit_, options_.height, row_);
    row->addWidget(buttons_);
  }
  column->insertWidget(0, row_);
  // A child created after its parent is already visible stays hidden until it is shown explicitly,
  // as happens on a later rebuild.
  row_->show();
}

int WindowTitleBar::preferredHeight() const {
  if (options_.hideWithNativeTitleBar && native_) return 0;
  // A bar of 56 with a bottom widget hinting 48 prefers 104.
  return options_.height + (options_.bottom ? options_.bottom->sizeHint().height() : 0);
}

QSize WindowTitleBar::sizeHint() const { return {QWidget::sizeHint().width(), preferredHeight()}; }

void WindowTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  p.fillRect(rect(), s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface);
}

}  // namespace quillet
