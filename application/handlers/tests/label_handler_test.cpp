/*
 * Drives LabelHandler with taps, typed text, key intents and input-method events, and compares its
 * editing value with the labels the page ends up holding. A tap opens or starts a label, and the
 * typed text then lives in the handler's context until a save, Escape, Ctrl+Enter, a tap elsewhere
 * or dispose sends it to the document through the host. The host records events, pending edits and
 * the clipboard for a whole test, so counts are totals unless a baseline was read first. The page
 * is read after settle(), which lets the sent events take effect.
 */
#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/label_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/views/canvas/text_input_keys.h>

#include <async_state/async/completer.h>

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

using Kind = TextEditingIntent::Kind;

// The editor around the label tool, reduced to one clipboard string, a counter of pending-edit
// notices and an optional default style sheet. Tests set and read the public fields directly. The
// sheet starts empty, so a new label gets no default until a test assigns one.
class LabelClipboardHost : public test_support::DocumentHandlerHost {
 public:
  using DocumentHandlerHost::DocumentHandlerHost;
  void copyText(const QString& text) override { clipboard = text; }
  std::optional<QByteArray> readClipboard(const QString&) const override {
    if (!clipboard) return std::nullopt;
    return clipboard->toUtf8();
  }
  void pendingEditChanged() override { ++pendingEdits; }
  // A copy: the task's return would move the member away.
  QCoro::Task<std::optional<TextStyleSheetItem>> defaultStyleSheet() override {
    co_return std::optional<TextStyleSheetItem>(sheet);
  }
  std::optional<QString> clipboard;
  int pendingEdits = 0;
  std::optional<TextStyleSheetItem> sheet;
};

class LabelHandlerTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}})}});
    host = std::make_unique<LabelClipboardHost>(*this);
  }

  void tap(LabelHandler& handler, QPointF at, bool shift = false) {
    handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, at}, host->context(shift));
    settle();
  }
  // Sends one editing change per UTF-16 unit, each built on the value the last one left, so typing
  // happens at the current caret and replaces a selection. "draft" makes five changes, a count the
  // save test relies on.
  static void type(LabelHandler& handler, const QString& text) {
    for (QChar c : text) handler.updateEditingValue(handler.currentTextEditingValue().typed(QString(c)));
  }
  // Copies of the text labels in the first layer. Markdown labels are skipped, so an empty result
  // does not mean an empty page.
  std::vector<TextElement> labels() const {
    std::vector<TextElement> found;
    for (const PadElement& e : page().layers()[0].content())
      if (auto text = e.as<TextElement>()) found.push_back(*text);
    return found;
  }

  std::unique_ptr<LabelClipboardHost> host;
};

TEST_F(LabelHandlerTest, TypedLabelIsOneEventAndOneUndo) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  ASSERT_TRUE(handler.isEditingText());
  type(handler, QStringLiteral("Hello wörld"));
  EXPECT_EQ(handler.currentTextEditingValue().text, "Hello wörld");
  EXPECT_TRUE(labels().empty());  // nothing stored while editing
  // Here dispose is what writes the label: eleven typed characters become one ElementsCreated, so
  // a single undo takes the whole label away.
  handler.dispose(*host);
  settle();
  ASSERT_EQ(labels().size(), 1u);
  EXPECT_EQ(labels()[0].area().paragraph().text(), "Hello wörld");
  EXPECT_EQ(host->eventsOf<ElementsCreated>().size(), 1u);
  bloc->sendUndo();
  settle();
  EXPECT_TRUE(labels().empty());
}

TEST_F(LabelHandlerTest, NewLabelStandsUprightAndZoomScaled) {
  host->transform.size = 4;
  host->transform.rotation = 30 * std::numbers::pi / 180;
  // The tool's scale is divided by the zoom, 2 / 4 = 0.5, which keeps the label's size on screen.
  // The camera's rotation is in radians, the element's in degrees and with the opposite sign, so a
  // camera at 30 degrees gives a label at -30.
  LabelHandler handler{LabelTool({.zoomDependent = true, .scale = 2})};
  tap(handler, {50, 50});
  const TextElement& element = *handler.context()->asText()->element;
  EXPECT_DOUBLE_EQ(element.scale(), 0.5);
  EXPECT_NEAR(element.rotation(), -30, 1e-9);
}

