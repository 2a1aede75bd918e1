/*
 * Drives the toolbar that edits and plays animation tracks on the current document page, where
 * slides are keys carrying a breakpoint. The view holds only a selected track name and a frame;
 * the track itself is looked up in the bloc's state on each use, so name_ and frame_ must be kept
 * in step with it. An edit reads the track, builds a changed copy and posts it to the bloc as an
 * event, and refresh() then redraws the widgets from the state. Selection, frame and play changes
 * are reported to the host through the optional callbacks in toolbar_. Actions that need a dialog
 * run as detached coroutines that look at the view again once the dialog has answered.
 */
#include <application/views/chrome/presentation_toolbar_view.h>

#include <application/bloc/document_bloc.h>
#include <application/dialogs/ask_name.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/export/batch_export_dialog.h>
#include <application/dialogs/presentation/keyframe_dialog.h>
#include <application/dialogs/presentation/transition_dialog.h>
#include <application/dialogs/presentation_dialog.h>
#include <application/handlers/presentation_fit.h>
#include <application/helpers/area_helper.h>
#include <application/helpers/presentation_slides.h>
#include <application/i18n/app_localizations.h>
#include <application/views/chrome/presentation_timeline_view.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QComboBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Rounds to the nearest whole frame, halves away from zero: 0.1 seconds at 24 fps is 2.4 and gives
// 2. Callers that need a gap between slides raise the result to at least 1 themselves.
std::int64_t roundFrames(double value) { return std::int64_t(std::llround(value)); }

// The tooltip doubles as the accessible name because the visible text is often only a symbol,
// which a screen reader could not announce usefully.
QToolButton* toolButton(const QString& text, const QString& tooltip, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setObjectName(name);
  button->setAutoRaise(true);
  return button;
}

// A whole number typed into a field, or none.
std::optional<std::int64_t> wholeNumber(const QString& text) {
  // toLongLong accepts the text only as a whole, so "24" and " 24 " pass while "24.5", "24 fps",
  // an empty field and a number too large for 64 bits all give none. Negative numbers pass; the
  // submit methods decide on the range.
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QCoro::Task<std::optional<QString>> askTrackName(QWidget* parent, NameValidatorFactory validator, QString value,
                                                 QString button) {
  return askCheckedName(parent, std::move(validator), std::move(value), std::move(button),
                        QStringLiteral("trackNameDialog"));
}

QLineEdit* numberField(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setAlignment(Qt::AlignCenter);
  field->setFixedWidth(80);
  return field;
}

}  // namespace

// True when storing the camera in this key would change nothing worth saving. A missing key, or
// one lacking position, zoom or rotation, never matches. The values are compared with a tolerance
// because they are floating point: a zoom of 1.00005 still matches 1, a zoom of 1.001 does not.
// The key menu uses the answer to disable its update entry.
bool cameraMatchesKey(const CameraTransform& camera, const AnimationKey* key) {
  if (!key || !key->cameraPosition() || !key->cameraZoom() || !key->cameraRotation()) return false;
  constexpr double limit = 0.0001;
  return std::abs(key->cameraPosition()->x() - camera.position.x()) < limit &&
         std::abs(key->cameraPosition()->y() - camera.position.y()) < limit &&
         std::abs(*key->cameraZoom() - camera.size) < limit && std::abs(*key->cameraRotation() - camera.rotation) < limit;
}

// Builds the row from left to right, then subscribes to the document and refreshes. The order of
// the add calls is the order on screen.
PresentationToolbarView::PresentationToolbarView(std::shared_ptr<const PresentationToolbar> toolbar,
                                                 OptionBarContext context, QWidget* parent)
    : OptionBarWidget(parent), toolbar_(std::move(toolbar)), context_(context) {
  setObjectName(QStringLiteral("presentationToolbar"));
  name_ = toolbar_->animation;
  // Taken as given, without clamping; the refresh() that ends the constructor brings it into the
  // selected track's range.
  frame_ = toolbar_->frame;

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the row grow with the bar, so the stretched timeline takes the spare width; when the bar
  // is too narrow, the row scrolls sideways instead.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* row = new QWidget(scroll);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(8);
  scroll->setWidget(row);

  addTrackChooser(row, layout);
  addSlideButtons(row, layout);
  addTrackMenu(row, layout);
  keyMenu_ = new QToolButton(row);
  keyMenu_->setObjectName(QStringLiteral("presentationKeyMenu"));
  keyMenu_->setPopupMode(QToolButton::InstantPopup);
  keyMenu_->setMenu(new QMenu(keyMenu_));
  // Built as it opens: whether the camera matches the key changes with every move.
  connect(keyMenu_->menu(), &QMenu::aboutToShow, this, [this] { fillKeyMenu(); });
  layout->addWidget(keyMenu_);
  addSettingsMenu(row, layout);
  timeline_ = new PresentationTimelineView(row);
  timeline_->setOnFrameChanged([this](std::int64_t frame) { setFrame(frame); });
  layout->addWidget(timeline_, 1);
  addStartMenu(row, layout);

  // Subscribing and refreshing come last because refresh() writes to the widgets without null
  // checks, so all those it touches must exist by now. Without a bloc the bar still shows, with no
  // page and no track.
  if (context_.bloc) documentSubscription_ = context_.bloc->subscribe([this](const DocumentStatePtr&) { refresh(); });
  refresh();
}

