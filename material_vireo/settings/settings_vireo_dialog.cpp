/*
 * Covers a window with a modal settings surface: the dialog is as large as the window and paints a
 * blurred picture of it, and a centred box inside holds a stack of pages. Going back pops a page
 * while more than one is left; on the last one the navigator emits closeRequested, and the dialog
 * slides the box out, emits closed and ends. An event filter on the window keeps the dialog's
 * place, size and picture in step with it.
 */
#include <material_vireo/settings/settings_vireo_dialog.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QApplication>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The box of the dialog: the high surface container, corners rounded 28.
class SettingsVireoDialogBox final : public QWidget {
 public:
  explicit SettingsVireoDialogBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsVireoDialogBox"));
    setAttribute(Qt::WA_StyledBackground, false);
  }

 protected:
  // Fills only the rounded shape; the four corners stay unpainted so that the dialog's backdrop
  // shows through them.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), 28, 28);
    p.fillPath(surface, VireoTheme::of(this).scheme.surfaceContainerHigh);
  }
};

// The window behind the dialog, blurred with a radius of about twice the
// sigma of 5 and dimmed.
QPixmap settingsVireoBlurred(const QPixmap& picture) {
  if (picture.isNull()) return picture;
  QGraphicsScene scene;
  auto* item = new QGraphicsPixmapItem(picture);
  auto* blur = new QGraphicsBlurEffect;
  blur->setBlurRadius(10);
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  item->setGraphicsEffect(blur);
  scene.addItem(item);
  QPixmap out(picture.size());
  out.setDevicePixelRatio(picture.devicePixelRatio());
  out.fill(Qt::black);
  QPainter p(&out);
  // Drawing is in logical pixels: a picture of 2000 by 1000 at ratio 2 gives 1000 by 500. Equal
  // target and source rectangles keep the scale at 1:1.
  const QSizeF logical = QSizeF(picture.size()) / picture.devicePixelRatio();
  scene.render(&p, QRectF(QPointF(0, 0), logical), QRectF(QPointF(0, 0), logical));
  p.fillRect(QRectF(QPointF(0, 0), logical), QColor(0, 0, 0, 80));
  return out;
}

}  // namespace

SettingsVireoDialogNavigator::SettingsVireoDialogNavigator(QWidget* child, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsVireoDialogNavigator"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);
  // The stack must exist before this first push. The lookup in withDismissAction starts at `this`,
  // so the first page gets its Escape scope too.
  push(withDismissAction(this, child));
}

SettingsVireoDialogNavigator* SettingsVireoDialogNavigator::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<SettingsVireoDialogNavigator*>(const_cast<QWidget*>(w))) return navigator;
  }
  return nullptr;
}

bool SettingsVireoDialogNavigator::maybePush(QWidget* context, QWidget* page) {
  SettingsVireoDialogNavigator* navigator = of(context);
  if (!navigator) return false;
  navigator->push(withDismissAction(navigator, page));
  return true;
}

QWidget* SettingsVireoDialogNavigator::withDismissAction(QWidget* context, QWidget* child) {
  SettingsVireoDialogNavigator* navigator = of(context);
  if (!navigator) return child;
  auto* scope = new QWidget;
  scope->setObjectName(QStringLiteral("settingsVireoDismissScope"));
  scope->setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(scope);
  layout->setContentsMargins(0, 0, 0, 0);
  child->setParent(scope);
  layout->addWidget(child);
  child->show();
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), scope);
  // With this context the shortcut fires only while the focus is inside the scope, so a page lower
  // in the stack does not answer Escape. It is also why the scope asks for the focus below.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QPointer<SettingsVireoDialogNavigator> target(navigator);
  QObject::connect(escape, &QShortcut::activated, scope, [target] {
    if (target) target->goBack();
  });
  // The scope takes the focus unless something inside took it already.
  QTimer::singleShot(0, scope, [scope] {
    // Runs from the event loop, after push has made the page current; with the scope as receiver,
    // the call is dropped if the scope dies first.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !scope->isAncestorOf(focus)) scope->setFocus(Qt::OtherFocusReason);
  });
  return scope;
}

// Returns the wrapping scope that push received, not the page handed to maybePush. Entries whose
// widget was destroyed are null and skipped.
QWidget* SettingsVireoDialogNavigator::pageOf(const QWidget* widget) const {
  for (const QPointer<QWidget>& page : pages_) {
    if (page && widget && (page == widget || page->isAncestorOf(widget))) return page;
  }
  return nullptr;
}

int SettingsVireoDialogNavigator::indexOf(const QWidget* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (page && pages_[i] == page) return int(i);
  }
  return -1;
}

void SettingsVireoDialogNavigator::push(QWidget* wrapped) {
  stack_->addWidget(wrapped);
  stack_->setCurrentWidget(wrapped);
  pages_.emplace_back(wrapped);
  Q_EMIT currentChanged(wrapped);
}

// Does nothing on the first page, so the stack keeps at least one entry. The entry leaves pages_
// first, which makes currentPage() the page below. From depth 2 this leaves depth 1, and the next
// goBack asks to close.
void SettingsVireoDialogNavigator::pop() {
  if (!canPop()) return;
  QPointer<QWidget> top = pages_.back();
  pages_.pop_back();
  if (top) {
    stack_->removeWidget(top);
    top->hide();
    // Deletion waits for the event loop because the call can come from the page's own Escape
    // shortcut, whose handler is still running.
    top->deleteLater();
  }
  if (QWidget* current = currentPage()) {
    stack_->setCurrentWidget(current);
    current->setFocus(Qt::OtherFocusReason);
  }
  Q_EMIT currentChanged(currentPage());
}