// Ctrl+Enter closes the label and opens the next one below its text, at the
// old label's scale and rotation.
TEST_F(LabelHandlerTest, ContinuedLabelGoesBelowWithTheSameScale) {
  double row = 40;
  for (double rotation : {0.0, 30.0}) {
    row += 200;
    host->transform.size = 4;
    host->transform.rotation = -rotation * std::numbers::pi / 180;
    LabelHandler handler{LabelTool({.zoomDependent = true, .scale = 2})};
    tap(handler, {40, row});
    type(handler, "first line");
    const LabelContext before = *handler.context();
    const QRectF box = *before.getRect();
    const QPointF shown = before.toGlobalPosition(box.topLeft());
    handler.performAction(TextInputAction::newline, true);
    settle();
    ASSERT_TRUE(handler.context() && handler.context()->hasElement());
    const TextElement& next = *handler.context()->asText()->element;
    EXPECT_DOUBLE_EQ(next.scale(), 0.5) << rotation;
    EXPECT_NEAR(next.rotation(), rotation, 1e-9);
    // Along the label's own downward direction, one text height from its shown corner.
    const double theta = rotation * std::numbers::pi / 180;
    // Document y grows downward, so the down direction of a label turned by theta is (-sin, cos).
    // Upright that is (0, 1); at 30 degrees it is (-0.5, 0.866), and a box 20 high would move the
    // next label by (-10, 17.3).
    const QPointF expected = shown + QPointF(-std::sin(theta), std::cos(theta)) * box.height();
    EXPECT_NEAR(next.position().x(), expected.x(), 1e-6) << rotation;
    EXPECT_NEAR(next.position().y(), expected.y(), 1e-6) << rotation;
    handler.dispose(*host);
    settle();
  }
  EXPECT_EQ(host->eventsOf<ElementsCreated>().size(), 2u);
}

TEST_F(LabelHandlerTest, WordBoundariesFollowUnicode) {
  struct Case {
    QString text;
    int offset;
    int previous;
    int next;
  };
  // A run of spaces is a stretch with its own ends. In "foo_bar baz" the underscore joins, so from
  // 7 the way back leads to 0 and the way on crosses the space to 8. In "a   b" offset 4 goes back
  // over three spaces to 1, and offset 1 goes forward over them to 4. At the end of the text the
  // next boundary is the end itself.
  const Case cases[] = {
      {"foo_bar baz", 7, 0, 8},
      {QStringLiteral("привет мир"), 10, 7, 10},
      {QStringLiteral("привет мир"), 3, 0, 6},
      {QStringLiteral("abc déf"), 7, 4, 7},
      {"a   b", 4, 1, 5},
      {"a   b", 1, 0, 4},
      // Chinese and Japanese words of several ideographs, as ICU's
      // dictionary finds them, not one ideograph each.
      {QStringLiteral("我们今天去北京"), 7, 5, 7},
      {QStringLiteral("我们今天去北京"), 4, 2, 5},
      {QStringLiteral("日本語の文章"), 6, 4, 6},
      {QStringLiteral("日本語の文章"), 0, 0, 3},
      {QStringLiteral("中文 text"), 3, 2, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelHandler::previousWordBoundary(c.text, c.offset), c.previous) << c.text.toStdString() << c.offset;
    EXPECT_EQ(LabelHandler::nextWordBoundary(c.text, c.offset), c.next) << c.text.toStdString() << c.offset;
  }
}

TEST_F(LabelHandlerTest, KeysDeleteAndMove) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  type(handler, QStringLiteral("мир тест"));
  // The last flag depends on the kind: for the extend kinds true moves a plain caret and drops the
  // selection, while for copySelection it means cut.
  auto run = [&](Kind kind, bool forward, bool collapse = true) {
    handler.runTextEditingIntent({kind, forward, collapse});
  };
  // The caret is at 8, behind the second word, and the boundary before it is 4. The space at 3
  // lies outside the removed range and stays.
  run(Kind::deleteToWordBoundary, false);
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("мир "));
  run(Kind::deleteCharacter, false);
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("мир"));
  run(Kind::deleteCharacter, true);  // at the end: nothing
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("мир"));
  run(Kind::extendToWordBoundary, false, false);
  EXPECT_EQ(handler.currentTextEditingValue().selection, (TextSelection{3, 0}));
  run(Kind::extendByCharacter, false);  // collapses to the start
  EXPECT_EQ(handler.currentTextEditingValue().selection, TextSelection::collapsed(0));
  run(Kind::extendByCharacter, false);  // stays at 0
  EXPECT_EQ(handler.currentTextEditingValue().selection, TextSelection::collapsed(0));
  run(Kind::selectAll, true);
  run(Kind::copySelection, true, true);  // cut
  EXPECT_EQ(host->clipboard, QStringLiteral("мир"));
  EXPECT_EQ(handler.currentTextEditingValue().text, "");
  // Pasting leaves the caret behind the inserted text. Were that text left selected, the second
  // paste would replace it and one word would remain instead of two.
  run(Kind::paste, true);
  run(Kind::paste, true);
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("мирмир"));

  // Ctrl+Backspace takes a Chinese word at a time.
  run(Kind::selectAll, true);
  type(handler, QStringLiteral("我们今天去北京"));
  run(Kind::deleteToWordBoundary, false);
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("我们今天去"));
  // The first deletion went from 7 back to 5. These two go to 4, taking a word of one character,
  // and then to 2.
  run(Kind::deleteToWordBoundary, false);
  run(Kind::deleteToWordBoundary, false);
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("我们"));
}