void PresentationToolbarView::addTrackChooser(QWidget* row, QHBoxLayout* layout) {
  tracks_ = new QComboBox(row);
  tracks_->setObjectName(QStringLiteral("presentationTracks"));
  tracks_->setFixedWidth(150);
  tracks_->setToolTip(AppLocalizations::of(this).animation());
  // activated is emitted only when the user picks an entry, not when refresh() refills the box and
  // sets its index, so showing a selection does not select it again.
  connect(tracks_, &QComboBox::activated, this, [this](int index) {
    const QVariant data = tracks_->itemData(index);
    // The "none" entry carries a null QVariant, which becomes an empty selection; other entries
    // carry their track's name. A newly picked track starts at frame 0.
    selectAnimation(data.isNull() ? std::nullopt : std::optional(data.toString()), 0);
  });
  layout->addWidget(tracks_);
}

// Previous slide, play and next slide, then the button that adds a slide
// (or makes a quick presentation when there is no track).
void PresentationToolbarView::addSlideButtons(QWidget* row, QHBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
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
  // The choice is made at the click, by the same test that refresh() uses for the label: with a
  // track the button adds a slide, without one it creates a presentation.
  connect(create_, &QPushButton::clicked, this, [this] {
    if (track())
      addSlide();
    else
      createQuickPresentation();
  });
  layout->addWidget(create_);
}

