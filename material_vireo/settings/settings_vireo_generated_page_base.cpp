/*
 * Lays a settings page out as a column, title bar above body, with a button floating over the
 * bottom right corner. Subclasses fill these places through setTitleBar, setBody and
 * setFloatingButton, and rebuild runs on a language change. A row that is to be focused waits for
 * the event loop, gives its tile the focus, then climbs its parents to the page, whose revealRow
 * scrolls to it. The tree above the row therefore has to be in place by the time that timer fires.
 */
#include <material_vireo/settings/settings_vireo_generated_page_base.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The standard bar's back button: shown only while its page lies above
// another in the dialog's navigator.
class SettingsVireoBackButton final : public QToolButton {
 public:
  explicit SettingsVireoBackButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFixedSize(40, 40);
    setIconSize(QSize(24, 24));
    setIcon(KitIcons::icon(KitIcons::Glyph::back, VireoTheme::of(parent).scheme.onSurface));
    setObjectName(QStringLiteral("settingsVireoBack"));
    hide();
    connect(this, &QToolButton::clicked, this, [this] {
      // The navigator is looked up at the click and not kept, since the button can be moved under
      // another parent after it is built.
      if (SettingsVireoDialogNavigator* navigator = SettingsVireoDialogNavigator::of(this)) navigator->goBack();
    });
  }

 protected:
  bool event(QEvent* event) override {
    // While a bar is being built its page may not be in a navigator yet, so the test waits for the
    // next turn of the event loop. With the button as the timer's context, its deletion cancels
    // the pending call.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) {
      QTimer::singleShot(0, this, [this] { refresh(); });
    }
    return QToolButton::event(event);
  }

 private:
  void refresh() {
    const SettingsVireoDialogNavigator* navigator = SettingsVireoDialogNavigator::of(this);
    QWidget* page = navigator ? navigator->pageOf(this) : nullptr;
    // The page at index 0 has nothing below it to go back to, so the button stays hidden there and
    // shows from index 1 on. Outside a navigator it stays hidden too.
    setVisible(page && navigator->indexOf(page) > 0);
  }
};

}  // namespace

void settingsVireoDiscard(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  // Losing the parent takes the widget out of its layout and out of findChild searches at once, so
  // rowFor and resetButton cannot return a widget that is waiting for deletion.
  widget->setParent(nullptr);
  widget->deleteLater();
}

SettingsVireoCard::SettingsVireoCard(QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 12);
  content->setParent(this);
  layout->addWidget(content);
}

void SettingsVireoCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  // The half-pixel inset keeps the smoothed edge inside the widget: at 200 by 100 the shape runs
  // from 0.5 to 199.5 and from 0.5 to 99.5.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(card, VireoTheme::of(this).scheme.surfaceContainerLow);
}

SettingsVireoSettingTile::SettingsVireoSettingTile(QString settingId, QWidget* tile, bool focused, QWidget* parent)
    : QWidget(parent), settingId_(std::move(settingId)), tile_(nullptr), focused_(focused) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setTile(tile);
  if (focused_) focusIfNeeded();
}

void SettingsVireoSettingTile::setTile(QWidget* tile) {
  // Setting the same tile again has to stop here, or the row would discard the very widget it is
  // about to show. A null tile empties the row.
  if (tile == tile_) return;
  settingsVireoDiscard(tile_);
  tile_ = tile;
  if (tile_) {
    tile_->setParent(this);
    layout()->addWidget(tile_);
    tile_->show();
  }
}

void SettingsVireoSettingTile::setFocused(bool focused) {
  const bool turnedOn = focused && !focused_;
  focused_ = focused;
  if (turnedOn) focusIfNeeded();
}

void SettingsVireoSettingTile::focusIfNeeded() {
  QPointer<SettingsVireoSettingTile> self(this);
  // The delay lets the caller finish putting the row into its page. The tile is read when the
  // timer fires, so one replaced in the meantime is the one that gets the focus.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->tile_) return;
    ++self->focusRequests_;
    QWidget* target = self->tile_;
    if (target->focusPolicy() == Qt::NoFocus) {
      for (QWidget* child : target->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show if the tile did, so the search also works
        // before the page is on screen. If no child qualifies, the tile itself remains the target
        // and the row is still scrolled into view.
        if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(target)) {
          target = child;
          break;
        }
      }
    }
    target->setFocus(Qt::OtherFocusReason);
    for (QWidget* w = self->parentWidget(); w; w = w->parentWidget()) {
      if (auto* page = qobject_cast<SettingsVireoGeneratedPageBase*>(w)) {
        page->revealRow(self);
        break;
      }
    }
  });
}

SettingsVireoGeneratedPageBase::SettingsVireoGeneratedPageBase(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (!options_.embedded) setAutoFillBackground(true);
}

