#include <application/views/chrome/presentation_toolbar_view.h>

#include <application/bloc/document_bloc.h>
#include <application/dialogs/presentation/keyframe_dialog.h>
#include <application/dialogs/presentation/transition_dialog.h>
#include <application/dialogs/presentation_dialog.h>
#include <application/helpers/area_helper.h>
#include <application/helpers/presentation_slides.h>
#include <application/i18n/app_localizations.h>
#include <application/views/chrome/presentation_timeline_view.h>
#include <async_state/async/detach.h>

#include <QComboBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

std::int64_t roundFrames(double value) { return std::int64_t(std::llround(value)); }

QToolButton* toolButton(const QString& text, const QString& tooltip, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setObjectName(name);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

PresentationToolbarView::PresentationToolbarView(std::shared_ptr<const PresentationToolbar> toolbar,
                                                 OptionBarContext context, QWidget* parent)
    : OptionBarWidget(parent), toolbar_(std::move(toolbar)), context_(context) {
  setObjectName(QStringLiteral("presentationToolbar"));
  name_ = toolbar_->animation;
  frame_ = toolbar_->frame;
  const AppLocalizations& texts = AppLocalizations::of(this);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* row = new QWidget(scroll);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(8);
  scroll->setWidget(row);

  tracks_ = new QComboBox(row);
  tracks_->setObjectName(QStringLiteral("presentationTracks"));
  tracks_->setFixedWidth(150);
  tracks_->setToolTip(texts.animation());
  connect(tracks_, &QComboBox::activated, this, [this](int index) {
    const QVariant data = tracks_->itemData(index);
    selectAnimation(data.isNull() ? std::nullopt : std::optional(data.toString()), 0);
  });
  layout->addWidget(tracks_);

  previous_ = toolButton(QStringLiteral("‹"), texts.previousSlide(), QStringLiteral("previousSlide"), row);
  connect(previous_, &QToolButton::clicked, this, [this] { jumpSlide(false); });
  play_ = toolButton(QStringLiteral("▶"), texts.preview(), QStringLiteral("presentationPlay"), row);
  connect(play_, &QToolButton::clicked, this, [this] { pressPlay(); });
  next_ = toolButton(QStringLiteral("›"), texts.nextSlide(), QStringLiteral("nextSlide"), row);
  connect(next_, &QToolButton::clicked, this, [this] { jumpSlide(true); });
  layout->addWidget(previous_);
  layout->addWidget(play_);
  layout->addWidget(next_);

  create_ = new QPushButton(row);
  create_->setObjectName(QStringLiteral("presentationCreate"));
  connect(create_, &QPushButton::clicked, this, [this] {
    if (track())
      addSlide();
    else
      createQuickPresentation();
  });
  layout->addWidget(create_);
  // Less common track actions, in a menu to keep the bar narrow.
  fromAreas_ = toolButton(QStringLiteral("⋯"), texts.animation(), QStringLiteral("presentationTrackMenu"), row);
  fromAreas_->setPopupMode(QToolButton::InstantPopup);
  auto* trackMenu = new QMenu(fromAreas_);
  fromAreasAction_ = trackMenu->addAction(QStringLiteral("%1 ← %2").arg(texts.presentation(), texts.areas()), this,
                                          [this] { createSlidesFromAreas(); });
  fromAreasAction_->setObjectName(QStringLiteral("presentationFromAreas"));
  fromAreas_->setMenu(trackMenu);
  layout->addWidget(fromAreas_);

  keyMenu_ = new QToolButton(row);
  keyMenu_->setObjectName(QStringLiteral("presentationKeyMenu"));
  keyMenu_->setPopupMode(QToolButton::InstantPopup);
  keyMenu_->setMenu(new QMenu(keyMenu_));
  layout->addWidget(keyMenu_);

  transition_ = toolButton(QString(), texts.transitionDuration(), QStringLiteral("presentationTransition"), row);
  connect(transition_, &QToolButton::clicked, this, [this] { editTransitionDuration(); });
  layout->addWidget(transition_);

  deleteSlide_ = toolButton(QStringLiteral("✕"), texts.deleteSlide(), QStringLiteral("presentationDeleteSlide"), row);
  connect(deleteSlide_, &QToolButton::clicked, this, [this] { deleteSlide(); });
  layout->addWidget(deleteSlide_);

  timeline_ = new PresentationTimelineView(row);
  timeline_->setOnFrameChanged([this](std::int64_t frame) { setFrame(frame); });
  layout->addWidget(timeline_, 1);

  start_ = new QPushButton(QStringLiteral("▶ %1").arg(texts.presentation()), row);
  start_->setObjectName(QStringLiteral("presentationStart"));
  start_->setToolTip(texts.start());
  connect(start_, &QPushButton::clicked, this, [this] { askToStart(); });
  layout->addWidget(start_);

  if (context_.bloc)
    documentSubscription_ = context_.bloc->subscribe([this](const DocumentStatePtr&) { refresh(); });
  refresh();
}

PresentationToolbarView::~PresentationToolbarView() = default;

QSize PresentationToolbarView::sizeHint() const { return {QWidget::sizeHint().width(), toolbar_->preferredHeight()}; }

bool PresentationToolbarView::takeToolbar(const HandlerToolbarPtr& toolbar) {
  auto bar = std::dynamic_pointer_cast<const PresentationToolbar>(toolbar);
  if (!bar) return false;
  const auto previous = toolbar_;
  toolbar_ = std::move(bar);
  if (toolbar_->animation != previous->animation) name_ = toolbar_->animation;
  if (toolbar_->frame != previous->frame || toolbar_->animation != previous->animation)
    frame_ = clampFrame(toolbar_->frame);
  refresh();
  return true;
}

// --- what the bar reads ---

std::optional<DocumentPage> PresentationToolbarView::page() const {
  const auto editing = context_.bloc ? asEditing(context_.bloc->state()) : nullptr;
  if (!editing) return std::nullopt;
  return editing->page();
}

QString PresentationToolbarView::pageName() const {
  const auto editing = context_.bloc ? asEditing(context_.bloc->state()) : nullptr;
  return editing ? editing->pageName() : QString();
}

std::optional<AnimationTrack> PresentationToolbarView::track() const {
  const auto current = page();
  if (!current || !name_) return std::nullopt;
  return current->getAnimation(*name_);
}

AnimationKey PresentationToolbarView::cameraKey(bool breakpoint) const {
  const CameraTransform camera = toolbar_->camera ? toolbar_->camera() : CameraTransform();
  return AnimationKey({.cameraPosition = camera.position,
                       .cameraZoom = camera.size,
                       .cameraRotation = camera.rotation,
                       .breakpoint = breakpoint});
}

QString PresentationToolbarView::uniqueTrackName() const {
  const QString base = AppLocalizations::of(this).presentation();
  const auto current = page();
  auto taken = [&](const QString& name) { return current && current->getAnimation(name).has_value(); };
  QString name = base;
  for (int n = 2; taken(name); ++n) name = QStringLiteral("%1 %2").arg(base).arg(n);
  return name;
}

std::int64_t PresentationToolbarView::clampFrame(std::int64_t frame) const {
  const auto current = track();
  return std::clamp<std::int64_t>(frame, 0, current ? std::max<std::int64_t>(current->duration(), 0) : 0);
}

double PresentationToolbarView::transitionDuration(const AnimationTrack& current) const {
  const std::vector<std::int64_t> slides = presentationSlideFrames(current);
  const auto next = std::upper_bound(slides.begin(), slides.end(), frame_);
  if (next == slides.end()) return defaultTransition_;
  return double(*next - frame_) / double(std::max<std::int64_t>(current.fps(), 1));
}

// --- edits ---

void PresentationToolbarView::update(const AnimationTrack& before, const AnimationTrack& after) {
  if (!context_.bloc || after == before) return;
  context_.bloc->add(AnimationUpdated({.name = before.name(), .animation = after, .pageName = pageName()}));
}

void PresentationToolbarView::selectAnimation(std::optional<QString> name, std::optional<std::int64_t> frame) {
  name_ = std::move(name);
  frame_ = clampFrame(frame.value_or(frame_));
  refresh();
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
}

void PresentationToolbarView::setFrame(std::int64_t frame) {
  frame_ = clampFrame(frame);
  refresh();
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
}

void PresentationToolbarView::createQuickPresentation() {
  if (!context_.bloc || !page()) return;
  const AnimationTrack created(
      {.name = uniqueTrackName(), .keys = {{0, cameraKey(true)}}, .duration = 0, .fps = 24});
  context_.bloc->add(AnimationAdded({.animation = created, .pageName = pageName()}));
  name_ = created.name();
  frame_ = 0;
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(0);
}

void PresentationToolbarView::createSlidesFromAreas() {
  const auto current = page();
  if (!context_.bloc || !current || current->areas().empty()) return;
  const QSizeF view = window() ? QSizeF(window()->size()) : QSizeF(size());
  const std::int64_t fps = 24, gap = std::max<std::int64_t>(roundFrames(defaultTransition_ * double(fps)), 1);
  std::vector<AnimationKeys::Entry> keys;
  std::int64_t frame = 0;
  for (const Area& area : current->areas()) {
    const QRectF r = AreaHelper::rect(area);
    if (r.width() <= 0 || r.height() <= 0 || view.isEmpty()) continue;
    const double zoom = CameraTransform::clampZoom(std::min(view.width() / r.width(), view.height() / r.height()));
    keys.emplace_back(frame, AnimationKey({.cameraPosition = r.center() - QPointF(view.width(), view.height()) / 2 / zoom,
                                           .cameraZoom = zoom,
                                           .cameraRotation = 0.0,
                                           .breakpoint = true}));
    frame += gap;
  }
  if (keys.empty()) return;
  const std::int64_t last = keys.back().first;
  const AnimationTrack created(
      {.name = uniqueTrackName(), .keys = AnimationKeys(std::move(keys)), .duration = last, .fps = fps});
  context_.bloc->add(AnimationAdded({.animation = created, .pageName = pageName()}));
  name_ = created.name();
  frame_ = 0;
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(0);
}

void PresentationToolbarView::addSlide() {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  if (slides.empty()) {
    frame_ = 0;
    update(*current, current->withKeys(current->keys().inserted(0, cameraKey(true))));
    setFrame(0);
    return;
  }
  const bool onSlide = std::binary_search(slides.begin(), slides.end(), frame_);
  const std::int64_t anchor = onSlide ? frame_ : slides.back();
  const std::int64_t gap =
      std::max<std::int64_t>(roundFrames(transitionDuration(*current) * double(current->fps())), 1);
  const AnimationTrack next = insertPresentationSlide(*current, anchor, gap, cameraKey(true));
  update(*current, next);
  frame_ = anchor + gap;
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
  refresh();
}

void PresentationToolbarView::deleteSlide() {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  const auto at = std::find(slides.begin(), slides.end(), frame_);
  if (at == slides.end()) return;
  const std::int64_t target = at == slides.begin() ? 0 : *(at - 1);
  const AnimationTrack next = slides.size() == 1 ? current->withKeys(current->keys().removed(frame_))
                                                 : removePresentationSlide(*current, frame_);
  update(*current, next);
  frame_ = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(next.duration(), 0));
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
  refresh();
}