// The track actions, in a menu to keep the bar narrow.
void PresentationToolbarView::addTrackMenu(QWidget* row, QHBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  trackMenu_ = toolButton(QStringLiteral("⋯"), texts.animation(), QStringLiteral("presentationTrackMenu"), row);
  trackMenu_->setPopupMode(QToolButton::InstantPopup);
  auto* trackMenu = new QMenu(trackMenu_);
  // Adds one entry with an object name; the view is the context object, so the entry's handler is
  // disconnected if the view goes away.
  auto trackAction = [&](const QString& text, const char* name, auto run) {
    QAction* action = trackMenu->addAction(text, this, run);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  trackAction(VireoLocalizations::of(this).create(), "presentationCreateTrack", [this] { createTrack(); });
  // Kept together because these entries need a selected track and refresh() enables or disables
  // them as a group. Creating a track is left out, since it must work when there is none.
  trackActions_ = {trackAction(texts.duplicate(), "presentationDuplicateTrack", [this] { duplicateTrack(); }),
                   trackAction(texts.rename(), "presentationRenameTrack", [this] { renameTrack(); }),
                   trackAction(texts.delete_(), "presentationDeleteTrack", [this] { deleteTrack(); })};
  trackMenu->addSeparator();
  // Enabled separately by refresh(), because it depends on the page having areas and not on a
  // selected track.
  fromAreasAction_ = trackAction(QStringLiteral("%1 ← %2").arg(texts.presentation(), texts.areas()),
                                 "presentationFromAreas", [this] { createSlidesFromAreas(); });
  trackMenu_->setMenu(trackMenu);
  layout->addWidget(trackMenu_);
}

// The track's frames per second, the current frame and the duration, each
// taken on Enter.
void PresentationToolbarView::addSettingsMenu(QWidget* row, QHBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  settingsMenu_ = toolButton(QStringLiteral("⚙"), texts.settings(), QStringLiteral("presentationSettings"), row);
  settingsMenu_->setPopupMode(QToolButton::InstantPopup);
  auto* settingsMenu = new QMenu(settingsMenu_);
  auto* fields = new QWidget(settingsMenu);
  fields->setMaximumWidth(300);
  auto* form = new QHBoxLayout(fields);
  form->setContentsMargins(8, 8, 8, 8);
  form->setSpacing(8);
  fpsField_ = numberField("presentationFps", fields);
  frameField_ = numberField("presentationFrame", fields);
  durationField_ = numberField("presentationDuration", fields);
  const std::pair<QLineEdit*, QString> labelled[] = {
      {fpsField_, texts.fps()}, {frameField_, texts.frame()}, {durationField_, texts.duration()}};
  for (const auto& entry : labelled) {
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(entry.second, fields);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    column->addWidget(entry.first);
    form->addLayout(column);
    entry.first->setPlaceholderText(entry.second);
  }
  // The text is read when Enter is pressed, not when the handler is connected. Each submit method
  // validates it and puts a valid value back into the field if it refuses.
  connect(fpsField_, &QLineEdit::returnPressed, this, [this] { submitFps(fpsField_->text()); });
  connect(frameField_, &QLineEdit::returnPressed, this, [this] { submitFrame(frameField_->text()); });
  connect(durationField_, &QLineEdit::returnPressed, this, [this] { submitDuration(durationField_->text()); });
  // A plain menu entry can hold only text and an icon; the widget action is what puts the three
  // fields inside the menu.
  auto* fieldsAction = new QWidgetAction(settingsMenu);
  fieldsAction->setDefaultWidget(fields);
  settingsMenu->addAction(fieldsAction);
  settingsMenu_->setMenu(settingsMenu);
  layout->addWidget(settingsMenu_);
}

// Starts the presentation, or exports its slides as a PDF.
void PresentationToolbarView::addStartMenu(QWidget* row, QHBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  start_ = toolButton(QStringLiteral("▶ %1").arg(texts.presentation()), texts.presentation(),
                      QStringLiteral("presentationStart"), row);
  start_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  start_->setPopupMode(QToolButton::InstantPopup);
  auto* startMenu = new QMenu(start_);
  startMenu->addAction(texts.presentation(), this, [this] { askToStart(); })
      ->setObjectName(QStringLiteral("presentationStartShow"));
  startMenu->addSeparator();
  startMenu->addAction(texts.pdf(), this, [this] { exportSlides(); })
      ->setObjectName(QStringLiteral("presentationExportPdf"));
  start_->setMenu(startMenu);
  layout->addWidget(start_);
}

PresentationToolbarView::~PresentationToolbarView() = default;

// The width follows the layout, while the height comes from the toolbar description, so the bar
// keeps the height its host expects.
QSize PresentationToolbarView::sizeHint() const { return {QWidget::sizeHint().width(), toolbar_->preferredHeight()}; }

// Accepts a new description of the bar while keeping the widgets. Any other kind of toolbar, or a
// null one, returns false and leaves the view as it was.
bool PresentationToolbarView::takeToolbar(const HandlerToolbarPtr& toolbar) {
  auto bar = std::dynamic_pointer_cast<const PresentationToolbar>(toolbar);
  if (!bar) return false;
  const auto previous = toolbar_;
  toolbar_ = std::move(bar);
  // The host's values are adopted only when they differ from those in the previous description, so
  // a local choice survives an unrelated update. If the user moved to frame 40 and both
  // descriptions say 0, the view stays at 40. The name must be set before the frame, because
  // clampFrame() finds the track through name_.
  if (toolbar_->animation != previous->animation) name_ = toolbar_->animation;
  if (toolbar_->frame != previous->frame || toolbar_->animation != previous->animation)
    frame_ = clampFrame(toolbar_->frame);
  refresh();
  return true;
}

// --- what the bar reads ---

std::optional<DocumentPage> PresentationToolbarView::page() const {
  // asEditing gives null when the document is not in an editing state; that and a missing bloc
  // both read as "no page", which turns the methods relying on page() or track() into no-ops.
  const auto editing = context_.bloc ? asEditing(context_.bloc->state()) : nullptr;
  if (!editing) return std::nullopt;
  return editing->page();
}

QString PresentationToolbarView::pageName() const {
  const auto editing = context_.bloc ? asEditing(context_.bloc->state()) : nullptr;
  return editing ? editing->pageName() : QString();
}

// Looks the track up by name in the current state each time. It gives none when nothing is
// selected and also when the page has no track of that name, so callers must test the result and
// not name_.
std::optional<AnimationTrack> PresentationToolbarView::track() const {
  const auto current = page();
  if (!current || !name_) return std::nullopt;
  return current->getAnimation(*name_);
}

// Captures the host's live camera as a key; without a camera callback a default transform is used.
// The argument decides whether the key counts as a slide.
AnimationKey PresentationToolbarView::cameraKey(bool breakpoint) const {
  const CameraTransform camera = toolbar_->camera ? toolbar_->camera() : CameraTransform();
  // The view size is stored only if both sides are positive. An empty size is left out rather than
  // recorded as zero.
  const QSizeF view = toolbar_->viewportSize ? toolbar_->viewportSize() : QSizeF();
  return AnimationKey({.cameraPosition = camera.position,
                       .cameraZoom = camera.size,
                       .cameraRotation = camera.rotation,
                       .breakpoint = breakpoint,
                       .viewWidth = view.isEmpty() ? std::nullopt : std::optional(view.width()),
                       .viewHeight = view.isEmpty() ? std::nullopt : std::optional(view.height())});
}

// Tries the plain localized word first, then numbers it from 2. If the page already has
// "Presentation" and "Presentation 2", the result is "Presentation 3".
QString PresentationToolbarView::uniqueTrackName() const {
  const QString base = AppLocalizations::of(this).presentation();
  const auto current = page();
  auto taken = [&](const QString& name) { return current && current->getAnimation(name).has_value(); };
  QString name = base;
  for (int n = 2; taken(name); ++n) name = QStringLiteral("%1 %2").arg(base).arg(n);
  return name;
}

// The valid range is 0 to the duration, both ends included. Without a track the answer is 0, and a
// negative duration counts as 0 so that the bounds given to std::clamp are never reversed.
std::int64_t PresentationToolbarView::clampFrame(std::int64_t frame) const {
  const auto current = track();
  return std::clamp<std::int64_t>(frame, 0, current ? std::max<std::int64_t>(current->duration(), 0) : 0);
}

// Seconds from the current frame to the next slide strictly after it. At frame 24 with the next
// slide at 72 and 24 fps this is 48 / 24 = 2.0. Past the last slide there is nothing to measure,
// so the remembered default is used. The rate is raised to at least 1 to avoid dividing by zero.
double PresentationToolbarView::transitionDuration(const AnimationTrack& current) const {
  const std::vector<std::int64_t> slides = presentationSlideFrames(current);
  const auto next = std::upper_bound(slides.begin(), slides.end(), frame_);
  if (next == slides.end()) return defaultTransition_;
  return double(*next - frame_) / double(std::max<std::int64_t>(current.fps(), 1));
}

// --- edits ---

void PresentationToolbarView::update(const AnimationTrack& before, const AnimationTrack& after) {
  // An edit that changes nothing posts no event. The event names the track as it was before the
  // edit, which is what lets a rename find the track it replaces.
  if (!context_.bloc || after == before) return;
  context_.bloc->add(AnimationUpdated({.name = before.name(), .animation = after, .pageName = pageName()}));
}

// An absent frame keeps the current one, clamped to the new track. The name is stored first
// because clamping depends on it, and the host is told the clamped frame, not the requested one.
void PresentationToolbarView::selectAnimation(std::optional<QString> name, std::optional<std::int64_t> frame) {
  name_ = std::move(name);
  frame_ = clampFrame(frame.value_or(frame_));
  refresh();
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
}

// The common way to move the playhead, used by the timeline, the frame field and the slide
// buttons. Out of range values are clamped here, so callers need not check.
void PresentationToolbarView::setFrame(std::int64_t frame) {
  frame_ = clampFrame(frame);
  refresh();
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
}

// Makes a track with a single slide at frame 0 showing the present camera. Its duration is 0, so
// that frame is the only one until a slide is added or the duration is raised.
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
  const QSizeF shown = toolbar_->viewportSize ? toolbar_->viewportSize() : QSizeF();
  // The areas are fitted to the canvas size when the host reports one, and otherwise to the
  // window's size.
  const QSizeF view = shown.isEmpty() ? (window() ? QSizeF(window()->size()) : QSizeF(size())) : shown;
  // The spacing between slides, at least one frame so that no two areas land on the same key. A
  // default transition of 2 seconds at 24 fps gives 48, which puts three usable areas at frames 0,
  // 48 and 96.
  const std::int64_t fps = 24, gap = std::max<std::int64_t>(roundFrames(defaultTransition_ * double(fps)), 1);
  std::vector<AnimationKeys::Entry> keys;
  std::int64_t frame = 0;
  for (const Area& area : current->areas()) {
    const QRectF r = AreaHelper::rect(area);
    // An area without a positive width and height cannot be framed. It is skipped before the frame
    // advances, so it leaves no hole in the sequence.
    if (r.width() <= 0 || r.height() <= 0 || view.isEmpty()) continue;
    // Each slide frames its area exactly; the player fits it to its view.
    const AnimationKey framed({.cameraPosition = r.topLeft(),
                               .cameraZoom = 1.0,
                               .cameraRotation = 0.0,
                               .breakpoint = true,
                               .viewWidth = r.width(),
                               .viewHeight = r.height()});
    keys.emplace_back(frame, fitPresentationKey(framed, view));
    frame += gap;
  }
  if (keys.empty()) return;
  // Read before the keys are moved into the track below, after which the vector may no longer be
  // used. The track ends exactly on its last slide.
  const std::int64_t last = keys.back().first;
  const AnimationTrack created(
      {.name = uniqueTrackName(), .keys = AnimationKeys(std::move(keys)), .duration = last, .fps = fps});
  context_.bloc->add(AnimationAdded({.animation = created, .pageName = pageName()}));
  name_ = created.name();
  frame_ = 0;
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(0);
}

