/*
 * Edits text and Markdown labels directly on the canvas. context_ holds the tool, the selection
 * and, once there is one, the label; editingId_ is set while that label is also in the document,
 * and stored_ is what it looked like when opened or last committed. A tap goes to create, which
 * opens or begins a label; changes to the text replace context_ and end in edited(), which lays
 * out, redraws and reports the pending edit. submit turns the result into a created, changed or
 * removed event. Meanwhile the stored element is hidden and createForegrounds draws the edited
 * copy.
 */
#include <application/handlers/label_handler.h>

#include <application/bloc/ray_cast.h>
#include <application/handlers/area_placement.h>
#include <application/handlers/handler_mixins.h>
#include <application/helpers/word_breaks.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/elements/text_renderer.h>
#include <application/renderers/foregrounds/label_selection_cursor.h>
#include <async_state/async/detach.h>
#include <record_kit/core/unique_id.h>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// An empty range is no run, so the word functions do not widen a boundary that did not move.
bool isSpaceRun(const QString& text, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!text.at(i).isSpace()) return false;
  return to > from;
}

// The id is given here rather than on storing, because commitPendingEdit goes on editing under the
// id that the created element already has.
TextElement emptyTextElement(const LabelTool& tool, QPointF position, double rotation, double scale,
                             const QString& collection, const std::optional<ParagraphProperty>& property) {
  return TextElement({
      .rotation = rotation,
      .collection = collection,
      .id = createUniqueId(),
      .position = position,
      .scale = scale,
      .styleSheet = tool.styleSheet(),
      .area = TextArea({.areaProperty = AreaProperty({.alignment = VerticalAlignment::top}),
                        .paragraph = TextParagraph({.property = property.value_or(UndefinedParagraphProperty())})}),
      .foreground = tool.foreground(),
  });
}

// The offset in a shown label's editable text under a document point.
std::optional<int> labelOffsetAt(const RendererBase& renderer, QPointF point) {
  // Only the two label renderers can answer. For another kind the result is none, and create
  // leaves the selection as the new context has it.
  if (const auto* text = dynamic_cast<const GenericTextRenderer<TextElement>*>(&renderer))
    return text->textOffsetAt(point);
  if (const auto* markdown = dynamic_cast<const GenericTextRenderer<MarkdownElement>*>(&renderer))
    return markdown->textOffsetAt(point);
  return std::nullopt;
}

}  // namespace

bool LabelToolbar::sameAs(const HandlerToolbar& other) const {
  const auto* bar = dynamic_cast<const LabelToolbar*>(&other);
  return bar && bar->value == value;
}

LabelHandler::LabelHandler(LabelTool tool) : ToolHandler(std::move(tool)) {}
// The style sheet look-up shares this flag and may finish after the handler is gone; false tells
// it not to touch the handler any more.
LabelHandler::~LabelHandler() { *alive_ = false; }

bool LabelHandler::replaceTool(const Tool& tool) {
  if (!ToolHandler::replaceTool(tool)) return false;
  // The label being edited stays open under the changed record.
  if (context_) {
    // Read after the base class has taken the new record, so data() is already the changed tool.
    LabelTool next = data();
    // A record without a sheet would otherwise strip the open context of the one it got from the
    // default look-up.
    if (!next.styleSheet() && context_->tool().styleSheet()) next = next.withStyleSheet(context_->tool().styleSheet());
    context_ = context_->withTool(next);
  }
  return true;
}

// Hides the stored element while its edited copy is drawn as a foreground; without this the label
// would show twice.
QHash<QString, RendererState> LabelHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  if (editingId_) states.insert(*editingId_, RendererState::hidden);
  return states;
}

// Words ---------------------------------------------------------------------------------

int LabelHandler::previousWordBoundary(const QString& text, int offset) {
  // In "ab  cd", going back from 4 meets only spaces and ends at 2, behind "ab", even if the break
  // found lies between the two spaces. From 6, a break at 4 covers "cd" and is returned as it is.
  if (offset <= 0) return 0;
  offset = std::min(offset, int(text.size()));
  int boundary = WordBreaks::previous(text, offset);
  // Spaces go with the spaces before them, as one run.
  if (isSpaceRun(text, boundary, offset)) {
    while (boundary > 0 && text.at(boundary - 1).isSpace()) --boundary;
  }
  return boundary;
}

// The mirror of previousWordBoundary: in "ab  cd", going on from 2 ends at 4, before "cd". An
// offset at or past the end returns the length before any character is read, which also covers an
// empty text.
int LabelHandler::nextWordBoundary(const QString& text, int offset) {
  const int length = int(text.size());
  if (offset >= length) return length;
  offset = std::max(offset, 0);
  int boundary = WordBreaks::next(text, offset);
  if (isSpaceRun(text, offset, boundary)) {
    while (boundary < length && text.at(boundary).isSpace()) ++boundary;
  }
  return boundary;
}

// Contexts ------------------------------------------------------------------------------