TEST_F(LabelHandlerTest, VerticalMovesKeepTheColumn) {
  struct Case {
    QString text;
    int from;
    bool down;
    int to;
  };
  // A move keeps the column. In the first text the lines start at 0, 4 and 8, so 1 goes down to 5
  // and 5 to 9. A shorter line stops the caret at its end: column 5 above "xy" lands on 7 + 2 = 9,
  // and an empty line gives its only place, 4. Down from the last line goes to the end of the
  // text, 11, and up from the first to 0.
  const Case cases[] = {
      {"abc\ndef\nghi", 1, true, 5}, {"abc\ndef\nghi", 5, true, 9}, {"abc\ndef\nghi", 5, false, 1},
      {"abc\ndef\nghi", 9, true, 11}, {"abc\ndef\nghi", 1, false, 0}, {"abcdef\nxy\nzz", 5, true, 9},
      {"abc\n\nxyz", 2, true, 4},
  };
  for (const Case& c : cases) {
    LabelHandler handler{LabelTool()};
    tap(handler, {100, 100});
    handler.updateEditingValue({c.text, TextSelection::collapsed(c.from)});
    handler.runTextEditingIntent({Kind::extendVertically, c.down, true});
    EXPECT_EQ(handler.currentTextEditingValue().selection.extent, c.to) << c.text.toStdString() << " " << c.from;
  }
}

// An input method composes in place: each preedit replaces the last, the
// commit replaces the preedit, the text around it stays.
TEST_F(LabelHandlerTest, CompositionReplacesThePreeditInPlace) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  type(handler, "ab");
  handler.updateEditingValue({"ab", TextSelection::collapsed(1)});
  // A null commit leaves the event without a commit string, and isNull tells that apart from an
  // empty one. An empty preedit with a commit ends the composition.
  auto send = [&](const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isNull()) event.setCommitString(commit);
    deliverInputMethod(handler, event);
  };
  send("n", QString());
  send("ni", QString());
  // "ni" took the place of "n" at offset 1; had it been added, the text would read "annib". The
  // commit then swaps the two characters in [1, 3) for one, which puts the caret at 1 + 1 = 2.
  EXPECT_EQ(handler.currentTextEditingValue().text, "anib");
  EXPECT_EQ(handler.currentTextEditingValue().composing, (TextRange{1, 3}));
  send(QString(), QStringLiteral("你"));
  EXPECT_EQ(handler.currentTextEditingValue().text, QStringLiteral("a你b"));
  EXPECT_FALSE(handler.currentTextEditingValue().composing.isValid());
  EXPECT_EQ(handler.currentTextEditingValue().selection, TextSelection::collapsed(2));
  handler.dispose(*host);
  settle();
  ASSERT_EQ(labels().size(), 1u);
  EXPECT_EQ(labels()[0].area().paragraph().text(), QStringLiteral("a你b"));
}