// Adds a slide showing the present camera and moves the playhead to it. A track without slides
// gets its first one at frame 0; otherwise the new slide is placed a gap after an anchor slide.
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
  // The anchor is the slide under the playhead, or the last slide if the playhead is between
  // slides. With slides at 0 and 48, the playhead on 48 and a default of 2 seconds at 24 fps, the
  // gap is 48 and the new slide is at 96.
  const std::int64_t anchor = onSlide ? frame_ : slides.back();
  const std::int64_t gap =
      std::max<std::int64_t>(roundFrames(transitionDuration(*current) * double(current->fps())), 1);
  const AnimationTrack next = insertPresentationSlide(*current, anchor, gap, cameraKey(true));
  update(*current, next);
  frame_ = anchor + gap;
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
  refresh();
}

// Only checks that there is a slide to delete and asks. The removal happens in removeSlide(),
// which repeats the check because the track or the frame may differ by the time of the answer.
void PresentationToolbarView::deleteSlide() {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  if (!std::binary_search(slides.begin(), slides.end(), frame_)) return;
  askToRemove(AppLocalizations::of(this).deleteSlide(), &PresentationToolbarView::removeSlide,
              QStringLiteral("Deleting a slide"));
}

// Runs the given member function once the user confirms. The function is called without arguments,
// so it must read the track and frame afresh from the view.
void PresentationToolbarView::askToRemove(const QString& title, void (PresentationToolbarView::*then)(),
                                          const QString& what) {
  // The lambda takes parameters and captures nothing: a coroutine copies its parameters into its
  // own frame, whereas captures live in the lambda object, which is gone once this call returns.
  // The other dialog coroutines follow the same pattern.
  detach(
      [](QPointer<PresentationToolbarView> self, QString title,
         void (PresentationToolbarView::*then)()) -> QCoro::Task<> {
        auto asking = confirmRemove(self, title);
        const bool yes = co_await asking;
        // QPointer turns null when the view is destroyed while the dialog is open, so it has to be
        // tested after the co_await and not before.
        if (self && yes) (self.data()->*then)();
      }(this, title, then),
      what);
}