void SettingsVireoDialogNavigator::goBack() {
  if (canPop()) {
    pop();
    return;
  }
  Q_EMIT closeRequested();
}

SettingsVireoDialog::SettingsVireoDialog(QWidget* parent, QWidget* child)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      window_(parent ? parent->window() : nullptr) {
  setObjectName(QStringLiteral("settingsVireoDialog"));
  setAccessibleName(QStringLiteral("Settings dialog"));
  setWindowModality(Qt::WindowModal);
  if (window_) VireoTheme::apply(this, VireoTheme::of(window_));
  box_ = new SettingsVireoDialogBox(this);
  auto* layout = new QVBoxLayout(box_);
  layout->setContentsMargins(0, 0, 0, 0);
  navigator_ = new SettingsVireoDialogNavigator(child, box_);
  layout->addWidget(navigator_);
  snackBars_ = new SnackBarHost(box_);
  connect(navigator_, &SettingsVireoDialogNavigator::closeRequested, this, [this] { dismiss(); });
  if (window_) window_->installEventFilter(this);
  followWindow();
}

SettingsVireoDialog::~SettingsVireoDialog() {
  if (window_) window_->removeEventFilter(this);
}

// A window of 1200 by 700 gives a box of 1000 by 652 at (100, 24): the width hits its limit, the
// height loses 48. A window smaller than the margins gives a size of zero, not a negative one.
QRect SettingsVireoDialog::boxGeometry(QSize window) {
  const int width = std::max(0, std::min(maxWidth, window.width() - 80));
  const int height = std::max(0, std::min(maxHeight, window.height() - 48));
  return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

bool SettingsVireoDialog::closeOf(const QWidget* context, QVariant result) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* dialog = qobject_cast<SettingsVireoDialog*>(const_cast<QWidget*>(w))) {
      dialog->dismiss(std::move(result));
      return true;
    }
  }
  return false;
}

void SettingsVireoDialog::capture() {
  if (window_) backdrop_ = settingsVireoBlurred(window_->grab());
}

void SettingsVireoDialog::followWindow() {
  if (!window_) return;
  setGeometry(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

bool SettingsVireoDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    followWindow();
    if (event->type() == QEvent::Resize) capture();
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsVireoDialog::showEvent(QShowEvent* event) {
  capture();
  followWindow();
  QDialog::showEvent(event);
  // Slides up from one box height below its place.
  const QRect target = boxGeometry(size());
  // Height plus top gap brings the box's top to the dialog's lower edge: at top 24 and height 652
  // in a window 700 high, it moves down 676 to 700.
  box_->setGeometry(target.translated(0, target.height() + target.top()));
  slide_ = new QPropertyAnimation(box_, "pos", this);
  slide_->setDuration(300);
  slide_->setStartValue(box_->pos());
  slide_->setEndValue(target.topLeft());
  slide_->setEasingCurve(QEasingCurve::OutQuart);
  slide_->start();
}

void SettingsVireoDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // While the slide-in runs it owns the box's position, and setting the geometry would fight it.
  if (!slide_ || slide_->state() != QAbstractAnimation::Running) box_->setGeometry(boxGeometry(size()));
}

void SettingsVireoDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (backdrop_.isNull()) {
    p.fillRect(rect(), QColor(0, 0, 0, 120));
  } else {
    p.drawPixmap(0, 0, backdrop_);
  }
}

void SettingsVireoDialog::mousePressEvent(QMouseEvent* event) {
  // The barrier: a tap outside the box closes the dialog.
  if (!box_->geometry().contains(event->position().toPoint())) {
    event->accept();
    dismiss();
    return;
  }
  QDialog::mousePressEvent(event);
}

// QDialog calls this for Escape and for a window close, so both step back a page before they close
// anything.
void SettingsVireoDialog::reject() { navigator_->goBack(); }

// The first call wins: calls during the slide down are ignored, and so are their results.
void SettingsVireoDialog::dismiss(QVariant result) {
  if (closing_) return;
  closing_ = true;
  result_ = std::move(result);
  // Two animations on one position would fight, so the slide-in stops first; the slide down then
  // starts from wherever the box is.
  if (slide_) slide_->stop();
  auto* down = new QPropertyAnimation(box_, "pos", this);
  down->setDuration(200);
  down->setStartValue(box_->pos());
  down->setEndValue(QPoint(box_->x(), height()));
  down->setEasingCurve(QEasingCurve::InQuart);
  connect(down, &QPropertyAnimation::finished, this, [this] {
    // Listeners get the result while the dialog is still open. Ending goes through done() because
    // reject() would only step back a page.
    Q_EMIT closed(result_);
    done(QDialog::Accepted);
  });
  down->start(QAbstractAnimation::DeleteWhenStopped);
}

SettingsVireoDialog* showSettingsVireoDialog(QWidget* parent, QWidget* child) {
  auto* dialog = new SettingsVireoDialog(parent, child);
  // The dialog deletes itself once closed, so the returned pointer must not be used after that;
  // open() returns at once.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace quillet