TEST_F(LabelHandlerTest, StoredLabelIsEditedInPlaceAndRemovedWhenEmptied) {
  LabelHandler first{LabelTool()};
  tap(first, {100, 100});
  type(first, "keep");
  first.dispose(*host);
  settle();
  ASSERT_EQ(labels().size(), 1u);
  const QString id = *labels()[0].id();

  LabelHandler handler{LabelTool()};
  tap(handler, {102, 105});
  ASSERT_EQ(handler.editingId(), id);
  EXPECT_EQ(handler.rendererStates().value(id), RendererState::hidden);
  // Puts the caret at the end of the line whichever letter the tap hit, so that "er" makes
  // "keeper".
  handler.runTextEditingIntent({Kind::extendToLineBreak, true, true});
  type(handler, "er");
  tap(handler, {400, 400});  // elsewhere: the edit is written
  ASSERT_EQ(labels().size(), 1u);
  EXPECT_EQ(labels()[0].area().paragraph().text(), "keeper");
  EXPECT_EQ(*labels()[0].id(), id);

  tap(handler, {102, 105});
  handler.runTextEditingIntent({Kind::selectAll, true});
  handler.runTextEditingIntent({Kind::deleteCharacter, false});
  tap(handler, {400, 400});
  EXPECT_TRUE(labels().empty());
  // The label started at the second tap was left empty: no event for it.
  handler.dispose(*host);
  settle();
  EXPECT_EQ(host->eventsOf<ElementsCreated>().size(), 1u);
}

TEST_F(LabelHandlerTest, ASaveWhileALabelIsTypedStoresItAndTheTypingGoesOn) {
  const auto stored = [&] {
    QStringList texts;
    for (const PadElement& e : page().layers()[0].content())
      if (const auto label = LabelElement::of(e)) texts << label->text();
    return texts;
  };
  struct Case {
    LabelMode mode;
    double y;
    QStringList before;
  };
  // The cases share one page without a reset. The Markdown case therefore finds "draft two" from
  // the first case ahead of its own label, and taps at y 400 to stay clear of it.
  for (const Case& c : {Case{LabelMode::text, 100, {}}, Case{LabelMode::markdown, 400, {"draft two"}}}) {
    SCOPED_TRACE(c.mode == LabelMode::text ? "text" : "markdown");
    const std::size_t events = host->events.size();
    const int pending = host->pendingEdits;
    LabelHandler handler{LabelTool().withMode(c.mode)};
    tap(handler, {100, c.y});
    EXPECT_FALSE(handler.hasPendingEdit());
    type(handler, "draft");
    EXPECT_TRUE(handler.hasPendingEdit());
    EXPECT_EQ(host->pendingEdits - pending, 5) << "each change is told";

    handler.commitPendingEdit(*host);
    settle();
    EXPECT_EQ(stored(), c.before + QStringList{"draft"});
    EXPECT_FALSE(handler.hasPendingEdit());
    ASSERT_TRUE(handler.isEditingText()) << "the caret stays";
    ASSERT_TRUE(handler.editingId());
    EXPECT_EQ(handler.rendererStates().value(*handler.editingId()), RendererState::hidden);

    type(handler, " two");
    // The first commit created the label and gave the handler its id, so this one changes that
    // element instead of adding another. The commit and the dispose that follow find nothing new
    // to write, which leaves two events per case.
    handler.commitPendingEdit(*host);
    settle();
    EXPECT_EQ(stored(), c.before + QStringList{"draft two"}) << "the same label, changed";
    handler.commitPendingEdit(*host);
    handler.dispose(*host);
    settle();
    EXPECT_EQ(host->events.size() - events, 2u) << "nothing more once stored";
  }
  EXPECT_EQ(bloc->undoCount(), 4u);
}

TEST_F(LabelHandlerTest, AnUndoOfTheStoredLabelBeingTypedEndsItsEditing) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  type(handler, "draft");
  handler.commitPendingEdit(*host);
  settle();
  const DocumentLoadSuccessPtr stored = editing();
  // An edit queued before the label was stored leaves the editing alone.
  handler.onDocumentUpdated(stored, stored);
  EXPECT_TRUE(handler.isEditingText());
  bloc->sendUndo();
  settle();
  // The new state comes first, the earlier one second. The label is in the earlier state and gone
  // from the new one, so the handler ends the editing; otherwise dispose could put the undone
  // label back on the page.
  handler.onDocumentUpdated(editing(), stored);
  EXPECT_FALSE(handler.isEditingText()) << "the canvas shows what the page holds";
  handler.dispose(*host);
  settle();
  EXPECT_TRUE(labels().empty()) << "nothing written back";
}

TEST_F(LabelHandlerTest, EscapeEndsTheEditingAndTheLabelIsStored) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  type(handler, "done");
  const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  ASSERT_TRUE(isTextEditingKey(escape)) << "the canvas takes it from the window's shortcuts";
  EXPECT_TRUE(deliverKey(handler, escape));
  settle();
  EXPECT_FALSE(handler.isEditingText());
  ASSERT_EQ(labels().size(), 1u);
  EXPECT_EQ(labels()[0].area().paragraph().text(), "done");
  handler.dispose(*host);
  settle();
  EXPECT_EQ(host->events.size(), 1u);
}