void PresentationToolbarView::removeSlide() {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  const auto at = std::find(slides.begin(), slides.end(), frame_);
  if (at == slides.end()) return;
  // The playhead falls back to the slide before the removed one: with slides at 0, 48 and 96,
  // removing 96 goes to 48. Removing the first slide goes to frame 0.
  const std::int64_t target = at == slides.begin() ? 0 : *(at - 1);
  // With a single slide there is no neighbouring slide or transition to take into account, so only
  // its key is removed.
  const AnimationTrack next = slides.size() == 1 ? current->withKeys(current->keys().removed(frame_))
                                                 : removePresentationSlide(*current, frame_);
  update(*current, next);
  // Clamped against the edited copy, whose duration may be shorter than that of the track read
  // above.
  frame_ = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(next.duration(), 0));
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
  refresh();
}

// Moves to the nearest slide strictly before or after the playhead and stops at the ends instead
// of wrapping. With slides at 0, 48 and 96, frame 60 goes forwards to 96 and back to 48, while
// forwards from 96 stays there. The searches need the slide frames in ascending order.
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
  // An existing key keeps its camera values and only has its breakpoint flipped, so unmarking a
  // slide leaves an ordinary keyframe. Where there is no key, one is made from the camera and
  // marked as a slide.
  const AnimationKey next = key ? key->withBreakpoint(!key->breakpoint()) : cameraKey(true);
  update(*current, current->withKeys(current->keys().inserted(frame_, next)));
  refresh();
}

void PresentationToolbarView::setKeyFromCamera(bool keepBreakpoint) {
  const auto current = track();
  if (!current) return;
  const AnimationKey* key = current->keys().find(frame_);
  // Updating a slide's key must not demote it to a plain keyframe, so its breakpoint is carried
  // over. With no key here, or when the caller asks for a plain key, the breakpoint is false.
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

// Before the last slide this changes the distance to the next slide in the track. From the last
// slide onwards no track is edited and the value is kept in the view, where addSlide() and
// createSlidesFromAreas() pick it up.
void PresentationToolbarView::setTransitionDuration(double seconds) {
  const auto current = track();
  if (!current) return;
  const std::vector<std::int64_t> slides = presentationSlideFrames(*current);
  if (std::upper_bound(slides.begin(), slides.end(), frame_) == slides.end()) {
    // After the last slide it is what the next added slide waits.
    defaultTransition_ = seconds;
    return;
  }
  // 1.5 seconds at 24 fps becomes 36 frames. Very short times are raised to one frame.
  const std::int64_t frames = std::max<std::int64_t>(roundFrames(seconds * double(current->fps())), 1);
  update(*current, setPresentationTransitionDuration(*current, frames, frame_));
  refresh();
}

// The frame is a parameter because the playhead may move while the keyframe dialog is open; the
// key belongs to the frame for which the dialog was opened.
void PresentationToolbarView::setKey(std::int64_t frame, const AnimationKey& key) {
  const auto current = track();
  if (!current) return;
  update(*current, current->withKeys(current->keys().inserted(frame, key)));
  refresh();
}

void PresentationToolbarView::configureKeyframe() {
  const auto current = track();
  if (!current) return;
  // This points into the local copy of the track, which is gone by the time the dialog answers.
  // The coroutine is therefore given a copy of the key, or an empty key if the frame has none.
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
        // A dismissed dialog gives no value and changes nothing. The value is applied relative to
        // the playhead as it stands now.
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
        // This tests whether there is an answer, not what it is: false is a valid choice that
        // starts the show in a window, and only an absent value cancels.
        if (self && fullScreen) self->startPresentation(*fullScreen);
      }(this, wasFullScreen),
      QStringLiteral("Starting a presentation"));
}