void PresentationToolbarView::jumpSlide(bool forwards) {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  if (slides.empty()) return;
  std::int64_t target;
  if (forwards) {
    const auto next = std::upper_bound(slides.begin(), slides.end(), frame_);
    target = next == slides.end() ? slides.back() : *next;
  } else {
    const auto before = std::lower_bound(slides.begin(), slides.end(), frame_);
    target = before == slides.begin() ? slides.front() : *(before - 1);
  }
  setFrame(target);
}

void PresentationToolbarView::toggleSlideMarker() {
  const auto current = track();
  if (!current) return;
  const AnimationKey* key = current->keys().find(frame_);
  const AnimationKey next = key ? key->withBreakpoint(!key->breakpoint()) : cameraKey(true);
  update(*current, current->withKeys(current->keys().inserted(frame_, next)));
  refresh();
}

void PresentationToolbarView::setKeyFromCamera(bool keepBreakpoint) {
  const auto current = track();
  if (!current) return;
  const AnimationKey* key = current->keys().find(frame_);
  const bool breakpoint = keepBreakpoint && key ? key->breakpoint() : false;
  update(*current, current->withKeys(current->keys().inserted(frame_, cameraKey(breakpoint))));
  refresh();
}

void PresentationToolbarView::deleteKeyframe() {
  const auto current = track();
  if (!current || !current->keys().find(frame_)) return;
  update(*current, current->withKeys(current->keys().removed(frame_)));
  refresh();
}