QToolButton* SettingsVireoGeneratedPageBase::resetButton() const {
  return titleBar_ ? titleBar_->findChild<QToolButton*>(QStringLiteral("settingsVireoReset")) : nullptr;
}

SettingsVireoSettingTile* SettingsVireoGeneratedPageBase::rowFor(const QString& settingId) const {
  for (SettingsVireoSettingTile* row : rows()) {
    if (row->settingId() == settingId) return row;
  }
  return nullptr;
}

QList<SettingsVireoSettingTile*> SettingsVireoGeneratedPageBase::rows() const {
  // The search goes through all depths, so rows nested in cards are found. Before a body is set
  // the list is empty.
  return body_ ? body_->findChildren<SettingsVireoSettingTile*>() : QList<SettingsVireoSettingTile*>();
}

QString SettingsVireoGeneratedPageBase::settingId(const QString& sectionKey, const QString& settingKey) const {
  const QString inSection = sectionKey + QLatin1Char('.') + settingKey;
  // With page id "general.editor", section "font" and key "size" this gives
  // "general.editor.font.size"; without a page id it gives "font.size".
  return options_.pageId ? *options_.pageId + QLatin1Char('.') + inSection : inSection;
}

QWidget* SettingsVireoGeneratedPageBase::standardTitleBar(const QString& title, const QList<QWidget*>& actions,
                                                          bool transparent, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("settingsVireoTitleBar"));
  bar->setFixedHeight(64);
  bar->setAutoFillBackground(!transparent);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 12, 8);
  row->setSpacing(8);
  row->addWidget(new SettingsVireoBackButton(bar));
  auto* label = new QLabel(title, bar);
  label->setFont(VireoTheme::of(parent).font(TextStyle::titleLarge));
  label->setContentsMargins(8, 0, 0, 0);
  // The stretch gives the title the spare width, which pushes the actions to the right end.
  row->addWidget(label, 1);
  for (QWidget* action : actions) {
    action->setParent(bar);
    row->addWidget(action);
  }
  return bar;
}

QToolButton* SettingsVireoGeneratedPageBase::resetButtonFor(std::function<void(QWidget*)> onReset, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("settingsVireoReset"));
  button->setAutoRaise(true);
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(24, 24));
  button->setIcon(KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(parent).scheme.onSurfaceVariant));
  button->setToolTip(VireoLocalizations::of(parent).reset());
  QObject::connect(button, &QToolButton::clicked, button, [button, onReset] {
    if (onReset) onReset(button);
  });
  return button;
}

void SettingsVireoGeneratedPageBase::setTitleBar(QWidget* bar) {
  settingsVireoDiscard(titleBar_);
  titleBar_ = bar;
  if (bar) {
    bar->setParent(this);
    // Index 0 keeps the bar above the body, even when the body was added first.
    layout_->insertWidget(0, bar);
    bar->show();
  }
}

void SettingsVireoGeneratedPageBase::setBody(QWidget* body, bool scrolling) {
  delete scroll_;
  scroll_ = nullptr;
  if (body_ && body_->parent() == this) delete body_;
  body_ = body;
  if (scrolling) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(body);
    if (options_.embedded) {
      // QScrollArea::setWidget turns on background filling for its widget, so clearing it has to
      // come after that call for the surrounding surface to show through.
      scroll_->viewport()->setAutoFillBackground(false);
      body->setAutoFillBackground(false);
    }
    layout_->addWidget(scroll_, 1);
  } else {
    body->setParent(this);
    layout_->addWidget(body, 1);
  }
  // A newly added child is stacked on top of its siblings, so the button has to be raised again or
  // the new body would cover it.
  if (floating_) floating_->raise();
}

void SettingsVireoGeneratedPageBase::setFloatingButton(QWidget* button) {
  settingsVireoDiscard(floating_);
  floating_ = button;
  if (button) {
    button->setParent(this);
    button->show();
    button->raise();
    placeFloatingButton();
  }
}

void SettingsVireoGeneratedPageBase::placeFloatingButton() {
  if (!floating_) return;
  const QSize size = floating_->sizeHint();
  // The button is in no layout, so it is placed by hand here and again on every resize. In a page
  // of 400 by 600 a button of 56 by 56 lands at x 328, y 528.
  floating_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
}

void SettingsVireoGeneratedPageBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton();
}

void SettingsVireoGeneratedPageBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

void SettingsVireoGeneratedPageBase::revealRow(QWidget* row) {
  if (!scroll_ || !row) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  const QPoint inBody = row->mapTo(scroll_->widget(), QPoint(0, 0));
  // Lines the row's middle up with the viewport's, within the bar's range. A row at y 900, 60
  // high, in a viewport of 400 gives 900 + 30 - 200 = 730; if the bar ends at 700, the target is
  // 700.
  const int target = std::clamp(inBody.y() + row->height() / 2 - scroll_->viewport()->height() / 2, bar->minimum(),
                                bar->maximum());
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(250);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quillet