LabelTool LabelHandler::toolWithStyleSheet(HandlerHost& host, LabelMode mode) {
  // Works on a copy, so a default sheet found here goes into the context and not into the user's
  // tool record.
  LabelTool tool = data().withMode(mode);
  if (tool.styleSheet()) return tool;
  // The optional has two layers: an empty outer one means not looked up yet, an empty inner one
  // means looked up and none found. The second case returns the tool without a sheet and does not
  // search again.
  if (defaultStyleSheet_) return *defaultStyleSheet_ ? tool.withStyleSheet(*defaultStyleSheet_) : tool;
  if (!lookingUpStyleSheet_) {
    lookingUpStyleSheet_ = true;
    // A look-up that ends at once only leaves its result here.
    startingLookUp_ = true;
    // The task may finish inside this call, while createContext is still building the next
    // context. startingLookUp_ then makes takeDefaultStyleSheet store the sheet without altering
    // the old context_, and the check below picks it up.
    detach(lookUpStyleSheet(alive_, this, &host), QStringLiteral("Finding the default text style sheet"));
    startingLookUp_ = false;
    if (defaultStyleSheet_ && *defaultStyleSheet_) return tool.withStyleSheet(*defaultStyleSheet_);
  }
  return tool;
}

// The handler and the host come in as plain pointers. The host is used only before the wait, and
// self only after alive has been checked; alive is held by value so that it outlasts the handler.
QCoro::Task<> LabelHandler::lookUpStyleSheet(std::shared_ptr<bool> alive, LabelHandler* self, HandlerHost* host) {
  std::optional<TextStyleSheetItem> sheet;
  try {
    auto finding = host->defaultStyleSheet();
    sheet = co_await finding;
  } catch (...) {
    // Without packs a label has no sheet, as before; nothing is lost.
    if (*alive) self->lookingUpStyleSheet_ = false;
    // Passed on to the detached task's owner. With the flag cleared, the next context without a
    // sheet starts a new look-up.
    throw;
  }
  if (!*alive) co_return;
  self->takeDefaultStyleSheet(std::move(sheet));
}

void LabelHandler::takeDefaultStyleSheet(std::optional<TextStyleSheetItem> sheet) {
  // Stored even when there is no sheet, which marks the look-up as done.
  defaultStyleSheet_ = sheet;
  lookingUpStyleSheet_ = false;
  // A sheet the context already has wins over the default. Without a context there is nothing to
  // restyle, and the next one gets the sheet through toolWithStyleSheet.
  if (startingLookUp_ || !sheet || !context_ || context_->tool().styleSheet()) return;
  // The label begun meanwhile takes it too; a stored one keeps its own look.
  context_ = context_->withTool(context_->tool().withStyleSheet(*sheet));
  if (auto element = context_->labelElement(); element && !editingId_ && !element->styleSheet())
    context_ = context_->withElement(
        std::visit([&](const auto& e) { return LabelElement(e.withStyleSheet(*sheet)); }, element->variant()));
  edited();
}

// Takes an element to open, a position to begin a new label at, or neither, which gives a context
// that only feeds the option bar. The caller assigns the result, so the old context_ can still be
// read in here.
LabelContext LabelHandler::createContext(HandlerHost& host, std::optional<LabelElement> element,
                                         std::optional<QPointF> position, double rotation, double zoom,
                                         const QString& collection, std::optional<double> scaleOverride) {
  // An existing label decides the mode by its own type, whatever mode the tool is in.
  const LabelMode mode = !element                                ? data().mode()
                         : std::holds_alternative<TextElement>(element->variant()) ? LabelMode::text
                                                                                   : LabelMode::markdown;
  const LabelTool tool = toolWithStyleSheet(host, mode);
  // An override wins. Otherwise a zoom-dependent tool divides by the zoom: scale 2 at zoom 4 gives
  // 0.5, so new labels look equally large at any zoom. A zoom of 0 falls back to the plain scale.
  const double scale =
      scaleOverride.value_or(tool.zoomDependent() && zoom != 0 ? tool.scale() / zoom : tool.scale());
  // Every context gets its own painter, so the layout of the previous label cannot answer for this
  // one.
  auto painter = std::make_shared<LabelTextPainter>();
  if (mode == LabelMode::markdown) {
    MarkdownContext next{.tool = tool, .textPainter = painter};
    if (element) {
      next.element = std::get<MarkdownElement>(element->variant());
    } else if (position) {
      // An id of its own from the start: a save may store it while it is
      // edited, and the editing goes on under that id.
      next.element = MarkdownElement({.rotation = rotation,
                                      .collection = collection,
                                      .id = createUniqueId(),
                                      .position = *position,
                                      .scale = scale,
                                      .styleSheet = tool.styleSheet(),
                                      .text = QString(),
                                      .foreground = tool.foreground()});
    }
    return LabelContext(std::move(next));
  }
  std::optional<ParagraphProperty> forced;
  // A paragraph property chosen in the bar before the tap lives in the old context. Taking it over
  // here lets the new label start with it.
  if (context_ && context_->asText()) forced = context_->asText()->forcedProperty;
  TextContext next{.tool = tool, .textPainter = painter, .forcedProperty = forced};
  if (element)
    next.element = std::get<TextElement>(element->variant());
  else if (position)
    next.element = emptyTextElement(tool, *position, rotation, scale, collection, forced);
  return LabelContext(std::move(next));
}