void PresentationToolbarView::setTransitionDuration(double seconds) {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  if (std::upper_bound(slides.begin(), slides.end(), frame_) == slides.end()) {
    // After the last slide it is what the next added slide waits.
    defaultTransition_ = seconds;
    return;
  }
  const std::int64_t frames = std::max<std::int64_t>(roundFrames(seconds * double(current->fps())), 1);
  update(*current, setPresentationTransitionDuration(*current, frames, frame_));
  refresh();
}

void PresentationToolbarView::setKey(std::int64_t frame, const AnimationKey& key) {
  const auto current = track();
  if (!current) return;
  update(*current, current->withKeys(current->keys().inserted(frame, key)));
  refresh();
}

void PresentationToolbarView::configureKeyframe() {
  const auto current = track();
  if (!current) return;
  const AnimationKey* key = current->keys().find(frame_);
  const CameraTransform camera = toolbar_->camera ? toolbar_->camera() : CameraTransform();
  detach(
      [](QPointer<PresentationToolbarView> self, AnimationKey key, CameraTransform camera,
         std::int64_t frame) -> QCoro::Task<> {
        auto asking = showKeyframeConfigurationDialog(self, std::move(key), camera);
        const std::optional<AnimationKey> chosen = co_await asking;
        // The track is read again: it may have changed while the dialog was open.
        if (self && chosen) self->setKey(frame, *chosen);
      }(this, key ? *key : AnimationKey(), camera, frame_),
      QStringLiteral("Configuring a keyframe"));
}

