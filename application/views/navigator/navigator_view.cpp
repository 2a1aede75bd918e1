/*
 * Lays out the rail of page buttons and the card beside it, and keeps both in step with the
 * cubit's state. A click, a new state and a call of place() all end in follow(), which checks the
 * buttons, builds the content if the card is to be open and passes the target width to slideTo().
 * That animates the card's fixed width, or sets it at once. When the card ends at 0, dropContent()
 * hides it and lets the content go, so the next opening builds it anew.
 */
#include <application/views/navigator/navigator_view.h>

#include <application/cubits/editor_view.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/navigator_pages.h>
#include <material_vireo/look/vireo_theme.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>
#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quillet {

namespace {

QString pageGlyph(NavigatorPage page) {
  switch (page) {
    case NavigatorPage::waypoints: return QStringLiteral("\u2691");
    case NavigatorPage::areas: return QStringLiteral("\u25A2");
    case NavigatorPage::layers: return QStringLiteral("\u2630");
    case NavigatorPage::pages: return QStringLiteral("\U0001F5CE");
    case NavigatorPage::components: return QStringLiteral("\u2756");
    case NavigatorPage::files: return QStringLiteral("\U0001F5C0");
  }
  return {};
}

// The label in at most two lines of the given width, broken between words;
// a word wider than the line ends in an ellipsis (the tooltip says it whole).
QString railLabel(const QString& label, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& word : label.split(u' ', Qt::SkipEmptyParts)) {
    const QString joined = lines.isEmpty() ? word : lines.last() + u' ' + word;
    // Once there are two lines, every further word joins the second, however wide it gets; the
    // eliding below then cuts it. So "A B C", with no two words fitting together, gives "A" and "B
    // C".
    if (!lines.isEmpty() && (lines.size() == 2 || metrics.horizontalAdvance(joined) <= width)) lines.last() = joined;
    else lines.push_back(word);
  }
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  return lines.join(u'\n');
}

}  // namespace

NavigatorView::NavigatorView(EditorViewCubit& view, bool embedded, std::function<QWidget*(QWidget* parent)> content,
                             QWidget* parent)
    : QFrame(parent), view_(view), embedded_(embedded), build_(std::move(content)) {
  setObjectName(QStringLiteral("navigatorPanel"));
  setAutoFillBackground(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // Its order is by the window's edges, not by the text direction.
  setLayoutDirection(Qt::LeftToRight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  switcher_ = new QFrame(this);
  switcher_->setObjectName(QStringLiteral("navigatorSwitcher"));
  switcher_->setFrameShape(QFrame::StyledPanel);
  // The canvas keeps its left 72 pixels clear of content for the rail, whose
  // labels are small and wrap between words where a language runs longer.
  constexpr int kRailWidth = 72, kRailMargin = 2;
  switcher_->setFixedWidth(kRailWidth);
  auto* rail = new QVBoxLayout(switcher_);
  rail->setContentsMargins(kRailMargin, 8, kRailMargin, 8);
  rail->setSpacing(4);
  rail->addStretch(1);
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  const auto pages = visibleNavigatorPages(embedded_);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto* button = new QToolButton(switcher_);
    button->setObjectName(QStringLiteral("navigator-") + navigatorPageName(pages[i]));
    const QString label = navigatorPageLabel(pages[i], l);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(VireoTheme::of(switcher_).font(TextStyle::labelSmall));
    // With a frame 1 pixel wide this leaves 72 - 2 * (2 + 1) = 66 pixels for the text. The font is
    // set before this, since railLabel() measures with the button's own metrics.
    const int textWidth = kRailWidth - 2 * (kRailMargin + switcher_->frameWidth());
    button->setText(pageGlyph(pages[i]) + u'\n' + railLabel(label, button->fontMetrics(), textWidth));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QToolButton::clicked, this, [this, index = int(i)] {
      selectNavigatorPage(view_, embedded_, index);
      // A click toggles a checkable button by itself. If the state does not change, no notice need
      // come from the cubit, so the checks are put right here.
      follow();
    });
    rail->addWidget(button);
    buttons_.push_back(button);
  }
  rail->addStretch(1);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("navigatorCard"));
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setFixedWidth(0);
  card_->hide();
  card_->installEventFilter(this);
  cardInner_ = new QWidget(card_);
  cardInner_->setFixedWidth(kCardWidth);
  cardColumn_ = new QVBoxLayout(cardInner_);
  cardColumn_->setContentsMargins(0, 0, 0, 0);
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { card_->setFixedWidth(value.toInt()); });
  // The signal comes when a slide reaches its end, not when stop() breaks it off, so a slide that
  // is turned round midway does not drop the content.
  connect(slide_, &QVariantAnimation::finished, this, [this] {
    if (card_->width() == 0) dropContent();
  });
  row_->addWidget(switcher_);
  row_->addWidget(card_);
  subscriptions_.push_back(view_.subscribe([this](const EditorViewState&) { follow(); }));
  follow();
}

// The callbacks capture this and reach into the child widgets, so they are let go before any of
// those are destroyed.
NavigatorView::~NavigatorView() { subscriptions_.clear(); }

// Both widgets are taken out and added again in the wanted order, which keeps the switcher on the
// outer side: card then switcher at the right edge, switcher then card at the left.
void NavigatorView::place(bool right, bool open) {
  row_->removeWidget(switcher_);
  row_->removeWidget(card_);
  row_->addWidget(right ? card_ : switcher_);
  row_->addWidget(right ? switcher_ : card_);
  open_ = open;
  follow();
}

void NavigatorView::follow() {
  const EditorViewState& state = view_.state();
  const bool open = open_ && state.navigatorEnabled;
  int current = currentNavigatorIndex(state.navigatorPage, embedded_);
  if (current < 0) current = 0;
  for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(state.navigatorEnabled && i == current);
  // Content that is already there stays, so this runs once per opening and a change of page while
  // open builds nothing here.
  if (open && !content_ && build_) {
    content_ = build_(cardInner_);
    if (content_) cardColumn_->addWidget(content_);
  }
  if (open) card_->show();
  slideTo(open ? kCardWidth : 0);
}

bool NavigatorView::isSliding() const { return slide_->state() == QAbstractAnimation::Running; }

void NavigatorView::slideTo(int width) {
  const int from = card_->isVisible() ? card_->width() : 0;
  // A state change during a slide calls this again with the same target; starting over would
  // stretch the slide with each change.
  if (slide_->state() == QAbstractAnimation::Running && slide_->endValue().toInt() == width) return;
  slide_->stop();
  // A card closed halfway, say at 200, slides from 200 to 0. With nothing to cover, or the panel
  // hidden, no animation runs and no finished signal comes, so the content is dropped here.
  if (from == width || !isVisible()) {
    card_->setFixedWidth(width);
    if (width == 0) dropContent();
    return;
  }
  slide_->setStartValue(from);
  slide_->setEndValue(width);
  slide_->start();
}

// Shut, the page is not kept: it follows no document change meanwhile.
void NavigatorView::dropContent() {
  card_->hide();
  if (!content_) return;
  content_->hide();
  // Deferred, as the call that closes the card may come from a widget inside the content.
  content_->deleteLater();
  content_ = nullptr;
}

bool NavigatorView::eventFilter(QObject* watched, QEvent* event) {
  // The content keeps its full width and its left edge while the card slides.
  if (watched == card_ && event->type() == QEvent::Resize) cardInner_->setGeometry(0, 0, kCardWidth, card_->height());
  return QFrame::eventFilter(watched, event);
}

}  // namespace quillet