// Handles a tap in one of three ways: it moves the caret in the open label, opens a stored label
// under the pointer, or begins a new one. forceNew skips the first two.
void LabelHandler::create(const EventContext& context, QPointF position, bool forceNew) {
  HandlerHost& host = context.host();
  const CameraTransform camera = context.getCameraTransform();
  // Toggled tools that move the pointer act first, so a new label can start on the grid.
  const QPointF p = PointerManipulationHandler::calculatePointerPosition(host.toggleableHandlers(), position,
                                                                         context.viewportSize(), camera);
  const DocumentLoadSuccessPtr state = host.state();
  if (!state) return;
  QPointF g = camera.localToGlobal(p);
  // Outside an entered area nothing shows: a label starts at its edge.
  if (const std::optional<QRectF> area = host.placementArea()) g = clampIntoArea(g, *area);
  std::optional<QRectF> r;
  QPointF q = g;
  if (context_) {
    r = context_->getRect();
    // The rectangle is in the label's own coordinates, so the point has to be converted before the
    // two are compared.
    q = context_->toLocalPosition(g);
  }
  const bool inside = !forceNew && r && r->contains(q);
  host_ = &host;
  bool opened = false;
  if (inside && context_->hasElement()) {
    const int offset = context_->textPainter()->offsetForPosition(q - context_->textOrigin());
    context_ = context_->withSelection(TextSelection::collapsed(offset));
  } else {
    // Must run while context_ and editingId_ still describe the old label; both are replaced
    // further down.
    if (context_ && context_->hasElement()) submit(host);
    std::shared_ptr<RendererBase> candidate;
    if (!forceNew) {
      const PersistentLockState locks = host.viewLocks();
      RayCastOptions options;
      options.useCollection = locks.lockCollection();
      options.useLayer = locks.lockLayer();
      // Half a view unit in document units: at size 2 the radius is 0.25 and the square is 0.5
      // wide. The lower bound keeps a size of 0 from dividing by zero.
      const double radius = 0.5 / std::max(camera.size, 1e-9);
      const Polygon square{g + QPointF(-radius, -radius), g + QPointF(radius, -radius), g + QPointF(radius, radius),
                           g + QPointF(-radius, radius)};
      // The first label among the hits is taken and other kinds are passed over, so a label can be
      // opened where something else is hit before it.
      for (const auto& hit : rayCastPolygonNow(state, host.renderers(), square, options)) {
        const auto element = elementOf(*hit);
        if (element && LabelElement::isLabel(*element)) {
          candidate = hit;
          break;
        }
      }
    }
    stored_.reset();
    if (!candidate) {
      textAnchor_ = g;
      // The camera's rotation is in radians and the element's in degrees. Negating it makes a new
      // label stand upright in the view: a camera turned by pi/2 gives -90.
      context_ = createContext(host, std::nullopt, g, -camera.rotation * 180 / std::numbers::pi, camera.size,
                               state->currentCollection());
    } else {
      const auto element = LabelElement::of(*elementOf(*candidate));
      const auto id = std::visit([](const auto& label) { return label.id(); }, element->variant());
      // Changed and removed events name their label by id, so one without an id cannot be opened
      // for editing.
      if (!id) {
        // The submitted label is no longer this handler's to write.
        context_.reset();
        host.refresh(true);
        return;
      }
      editingId_ = *id;
      opened = true;
      const auto rect = candidate->rect();
      // The corner is transformed by the renderer, so a rotated label is anchored where its top
      // left shows. Without a rectangle the tapped point serves.
      textAnchor_ = rect ? candidate->transformPoint(rect->topLeft()) : g;
      context_ = createContext(host, element, std::nullopt);
      // The caret goes where the click was in the label as it showed.
      if (const auto offset = labelOffsetAt(*candidate, g))
        context_ = context_->withSelection(TextSelection::collapsed(std::clamp(*offset, 0, context_->length())));
    }
  }
  // A composing range counts offsets in the previous text and means nothing in this one.
  composing_ = {};
  // Has to come before stored_ is taken. It replaces context_ with an anchored copy, and a stored_
  // from before that could differ from it, which would make merely opening a label count as an
  // edit.
  layoutText();
  // As laid out when opened: an edit is what the user changes after this.
  if (opened) stored_ = context_->labelElement()->element();
  host.refreshToolbar();
  host.refresh(true);
}

// Text changes ---------------------------------------------------------------------------