void PresentationToolbarView::editTransitionDuration() {
  const auto current = track();
  if (!current) return;
  detach(
      [](QPointer<PresentationToolbarView> self, double seconds) -> QCoro::Task<> {
        auto asking = showTransitionDurationDialog(self, seconds);
        const std::optional<double> chosen = co_await asking;
        if (self && chosen) self->setTransitionDuration(*chosen);
      }(this, transitionDuration(*current)),
      QStringLiteral("Editing a transition"));
}

void PresentationToolbarView::askToStart() {
  if (!track()) return;
  const bool wasFullScreen = toolbar_->isFullScreen && toolbar_->isFullScreen();
  detach(
      [](QPointer<PresentationToolbarView> self, bool wasFullScreen) -> QCoro::Task<> {
        auto asking = showPresentationControlsDialog(self, wasFullScreen);
        const std::optional<bool> fullScreen = co_await asking;
        if (self && fullScreen) self->startPresentation(*fullScreen);
      }(this, wasFullScreen),
      QStringLiteral("Starting a presentation"));
}

void PresentationToolbarView::pressPlay() {
  const auto current = track();
  if (!current || !toolbar_->onRunningStateChanged) return;
  if (toolbar_->runningState == PresentationRunningState::running) {
    toolbar_->onRunningStateChanged(PresentationRunningState::paused);
    return;
  }
  if (frame_ >= current->duration()) setFrame(0);
  toolbar_->onRunningStateChanged(PresentationRunningState::running);
}