// Toggles between running and paused by asking the host. The view does not change the running
// state itself; the button follows toolbar_->runningState, so it changes when a new description
// arrives.
void PresentationToolbarView::pressPlay() {
  const auto current = track();
  if (!current || !toolbar_->onRunningStateChanged) return;
  if (toolbar_->runningState == PresentationRunningState::running) {
    toolbar_->onRunningStateChanged(PresentationRunningState::paused);
    return;
  }
  // Playing from the end would have nothing left to show, so the playhead is rewound first, before
  // the host is told to run.
  if (frame_ >= current->duration()) setFrame(0);
  toolbar_->onRunningStateChanged(PresentationRunningState::running);
}

void PresentationToolbarView::startPresentation(bool fullScreen) {
  const auto current = track();
  if (!current || !context_.bloc) return;
  // The window's state before the show, which leaving it restores.
  const bool wasFullScreen = toolbar_->isFullScreen && toolbar_->isFullScreen();
  // The switch must come after the state is read above, or the event would carry the state chosen
  // for the show instead of the one to return to.
  if (fullScreen != wasFullScreen && toolbar_->setFullScreen) toolbar_->setFullScreen(fullScreen);
  context_.bloc->add(PresentationModeEntered({.track = *current, .fullScreen = wasFullScreen}));
}

// --- tracks ---

QStringList PresentationToolbarView::trackNames() const {
  QStringList names;
  if (const auto current = page())
    for (const AnimationTrack& t : current->animations()) names << t.name();
  return names;
}

// The refresh goes first because it clamps frame_, so the host hears a frame that lies within the
// selected track.
void PresentationToolbarView::announceSelection() {
  refresh();
  if (toolbar_->onAnimationChanged) toolbar_->onAnimationChanged(name_);
  if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
}

// Shared by creating and duplicating. The page and the name are tested here again because the user
// may have taken a while over the dialog.
void PresentationToolbarView::addTrack(const AnimationTrack& created) {
  if (!context_.bloc || !page()) return;
  // The name was checked when asked; a track made meanwhile under it stays.
  if (trackNames().contains(created.name())) return;
  context_.bloc->add(AnimationAdded({.animation = created, .pageName = pageName()}));
  name_ = created.name();
  frame_ = 0;
  announceSelection();
}

void PresentationToolbarView::createTrack() {
  if (!page()) return;
  detach(
      [](QPointer<PresentationToolbarView> self, NameValidatorFactory validator, QString button) -> QCoro::Task<> {
        auto asking = askTrackName(self, std::move(validator), QString(), std::move(button));
        const std::optional<QString> name = co_await asking;
        // The new track has no keys and lasts 250 frames, a little over 10 seconds at 24 fps. Its
        // first slide comes from addSlide(), which handles a track without slides.
        if (self && name) self->addTrack(AnimationTrack({.name = *name, .keys = {}, .duration = 250, .fps = 24}));
      }(this, defaultFileNameValidator(nameValidatorMessages(this), trackNames()), VireoLocalizations::of(this).create()),
      QStringLiteral("Creating a track"));
}

void PresentationToolbarView::duplicateTrack() {
  if (!track()) return;
  detach(
      [](QPointer<PresentationToolbarView> self, NameValidatorFactory validator, QString button) -> QCoro::Task<> {
        auto asking = askTrackName(self, std::move(validator), QString(), std::move(button));
        const std::optional<QString> name = co_await asking;
        if (!self || !name) co_return;
        // The copy is of the track as it is now.
        if (const auto current = self->track()) self->addTrack(current->withName(*name));
      }(this, defaultFileNameValidator(nameValidatorMessages(this), trackNames()), AppLocalizations::of(this).duplicate()),
      QStringLiteral("Duplicating a track"));
}

void PresentationToolbarView::renameTrack() {
  const auto current = track();
  if (!current) return;
  detach(
      [](QPointer<PresentationToolbarView> self, NameValidatorFactory validator, QString value,
         QString button) -> QCoro::Task<> {
        auto asking = askTrackName(self, std::move(validator), std::move(value), std::move(button));
        const std::optional<QString> name = co_await asking;
        if (self && name) self->renameTrackTo(*name);
      }(this, defaultNameValidator(nameValidatorMessages(this), trackNames()), current->name(),
        AppLocalizations::of(this).rename()),
      QStringLiteral("Renaming a track"));
}

// A blank or unchanged name is ignored without a message.
void PresentationToolbarView::renameTrackTo(const QString& name) {
  const auto current = track();
  if (!current || name.trimmed().isEmpty() || name == current->name()) return;
  // Two tracks of one name could no longer be told apart.
  if (trackNames().contains(name)) return;
  // name_ has to follow the rename, because track() looks up by name and would find nothing under
  // the old one.
  update(*current, current->withName(name));
  name_ = name;
  announceSelection();
}

void PresentationToolbarView::deleteTrack() {
  if (!track()) return;
  askToRemove(AppLocalizations::of(this).delete_(), &PresentationToolbarView::removeTrack,
              QStringLiteral("Deleting a track"));
}