void LabelHandler::updateText(const QString& text, bool whole, std::optional<TextSelection> selection) {
  // With whole set, text is the full new content from the input side, and the changed part has to
  // be found; otherwise text replaces the selection. A given selection overrides the computed
  // caret.
  if (!host_ || !host_->state() || !context_) return;
  const TextEditingValue value = currentTextEditingValue();
  const QString& old = value.text;
  const int s = value.selection.start(), e = value.selection.end();
  // During composition the input method rewrites its composing range, not just the text at the
  // caret, so that range counts as the replaced part.
  const bool composing = whole && s == e && composing_.isValid();
  int start = composing ? composing_.start : s;
  int n = composing ? composing_.end - composing_.start : e - s;
  const int delta = int(text.size()) - int(old.size());
  QString inserted = text;
  if (whole) {
    // a is the end of the inserted part in the new text. From "helo" with the caret at 3 to
    // "hello", a is 4 and "l" goes in at 3.
    const int a = start + n + delta;
    // The text shrank to before the start, as on a backspace. From "hello" with the caret at 5 to
    // "hell", a is 4, so start becomes 4, n becomes 1 and nothing is inserted.
    if (a < start) {
      n = start + n - a;
      start = a;
    }
    inserted = text.mid(start, std::max(a - start, 0));
  }
  const int caret = whole ? e + delta : start + int(inserted.size());
  const TextSelection next = selection.value_or(TextSelection::collapsed(caret));

  if (const TextContext* textContext = context_->asText()) {
    TextContext updated = *textContext;
    if (!updated.element) {
      updated.element = emptyTextElement(data(), QPointF(), 0, data().scale(), host_->state()->currentCollection(),
                                         updated.forcedProperty);
    }
    const TextParagraph& paragraph = updated.element->area().paragraph();
    // Working on the changed range alone leaves the spans outside it with their styles. An
    // insertion gets a span of its own, with the forced property, only when shouldNewSpan says so.
    TextParagraph changed;
    if (inserted.isEmpty())
      changed = paragraph.remove(start, n);
    else if (TextContextHelper::shouldNewSpan(*textContext))
      changed = paragraph.replace(
          TextSpan({.text = inserted, .property = textContext->forcedSpanProperty.value_or(UndefinedSpanProperty())}),
          start, n);
    else
      changed = paragraph.replaceText(inserted, start, n, false);
    updated.element = updated.element->withArea(updated.element->area().withParagraph(changed));
    updated.selection = next;
    context_ = LabelContext(std::move(updated));
  } else {
    MarkdownContext updated = *context_->asMarkdown();
    // Markdown is plain source without spans, so a whole text simply replaces it and a partial one
    // is spliced in between s and e.
    QString source = updated.element ? updated.element->text() : QString();
    if (whole)
      source = text;
    else
      source = source.left(s) + text + source.mid(std::min<qsizetype>(e, source.size()));
    if (updated.element) updated.element = updated.element->withText(source);
    updated.selection = next;
    context_ = LabelContext(std::move(updated));
  }
  edited();
}

// The renderer is only temporary. It lays out through the painter of the context it is given, and
// caretRect and offsetAt read that painter later. The anchor is applied after the layout, and
// nothing happens until an anchor is set.
void LabelHandler::layoutText() {
  if (!context_ || !textAnchor_ || !host_) return;
  const DocumentLoadSuccessPtr state = host_->state();
  if (!state) return;
  if (const TextContext* text = context_->asText(); text && text->element) {
    TextRenderer renderer(*text->element, std::nullopt, *text);
    renderer.layOut();
    context_ = context_->withTextAnchor(*textAnchor_);
  } else if (const MarkdownContext* markdown = context_->asMarkdown(); markdown && markdown->element) {
    MarkdownRenderer renderer(*markdown->element, std::nullopt, *markdown);
    renderer.layOut();
    context_ = context_->withTextAnchor(*textAnchor_);
  }
}

void LabelHandler::refresh() {
  if (!host_) return;
  host_->refresh(true);
  host_->refreshToolbar();
}

// Layout goes first, because the redraw and the option bar should see the new text. Changes of
// selection alone call refresh() and report no pending edit.
void LabelHandler::edited() {
  layoutText();
  refresh();
  if (host_) host_->pendingEditChanged();
}

// Sends at most one event and leaves context_ standing. Since editingId_ is cleared, a second call
// on the same non-empty context would create the label again, so callers replace or drop the
// context, or set editingId_ anew.
void LabelHandler::submit(HandlerHost& host) {
  const DocumentLoadSuccessPtr state = host.state();
  if (!state || !context_) return;
  const auto element = context_->labelElement();
  if (!element) return;
  const bool empty = context_->isEmpty();
  // A stored label that was emptied is removed. A new one that stayed empty meets none of the
  // branches and leaves no trace in the document.
  if (editingId_ && empty) {
    host.addDocumentEvent(ElementsRemoved({.elements = List<QString>({*editingId_}), .pageName = state->pageName()}));
    host.delayedBake();
  } else if (editingId_) {
    // A label opened and left as it was changes nothing.
    if (!stored_ || element->element() != *stored_)
      host.addDocumentEvent(
          ElementsChanged({.elements = Map<List<PadElement>>({{*editingId_, List<PadElement>({element->element()})}}),
                           .pageName = state->pageName()}));
  } else if (!empty) {
    host.addDocumentEvent(ElementsCreated({.elements = List<PadElement>({element->element()}),
                                           .pageName = state->pageName(),
                                           .layer = state->currentLayer()}));
  }
  editingId_.reset();
  stored_.reset();
}