void PresentationToolbarView::startPresentation(bool fullScreen) {
  const auto current = track();
  if (!current || !context_.bloc) return;
  // The window's state before the show, which leaving it restores.
  const bool wasFullScreen = toolbar_->isFullScreen && toolbar_->isFullScreen();
  if (fullScreen != wasFullScreen && toolbar_->setFullScreen) toolbar_->setFullScreen(fullScreen);
  context_.bloc->add(PresentationModeEntered({.track = *current, .fullScreen = wasFullScreen}));
}

// --- showing ---

void PresentationToolbarView::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const auto current = page();
  const auto selected = track();
  if (selected) frame_ = std::clamp<std::int64_t>(frame_, 0, std::max<std::int64_t>(selected->duration(), 0));

  {
    const QSignalBlocker blocker(tracks_);
    tracks_->clear();
    tracks_->addItem(texts.none(), QVariant());
    if (current)
      for (const AnimationTrack& t : current->animations()) tracks_->addItem(t.name(), t.name());
    const int index = selected ? tracks_->findData(selected->name()) : 0;
    tracks_->setCurrentIndex(std::max(index, 0));
  }

  const std::vector<std::int64_t> slides = selected ? presentationSlideFrames(*selected) : std::vector<std::int64_t>();
  const bool hasSlides = !slides.empty();
  const auto slideAt = std::find(slides.begin(), slides.end(), frame_);
  const bool onSlide = slideAt != slides.end();
  const AnimationKey* key = selected ? selected->keys().find(frame_) : nullptr;

  previous_->setEnabled(hasSlides);
  next_->setEnabled(hasSlides);
  play_->setEnabled(selected.has_value());
  const bool running = toolbar_->runningState == PresentationRunningState::running;
  play_->setText(running ? QStringLiteral("❚❚") : QStringLiteral("▶"));
  play_->setToolTip(running ? texts.pause() : texts.preview());
  create_->setText(selected ? texts.addSlide() : texts.createPresentation());
  create_->setEnabled(current.has_value());
  fromAreasAction_->setEnabled(current && !current->areas().empty());

  for (QWidget* w : std::initializer_list<QWidget*>{keyMenu_, transition_, deleteSlide_, timeline_, start_})
    w->setVisible(selected.has_value());
  if (selected) {
    keyMenu_->setText(onSlide ? texts.slideAtFrame(qint64(slideAt - slides.begin()) + 1, frame_)
                      : key   ? texts.keyframeAtFrame(frame_)
                              : texts.frameValue(frame_));
    QMenu* menu = keyMenu_->menu();
    menu->clear();
    if (key)
      menu->addAction(texts.updateKeyframe(), this, [this] { setKeyFromCamera(true); });
    else
      menu->addAction(texts.addKeyframe(), this, [this] { setKeyFromCamera(false); });
    menu->addAction(onSlide ? texts.removeSlideMarker() : texts.markAsSlide(), this, [this] { toggleSlideMarker(); });
    menu->addAction(texts.configureKeyframe(), this, [this] { configureKeyframe(); })
        ->setObjectName(QStringLiteral("presentationConfigureKeyframe"));
    menu->addSeparator();
    QAction* remove = menu->addAction(texts.deleteKeyframe(), this, [this] { deleteKeyframe(); });
    remove->setEnabled(key != nullptr);

    transition_->setVisible(onSlide);
    transition_->setText(texts.transitionDurationValue(QString::number(transitionDuration(*selected), 'f', 1)));
    deleteSlide_->setVisible(onSlide);

    std::vector<std::int64_t> keyFrames;
    for (const auto& [at, k] : selected->keys()) keyFrames.push_back(at);
    timeline_->setTrack(std::move(keyFrames), slides, frame_, selected->duration());
  }
  refreshing_ = false;
}

}  // namespace quillet