void PresentationToolbarView::removeTrack() {
  const auto current = track();
  if (!current || !context_.bloc) return;
  // Copied because the name is needed after the event is posted, both to skip this track below and
  // to leave name_ free to be reset.
  const QString removed = current->name();
  context_.bloc->add(AnimationRemoved({.name = removed, .pageName = pageName()}));
  // The selection moves to the first other track on the page, or to none if this was the last.
  // Comparing with the removed name keeps that track from being chosen even if the list read here
  // still contains it.
  name_.reset();
  for (const QString& other : trackNames())
    if (other != removed) {
      name_ = other;
      break;
    }
  frame_ = 0;
  announceSelection();
}

// --- the settings fields ---

bool PresentationToolbarView::submitFps(const QString& text) {
  const auto current = track();
  if (!current) return false;
  const std::optional<std::int64_t> fps = wholeNumber(text);
  if (!fps || *fps <= 0) {
    // Written directly because refresh() leaves a focused field alone, and the field normally has
    // focus when Enter is pressed in it. Zero and negative rates are refused along with text that
    // is not a number.
    fpsField_->setText(QString::number(current->fps()));
    return false;
  }
  update(*current, current->withFps(*fps));
  refresh();
  return true;
}

bool PresentationToolbarView::submitFrame(const QString& text) {
  // Unlike the other two fields, a number out of range is accepted and clamped: 999 on a track of
  // 250 frames moves to 250.
  const std::optional<std::int64_t> frame = wholeNumber(text);
  if (!frame) {
    frameField_->setText(QString::number(frame_));
    return false;
  }
  setFrame(*frame);
  // Shows the clamped frame in place of what was typed, which refresh() does not do while the
  // field has focus.
  frameField_->setText(QString::number(frame_));
  return true;
}

bool PresentationToolbarView::submitDuration(const QString& text) {
  const auto current = track();
  if (!current) return false;
  // The duration may not cut off a key: with the last key at frame 96, 96 is accepted and 95 is
  // refused, and the field returns to the present duration.
  std::int64_t lastKey = 0;
  for (const auto& [at, key] : current->keys()) lastKey = std::max(lastKey, at);
  const std::optional<std::int64_t> duration = wholeNumber(text);
  if (!duration || *duration <= 0 || *duration < lastKey) {
    durationField_->setText(QString::number(current->duration()));
    return false;
  }
  update(*current, current->withDuration(*duration));
  // A playhead beyond the new end is pulled back to it and the host is told; otherwise the frame
  // has not changed and no callback is needed.
  if (*duration < frame_) {
    frame_ = *duration;
    if (toolbar_->onFrameChanged) toolbar_->onFrameChanged(frame_);
  }
  refresh();
  return true;
}

// --- the slides as a PDF ---

std::vector<AreaPreset> PresentationToolbarView::slideExportAreas() const {
  const auto current = track();
  if (!current) return {};
  // Frame 0 is always exported first, even if it is not a slide, and is skipped in the loop so
  // that it does not appear twice.
  std::vector<std::int64_t> frames{0};
  for (std::int64_t slide : presentationSlideFrames(*current))
    if (slide != 0) frames.push_back(slide);
  const CameraTransform camera = toolbar_->camera ? toolbar_->camera() : CameraTransform();
  // The exported areas are based on the window's size, not on the canvas size reported by the
  // host.
  const QSizeF view = window() ? QSizeF(window()->size()) : QSizeF(size());
  std::vector<AreaPreset> areas;
  for (std::int64_t frame : frames) {
    // Where the track has no zoom or position to interpolate, the live camera's value stands in.
    const double zoom = current->interpolateCameraZoom(frame).value_or(camera.size);
    const QPointF position = current->interpolateCameraPosition(frame).value_or(camera.position);
    // The zoom divides the size below, so a value of zero or less cannot describe an area and its
    // slide is left out.
    if (zoom <= 0) continue;
    // Turns a camera into the part of the page it shows: a 1600 by 900 window at zoom 2 covers 800
    // by 450 page units from the camera's position. Each area is named after its frame number, and
    // the zoom is also passed on as the quality.
    areas.push_back(AreaPreset({.page = QString(),
                                .name = QString::number(frame),
                                .quality = zoom,
                                .area = Area({.name = QString(),
                                              .width = view.width() / zoom,
                                              .height = view.height() / zoom,
                                              .position = position,
                                              .isInitial = false})}));
  }
  return areas;
}

void PresentationToolbarView::exportSlides() {
  if (!context_.bloc || !track()) return;
  QWidget* parent = window();
  detach(showExportDialog(parent, context_.bloc, ExportDialogStart{.areas = slideExportAreas(), .format = ExportFormat::pdf},
                          QSizeF(parent->size())),
         QStringLiteral("Exporting the slides"));
}

// --- showing ---