// For a label from the document, pending means different from stored_; for a new one it means that
// it holds text. These are the cases in which submit sends an event.
bool LabelHandler::hasPendingEdit() const {
  if (!host_ || !context_) return false;
  const auto element = context_->labelElement();
  if (!element) return false;
  if (editingId_) return !stored_ || element->element() != *stored_;
  return !context_->isEmpty();
}

void LabelHandler::commitPendingEdit(HandlerHost& host) {
  if (!hasPendingEdit()) return;
  // Worked out before submit, which clears editingId_.
  const bool removes = editingId_ && context_->isEmpty();
  submit(host);
  // Stored now: the editing goes on as the editing of that element, whose
  // stored copy stays hidden behind the edited one. An emptied label left
  // the page; typing on makes a new one.
  if (!removes) {
    // A new label has carried its id since it was begun, so the same id now names the stored
    // element. From here on, further edits are sent as changes and not as another creation.
    const PadElement element = context_->labelElement()->element();
    editingId_ = element.id();
    stored_ = element;
  }
  host.refresh(true);
}

// The label is submitted before context_ is dropped, and the refresh comes last so that it finds
// neither the foreground nor the hidden state. host_ stays set for the next label.
void LabelHandler::endEditing() {
  if (!host_) return;
  HandlerHost& host = *host_;
  submit(host);
  context_.reset();
  textAnchor_.reset();
  selecting_ = false;
  composing_ = {};
  host.refresh(true);
  host.refreshToolbar();
}

// Finishes the open label after a line feed at the caret and begins another directly below it.
// Everything needed from the old label is read before submit and createContext, since the latter's
// result replaces context_.
void LabelHandler::newElement() {
  if (!host_ || !host_->state() || !context_) return;
  updateText(QStringLiteral("\n"), false);
  if (!context_ || !context_->hasElement()) return;
  // Below the laid-out text; a trailing line feed's empty line is no room
  // the new label should leave.
  const LabelTextPainter& painter = *context_->textPainter();
  double y = context_->getRect()->height();
  // With three lines of 20 and an empty one after a final line feed, the height of 80 becomes 60,
  // and the new label starts right under the third line.
  if (context_->text()->endsWith(u'\n')) y -= painter.caretRect(context_->length()).height();
  const LabelElement element = *context_->labelElement();
  // The shift is added in the label's own coordinates and converted afterwards, so below a rotated
  // label means along its rotation.
  const QPointF position = context_->toGlobalPosition(element.position() + QPointF(0, y));
  const double rotation = context_->rotation();
  const QString collection =
      std::visit([](const auto& c) { return c.element ? c.element->collection() : QString(); }, context_->variant());
  submit(*host_);
  textAnchor_ = position;
  // The new label keeps the old one's size, zoom-dependent tool or not.
  context_ = createContext(*host_, std::nullopt, position, rotation, 1, collection, element.scale());
  composing_ = {};
  edited();
}

// The text input side -----------------------------------------------------------------------

TextEditingValue LabelHandler::currentTextEditingValue() const {
  if (!context_ || !host_ || !host_->state()) return {};
  const auto text = context_->text();
  if (!text) return {};
  TextEditingValue value;
  value.text = *text;
  const int length = int(text->size());
  TextSelection selection = context_->selection();
  // Offsets are held within the text, so the input side never gets one past the end. Base and
  // extent are clamped separately, which keeps a backward selection backward.
  selection.base = std::clamp(selection.base, 0, length);
  selection.extent = std::clamp(selection.extent, 0, length);
  value.selection = selection;
  value.composing = composing_;
  return value;
}

void LabelHandler::updateEditingValue(const TextEditingValue& value) {
  if (!context_) return;
  // Equal text means that only the caret or the selection moved, so nothing is laid out again and
  // no edit is reported.
  if (value.text == currentTextEditingValue().text) {
    context_ = context_->withSelection(value.selection);
    refresh();
  } else {
    updateText(value.text, true, value.selection);
  }
  // Set last, because updateText needs the previous composing range to tell which part of the old
  // text was rewritten.
  composing_ = value.composing;
}

// With control held, both actions begin the next label. Alone, done ends the editing and newline
// does nothing here.
void LabelHandler::performAction(TextInputAction action, bool control) {
  if (control && (action == TextInputAction::newline || action == TextInputAction::done))
    newElement();
  else if (action == TextInputAction::done)
    endEditing();
}