TEST_F(LabelHandlerTest, TextTypedAtTheEndGrowsOneSpanPerStyle) {
  LabelHandler handler{LabelTool()};
  tap(handler, {100, 100});
  type(handler, "plain ");
  // A changed copy of the context goes back in through change(). Text typed after that takes the
  // forced property, and its four letters join in one span beside the one that "plain " fills.
  TextContext bold = *handler.context()->asText();
  const SpanProperty heavy = DefinedSpanProperty({.fontWeight = 6});
  bold.forcedSpanProperty = heavy;
  handler.change(*host, LabelContext(bold));
  type(handler, "bold");
  handler.dispose(*host);
  settle();
  ASSERT_EQ(labels().size(), 1u);
  const List<InlineSpan>& spans = labels()[0].area().paragraph().textSpans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].text(), "plain ");
  EXPECT_EQ(spans[1].text(), "bold");
  EXPECT_EQ(spans[1].property(), heavy);
}

TEST_F(LabelHandlerTest, AMarkdownToolWritesAndReopensMarkdownLabels) {
  auto markdownIn = [&] {
    std::vector<MarkdownElement> found;
    for (const PadElement& e : page().layers()[0].content())
      if (auto markdown = e.as<MarkdownElement>()) found.push_back(*markdown);
    return found;
  };
  LabelHandler handler{LabelTool().withMode(LabelMode::markdown)};
  tap(handler, {100, 100});
  ASSERT_TRUE(handler.isEditingText());
  type(handler, QStringLiteral("# Sum $x^2$"));
  // While edited, the source is laid out as it is.
  const Renderers shown = handler.createForegrounds(*host, page(), std::nullopt);
  ASSERT_FALSE(shown.empty());
  const auto* edited = dynamic_cast<const MarkdownRenderer*>(shown[0].get());
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->painter()->text(), "# Sum $x^2$");
  tap(handler, {400, 400});
  ASSERT_EQ(markdownIn().size(), 1u);
  EXPECT_EQ(markdownIn()[0].text(), "# Sum $x^2$");
  const QString id = *markdownIn()[0].id();

  // A tap on it opens it again, in Markdown even under a text tool.
  LabelHandler text{LabelTool()};
  tap(text, {102, 105});
  ASSERT_EQ(text.editingId(), id);
  type(text, "!");
  text.dispose(*host);
  settle();
  ASSERT_EQ(markdownIn().size(), 1u);
  // The tap decides where the caret lands and so where the "!" goes, which is why the length is
  // checked and not the text: 11 + 1 = 12.
  EXPECT_EQ(markdownIn()[0].text().size(), 12);
  EXPECT_TRUE(labels().empty());
}

// A label whose tool names no sheet takes the packs' default, so Markdown
// shows its headings and emphasis; a tool's own sheet and a stored label's
// look stay theirs.
TEST_F(LabelHandlerTest, ANewLabelTakesThePacksDefaultStyleSheet) {
  const TextStyleSheetItem packs("Default", TextStyleSheet({.fontFamily = "Packs"}));
  const TextStyleSheetItem own("Own", TextStyleSheet({.fontFamily = "Own"}));
  auto sheetOf = [](const LabelHandler& handler) { return handler.context()->labelElement()->styleSheet(); };
  LabelHandler plain{LabelTool()};
  tap(plain, {100, 100});
  EXPECT_EQ(sheetOf(plain), std::nullopt) << "without packs, none";
  plain.dispose(*host);

  // The first handler began without a sheet, the next ones begin with this one. It stays set for
  // the last tool too, whose own sheet must win over it.
  host->sheet = packs;
  LabelHandler markdown{LabelTool().withMode(LabelMode::markdown)};
  tap(markdown, {100, 100});
  EXPECT_EQ(sheetOf(markdown), packs);
  type(markdown, "# Head");
  tap(markdown, {400, 400});
  EXPECT_EQ(sheetOf(markdown), packs) << "the next label too";
  markdown.dispose(*host);
  settle();
  std::optional<MarkdownElement> stored;
  for (const PadElement& e : page().layers()[0].content())
    if (auto m = e.as<MarkdownElement>()) stored = *m;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->styleSheet(), packs);

  LabelHandler withOwn{LabelTool({.styleSheet = own})};
  tap(withOwn, {100, 300});
  EXPECT_EQ(sheetOf(withOwn), own);
  withOwn.dispose(*host);
}