void PresentationToolbarView::fillKeyMenu() {
  QMenu* menu = keyMenu_->menu();
  // Clearing deletes the actions made the last time the menu opened, so they do not pile up.
  // Without a track the menu stays empty.
  menu->clear();
  const auto selected = track();
  if (!selected) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const std::vector<std::int64_t> slides = presentationSlideFrames(*selected);
  const bool onSlide = std::binary_search(slides.begin(), slides.end(), frame_);
  const AnimationKey* key = selected->keys().find(frame_);
  auto item = [&](const QString& text, const char* name, auto run) {
    QAction* action = menu->addAction(text, this, run);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  if (key) {
    // The camera is read as the menu opens, so the update entry is greyed out exactly when the key
    // already holds the present view, within the tolerance of cameraMatchesKey().
    const CameraTransform camera = toolbar_->camera ? toolbar_->camera() : CameraTransform();
    item(texts.updateKeyframe(), "presentationUpdateKeyframe", [this] { setKeyFromCamera(true); })
        ->setEnabled(!cameraMatchesKey(camera, key));
  } else {
    item(texts.addKeyframe(), "presentationAddKeyframe", [this] { setKeyFromCamera(false); });
  }
  item(texts.configureKeyframe(), "presentationConfigureKeyframe", [this] { configureKeyframe(); });
  item(onSlide ? texts.removeSlideMarker() : texts.markAsSlide(), "presentationSlideMarker",
       [this] { toggleSlideMarker(); });
  // The transition entry is offered only on a slide and shows the time to the next one with a
  // single decimal, such as 2.0.
  if (onSlide)
    item(texts.transitionDurationValue(QString::number(transitionDuration(*selected), 'f', 1)),
         "presentationTransition", [this] { editTransitionDuration(); });
  menu->addSeparator();
  // On a slide the last entry removes the whole slide after a confirmation. Elsewhere it removes
  // just the key, without asking, and is disabled if the frame has none.
  if (onSlide)
    item(texts.deleteSlide(), "presentationDeleteSlide", [this] { deleteSlide(); });
  else
    item(texts.deleteKeyframe(), "presentationDeleteKeyframe", [this] { deleteKeyframe(); })->setEnabled(key != nullptr);
}

// Redraws the whole bar from the document state, the selection and the toolbar description. It can
// be called at any time after construction and posts no edits, and although it may clamp frame_,
// it does not tell the host.
void PresentationToolbarView::refresh() {
  // A call that arrives while the widgets are being updated returns at once instead of recursing.
  // The flag is cleared only at the end, so an early return added in between would stop all later
  // refreshes.
  if (refreshing_) return;
  refreshing_ = true;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const auto current = page();
  const auto selected = track();
  // A document change can leave the track shorter than the playhead's position. Clamping here,
  // before anything is drawn, keeps the slide lookup, the labels and the timeline on one valid
  // frame.
  if (selected) frame_ = std::clamp<std::int64_t>(frame_, 0, std::max<std::int64_t>(selected->duration(), 0));

  {
    // Clearing and refilling the box changes its index several times; the blocker keeps those
    // signals in until the end of this scope.
    const QSignalBlocker blocker(tracks_);
    tracks_->clear();
    tracks_->addItem(texts.none(), QVariant());
    if (current)
      for (const AnimationTrack& t : current->animations()) tracks_->addItem(t.name(), t.name());
    // Entry 0 is "none". findData gives -1 for a name that is not listed, and the max below turns
    // that into entry 0 as well.
    const int index = selected ? tracks_->findData(selected->name()) : 0;
    tracks_->setCurrentIndex(std::max(index, 0));
  }

  const std::vector<std::int64_t> slides = selected ? presentationSlideFrames(*selected) : std::vector<std::int64_t>();
  const bool hasSlides = !slides.empty();
  const auto slideAt = std::find(slides.begin(), slides.end(), frame_);
  const bool onSlide = slideAt != slides.end();
  // Points into the local track copy, so it may be used only while that copy exists.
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

  for (QAction* action : trackActions_) action->setEnabled(selected.has_value());
  // Controls that mean nothing without a track are hidden, not just disabled, which leaves room
  // for the button that creates one.
  for (QWidget* w : std::initializer_list<QWidget*>{keyMenu_, settingsMenu_, timeline_, start_})
    w->setVisible(selected.has_value());
  // The fields show the track; one being typed into keeps its text.
  auto show = [](QLineEdit* field, const QString& text) {
    if (!field->hasFocus()) field->setText(text);
  };
  show(fpsField_, selected ? QString::number(selected->fps()) : QString());
  show(durationField_, selected ? QString::number(selected->duration()) : QString());
  show(frameField_, QString::number(frame_));
  if (selected) {
    // The most specific label wins: slide, then keyframe, then bare frame. Slides are counted from
    // 1, so with slides at 0, 48 and 96 the playhead at 48 reads as slide 2.
    keyMenu_->setText(onSlide ? texts.slideAtFrame(qint64(slideAt - slides.begin()) + 1, frame_)
                      : key   ? texts.keyframeAtFrame(frame_)
                              : texts.frameValue(frame_));
    // The timeline gets the frames of all keys and, separately, those of the slides, so it can
    // tell the two apart.
    std::vector<std::int64_t> keyFrames;
    for (const auto& [at, k] : selected->keys()) keyFrames.push_back(at);
    timeline_->setTrack(std::move(keyFrames), slides, frame_, selected->duration());
  }
  refreshing_ = false;
}

}  // namespace quillet