// The caret in view coordinates, or none before a layout exists. Its two ends are converted
// separately, so zoom and rotation enter the length: a caret 20 high in an unscaled label is 40
// high at zoom 2. The height is at least 1.
std::optional<QRectF> LabelHandler::caretRect(const CameraTransform& camera) const {
  if (!context_ || !context_->hasElement() || !context_->textPainter()->isLaidOut()) return std::nullopt;
  const QRectF caret =
      context_->textPainter()->caretRect(context_->selection().extent).translated(context_->textOrigin());
  const QPointF top = camera.globalToLocal(context_->toGlobalPosition(caret.topLeft()));
  const QPointF bottom = camera.globalToLocal(context_->toGlobalPosition(caret.bottomLeft()));
  return QRectF(top, QSizeF(1, std::max(1.0, QLineF(top, bottom).length())));
}

// Keyboard actions ----------------------------------------------------------------------

void LabelHandler::deleteRange(int start, int end) {
  // An empty range ends here, which is what deleting backwards at the start or forwards at the end
  // comes to; no edit is reported then.
  if (!context_ || !context_->hasElement() || start >= end) return;
  if (const TextContext* text = context_->asText()) {
    TextContext updated = *text;
    updated.element = updated.element->withArea(
        updated.element->area().withParagraph(updated.element->area().paragraph().remove(start, end - start)));
    updated.selection = TextSelection::collapsed(start);
    context_ = LabelContext(std::move(updated));
  } else {
    MarkdownContext updated = *context_->asMarkdown();
    QString source = updated.element->text();
    source.remove(start, end - start);
    updated.element = updated.element->withText(source);
    updated.selection = TextSelection::collapsed(start);
    context_ = LabelContext(std::move(updated));
  }
  edited();
}

// Puts a caret at the target, or, without collapse, moves only the extent so that the base keeps
// the selection's fixed end.
void LabelHandler::moveSelection(int target, bool collapse, bool followStyle) {
  if (!context_) return;
  target = std::clamp(target, 0, context_->length());
  TextSelection selection = context_->selection();
  if (collapse)
    selection = TextSelection::collapsed(target);
  else
    selection.extent = target;
  context_ = context_->withSelection(selection);
  // With followStyle, later typing takes on the style of the span at the base. Vertical and line
  // moves pass false and keep the style chosen before.
  if (const TextContext* text = context_->asText(); followStyle && text && text->element) {
    TextContext updated = *text;
    if (auto span = text->element->area().paragraph().getSpan(selection.base)) updated.forcedSpanProperty = span->property();
    updated.forceParagraph.reset();
    context_ = LabelContext(std::move(updated));
  }
  refresh();
}

// Goes by line feeds, not by wrapped lines, and keeps the column. In "abc", a line feed and "def",
// with e = 2, p = -1, n = 3 and a = 7, c is 3 and going down gives 3 + min(3, 4) = 6, between "e"
// and "f".
int LabelHandler::verticalTarget(bool forward) const {
  if (!context_) return 0;
  const int e = context_->selection().extent;
  const int length = context_->length();
  int n = context_->nextLineIndex(e);
  const int p = context_->previousLineIndex(e);
  if (n <= 0) n = length + 1;
  const int a = context_->nextLineIndex(n + 1);
  // These stand when no further line follows. Going down then reaches the length or more, and the
  // clamp at the end puts the caret behind the last character.
  int N = length, A = length + 2;
  if (a > n) {
    N = n;
    A = a;
  }
  // The distance from the line feed before the caret, at least 1. Limiting it by the length of the
  // target line puts the caret at the end of a shorter line.
  const int c = std::max(e - p, 1);
  int r;
  if (forward) {
    r = N + std::min(c, A - N);
  } else {
    const int pp = context_->previousLineIndex(std::max(p, 0));
    r = pp + std::min(c, std::max(p - pp, 0));
  }
  return std::clamp(r, 0, length);
}