// The packs are read in the background: a label begun before their sheet
// came takes it when it comes.
TEST_F(LabelHandlerTest, TheDefaultStyleSheetReachesALabelBegunBeforeIt) {
  class LateSheetHost : public LabelClipboardHost {
   public:
    using LabelClipboardHost::LabelClipboardHost;
    QCoro::Task<std::optional<TextStyleSheetItem>> defaultStyleSheet() override {
      // The coroutine stops here until the test completes packsRead, and reads the sheet after
      // that. The awaited object is a named local, so it lives across the suspension.
      auto waiting = packsRead.wait();
      co_await waiting;
      co_return std::optional<TextStyleSheetItem>(sheet);
    }
    Completer<> packsRead;
  };
  auto late = std::make_unique<LateSheetHost>(*this);
  late->sheet = TextStyleSheetItem("Default", TextStyleSheet({.fontFamily = "Packs"}));
  LabelHandler handler{LabelTool().withMode(LabelMode::markdown)};
  handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {100, 100}}, late->context(false));
  type(handler, "# Head");
  EXPECT_EQ(handler.context()->labelElement()->styleSheet(), std::nullopt);
  late->packsRead.complete();
  // No settle() comes between, so the sheet has to be in place when complete() returns. What was
  // typed in the meantime must survive its arrival.
  EXPECT_EQ(handler.context()->labelElement()->styleSheet(), late->sheet);
  EXPECT_EQ(handler.currentTextEditingValue().text, "# Head");
  handler.dispose(*late);
}

// A click on a label on the page opens it with the caret where the click
// was: in a Markdown label, at that place of its source, though the source
// reads otherwise than the label showed.
TEST_F(LabelHandlerTest, AClickOpensAStoredLabelWithTheCaretWhereItWas) {
  struct Case {
    LabelMode mode;
    QString text;
    QString word;
    int sourceAt;
  };
  // sourceAt is where the word starts in the source. "# Head" and two line breaks take 8 units,
  // "Some " 5 and the asterisks 2, so "bold" starts at 15; "two" comes after 6 + 2 + 1 units, at
  // 9.
  const Case cases[] = {
      {LabelMode::markdown, "# Head\n\nSome **bold** word", "bold", 15},
      {LabelMode::markdown, "- one\n- `two`", "two", 9},
      {LabelMode::text, "Hello world", "world", 6},
  };
  for (const Case& c : cases) {
    LabelHandler writer{LabelTool().withMode(c.mode)};
    tap(writer, {100, 100});
    type(writer, c.text);
    writer.dispose(*host);
    settle();
    std::shared_ptr<RendererBase> shown;
    for (const auto& r : host->renderers())
      if (elementOf(*r) && LabelElement::isLabel(*elementOf(*r))) shown = r;
    ASSERT_TRUE(shown) << c.text.toStdString();
    // The middle of the word's first letter as the label shows it.
    const auto* label = dynamic_cast<const GenericTextRenderer<MarkdownElement>*>(shown.get());
    const auto* text = dynamic_cast<const GenericTextRenderer<TextElement>*>(shown.get());
    const LabelTextPainter& painter = label ? *label->painter() : *text->painter();
    const QPointF origin = label ? label->textOffset() : text->textOffset();
    const int at = int(painter.text().indexOf(c.word));
    ASSERT_GE(at, 0) << painter.text().toStdString();
    const QRectF letter = painter.boxesForRange(at, at + 1).front();
    LabelHandler reader{LabelTool()};
    tap(reader, origin + letter.center());
    ASSERT_TRUE(reader.editingId()) << c.text.toStdString();
    const TextSelection caret = reader.context()->selection();
    EXPECT_TRUE(caret.isCollapsed());
    // The middle of a letter may count as before or behind it, so the caret may be on either side.
    EXPECT_GE(caret.extent, c.sourceAt) << c.text.toStdString();
    EXPECT_LE(caret.extent, c.sourceAt + 1) << c.text.toStdString();
    reader.dispose(*host);
    settle();
    // Each case starts on an empty page.
    bloc->add(ElementsRemoved({.elements = List<QString>({*elementOf(*shown)->id()}), .pageName = editing()->pageName()}));
    settle();
  }
}

}  // namespace
}  // namespace quillet