// True means that the intent was taken, even if it changed nothing, such as deleting in a context
// without a label. Without a context the result is false.
bool LabelHandler::runTextEditingIntent(const TextEditingIntent& intent) {
  using Kind = TextEditingIntent::Kind;
  if (!context_) return false;
  const TextSelection selection = context_->selection();
  const QString text = context_->text().value_or(QString());
  const int length = int(text.size());
  switch (intent.kind) {
    case Kind::deleteCharacter:
    case Kind::deleteToWordBoundary: {
      if (!context_->hasElement()) return true;
      // A selection is deleted as a whole, whatever the direction and whether or not a word was
      // asked for.
      if (!selection.isCollapsed()) {
        deleteRange(selection.start(), selection.end());
        return true;
      }
      const int caret = selection.extent;
      int other;
      if (intent.kind == Kind::deleteCharacter) {
        // Whole characters: a surrogate pair goes at once.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(caret);
        other = int(intent.forward ? finder.toNextBoundary() : finder.toPreviousBoundary());
        // The finder gives -1 when there is no boundary in that direction. Using the caret itself
        // makes the range empty, and deleteRange then does nothing.
        if (other < 0) other = caret;
      } else {
        other = intent.forward ? nextWordBoundary(text, caret) : previousWordBoundary(text, caret);
      }
      deleteRange(std::min(caret, other), std::max(caret, other));
      return true;
    }
    case Kind::extendByCharacter: {
      int target;
      // Moving without extending first gives up the selection and goes to its edge: with 2 to 5
      // selected, forward lands on 5 and not on 6.
      if (intent.collapse && !selection.isCollapsed()) {
        target = intent.forward ? selection.end() : selection.start();
      } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(std::clamp(selection.extent, 0, length));
        target = int(intent.forward ? finder.toNextBoundary() : finder.toPreviousBoundary());
        if (target < 0) target = selection.extent;
      }
      moveSelection(target, intent.collapse, true);
      return true;
    }
    case Kind::extendToWordBoundary: {
      const int target =
          intent.forward ? nextWordBoundary(text, selection.extent) : previousWordBoundary(text, selection.extent);
      moveSelection(target, intent.collapse, true);
      return true;
    }
    case Kind::extendVertically: moveSelection(verticalTarget(intent.forward), intent.collapse, false); return true;
    case Kind::extendToLineBreak: {
      // To the start or the end of the caret's line.
      const int e = selection.extent;
      const int target = intent.forward ? context_->nextLineIndex(e) : std::max(context_->previousLineIndex(e) + 1, 0);
      // At offset 0 the target is 0 whatever the line search gives, as there is no line feed to
      // look for before it.
      moveSelection(e == 0 && !intent.forward ? 0 : target, intent.collapse, false);
      return true;
    }
    case Kind::selectAll: selectAllText(); return true;
    // For this kind, collapse tells a cut from a copy.
    case Kind::copySelection: copyText(intent.collapse); return true;
    case Kind::paste: pasteText(); return true;
  }
  return false;
}

void LabelHandler::copyText(bool cut) {
  if (!context_ || !host_) return;
  const auto text = context_->text();
  if (!text) return;
  const TextSelection selection = context_->selection();
  host_->copyText(text->mid(selection.start(), selection.end() - selection.start()));
  // An empty insertion over the selection deletes it. The copy is taken first, while the text is
  // still whole.
  if (cut && !selection.isCollapsed()) updateText(QString(), false);
}

void LabelHandler::pasteText() {
  if (!host_ || !context_) return;
  const auto data = host_->readClipboard(QStringLiteral("text/plain"));
  // A clipboard without plain text leaves the selection untouched; otherwise the pasted text
  // replaces it.
  if (!data) return;
  updateText(QString::fromUtf8(*data), false);
}

void LabelHandler::selectAllText() {
  if (!context_) return;
  const int length = context_->length();
  context_ = context_->withSelection({length, 0});
  if (const TextContext* text = context_->asText()) {
    TextContext updated = *text;
    updated.forceParagraph.reset();
    context_ = LabelContext(std::move(updated));
  }
  refresh();
}

HandlerActions LabelHandler::getActions(HandlerHost& host) {
  (void)host;
  // The actions hold this handler by plain pointer, so they may run only while it exists.
  return {
      {HandlerIntent::pasteText, [this] { pasteText(); }},
      {HandlerIntent::selectAllText, [this] { selectAllText(); }},
      {HandlerIntent::copySelection, [this] { copyText(false); }},
      {HandlerIntent::cutSelection, [this] { copyText(true); }},
  };
}

// Gestures ------------------------------------------------------------------------------

std::optional<int> LabelHandler::offsetAt(QPointF documentPoint) const {
  if (!context_) return std::nullopt;
  const auto rect = context_->getRect();
  if (!rect) return std::nullopt;
  // Two steps lead to the painter: from the document into the label's coordinates, then from the
  // text's origin. A point outside the rectangle has already given none.
  const QPointF local = context_->toLocalPosition(documentPoint);
  if (!rect->contains(local)) return std::nullopt;
  return context_->textPainter()->offsetForPosition(local - context_->textOrigin());
}

// Shift begins a new label even on top of an existing one.
void LabelHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  create(context, details.localPosition, context.isShiftPressed());
}

bool LabelHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  const auto offset = offsetAt(context.getCameraTransform().localToGlobal(details.localFocalPoint));
  selecting_ = offset.has_value();
  if (selecting_) {
    // The caret set here becomes the fixed base of the selection that onScaleUpdate extends.
    context_ = context_->withSelection(TextSelection::collapsed(*offset));
    context.refreshForegrounds();
  }
  return true;
}

void LabelHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  // A drag that began outside the label selects nothing. One that began inside goes on when the
  // pointer leaves the rectangle, which is why offsetAt is not used here.
  if (!selecting_ || !context_ || !context_->getRect()) return;
  const QPointF g = context.getCameraTransform().localToGlobal(details.localFocalPoint);
  const QPointF local = context_->toLocalPosition(g);
  const int offset = context_->textPainter()->offsetForPosition(local - context_->textOrigin());
  TextSelection selection = context_->selection();
  selection.extent = offset;
  context_ = context_->withSelection(selection);
  context.host().refreshToolbar();
  context.refreshForegrounds();
}

void LabelHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  (void)details, (void)context;
  selecting_ = false;
}

void LabelHandler::onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
  // The menu acts on the open label's selection, wherever the tap was.
  if (!context_) return;
  const AppLocalizations& texts = context.host().localizations();
  ContextMenuEntries entries;
  entries.push_back(ContextMenuItem{.label = texts.copy(), .action = [this] { copyText(false); }});
  entries.push_back(ContextMenuItem{.label = texts.cut(), .action = [this] { copyText(true); }});
  entries.push_back(ContextMenuItem{.label = texts.paste(), .action = [this] { pasteText(); }});
  entries.push_back(ContextMenuItem{.label = texts.selectAll(), .action = [this] { selectAllText(); }});
  context.host().showContextMenu(details.localPosition, std::move(entries));
}

void LabelHandler::onLongPressDown(const LongPressDetails& details) {
  (void)details;
  // The recogniser's long presses carry no device; a mouse press is
  // told apart by the pointer input before it.
  longPressByTouch_ = false;
}

void LabelHandler::onLongPressEnd(const LongPressDetails& details, const EventContext& context) {
  if (!longPressByTouch_) return;
  if (!context_)
    create(context, details.localPosition, true);
  else
    onSecondaryTapUp(TapUpDetails{PointerDeviceKind::touch, details.localPosition}, context);
}

// Option bar and foregrounds ---------------------------------------------------------------

std::shared_ptr<const HandlerToolbar> LabelHandler::getToolbar(HandlerHost& host) {
  if (!host.state()) return nullptr;
  // Gives the bar something to show and edit before a label exists. context_ being set therefore
  // does not mean that there is a label, and methods that need one ask hasElement.
  if (!context_) context_ = createContext(host, std::nullopt, std::nullopt);
  return std::make_shared<LabelToolbar>(*context_, [this, &host](LabelContext next) { change(host, std::move(next)); });
}

void LabelHandler::change(HandlerHost& host, LabelContext next) {
  if (!host.state()) return;
  // Kept to find out whether the bar changed a tool setting or only the label itself; only the
  // first touches the tool record.
  const std::optional<LabelContext> previous = context_;
  context_ = std::move(next);
  if (!previous) return;
  if (!context_->tool().sameFields(previous->tool())) {
    // The tool keeps the user's choice for later labels; the record itself
    // keeps its own identity, so the runtime takes it in place.
    const LabelTool changed = data().modified([&](auto& f) {
      f.mode = context_->tool().mode();
      f.zoomDependent = context_->tool().zoomDependent();
      f.foreground = context_->tool().foreground();
      f.styleSheet = context_->tool().styleSheet();
      f.scale = context_->tool().scale();
    });
    Handler::changeTool(host, Tool(changed));
  }
  // The bar can be used before the first tap, when create has not set the host yet, and edited()
  // needs it.
  if (!host_) host_ = &host;
  edited();
}

Renderers LabelHandler::createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  Renderers renderers;
  // A context that only feeds the bar draws nothing on the canvas.
  if (!context_ || !context_->hasElement()) return renderers;
  if (const TextContext* text = context_->asText())
    renderers.push_back(std::make_shared<TextRenderer>(*text->element, std::nullopt, *text));
  else if (const MarkdownContext* markdown = context_->asMarkdown())
    renderers.push_back(std::make_shared<MarkdownRenderer>(*markdown->element, std::nullopt, *markdown));
  renderers.push_back(std::make_shared<LabelSelectionCursor>(*context_));
  return renderers;
}

namespace {

bool holdsElement(const DocumentLoadSuccessPtr& state, const QString& id) {
  if (!state) return false;
  for (const PadElement& element : state->page().content())
    if (element.id() == id) return true;
  return false;
}

}  // namespace

// Drops the editing when its element disappears from the page, as when its creation is undone.
// After a page change, absence says nothing about removal, so different page names end the check.
void LabelHandler::onDocumentUpdated(const DocumentLoadSuccessPtr& now, const DocumentLoadSuccessPtr& before) {
  // Only a change that took the element away: one queued before it was
  // stored finds it in neither state.
  if (!editingId_ || !now || !before || now->pageName() != before->pageName()) return;
  if (!holdsElement(before, *editingId_) || holdsElement(now, *editingId_)) return;
  // Dropped without submit, which would send a change for an element that is no longer there.
  context_.reset();
  editingId_.reset();
  stored_.reset();
  textAnchor_.reset();
  composing_ = {};
  if (host_) host_->refresh(true);
}

void LabelHandler::dispose(HandlerHost& host) {
  // First, since the lines below throw the edit away. A look-up still running can finish later:
  // without a context it only stores its sheet.
  submit(host);
  context_.reset();
  host_ = nullptr;
  editingId_.reset();
  stored_.reset();
  textAnchor_.reset();
  selecting_ = false;
  composing_ = {};
}

}  // namespace quillet
