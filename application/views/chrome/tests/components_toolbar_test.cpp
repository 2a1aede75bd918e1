// The stamp tool's option bar over a real data directory with its packs: the
// components of one pack at a time, the tool's component marked, the pack
// menu, and the bar the real stamp handler hands the option-bar card.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/components_toolbar_view.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/chrome/toolbar_view.h>
#include <application/handlers/stamp_handler.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace quillet::test_support {
namespace {

// The bytes are stored as the thumbnail unchecked, so a test can pass something that is not an
// image.
QuilletComponent componentOf(const char* thumbnail) {
  return QuilletComponent({.thumbnail = QByteArray(thumbnail), .elements = {}});
}

// Holds two ways to reach the bar: makeBar() builds the view directly from a description and
// records its choices in `changed`, while openStampNote() opens a real document and lets the
// option-bar card create the view from the stamp tool's handler.
class ComponentsToolbarTest : public StorageTest {
 protected:
  // The base fixture keeps ownership of the file system; the empty deleter lets `shared` be handed
  // to code that wants a shared_ptr without deleting it a second time.
  ComponentsToolbarTest() : shared(fs.get(), [](QuilletFileSystem*) {}) { ensureChromeApplication(); }
  ~ComponentsToolbarTest() override {
    // The views go first because the card was built on the document's tool cubit and bloc. Closing
    // is asynchronous, so it is run to its end here, while the rest of the fixture still exists.
    card.reset();
    bar.reset();
    if (doc && !doc->isClosed()) run(doc->close());
  }

  // Builds the pack in memory, one component after another, and stores it. The returned key has
  // its leading slash removed so that it compares equal to the keys in the view's packs().
  QString storePack(const char* name, std::vector<std::pair<QString, QuilletComponent>> components) {
    NoteData pack =
        NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = QString::fromLatin1(name)}));
    // setComponent returns the changed pack, so the result has to be assigned back or the
    // component is lost.
    for (auto& entry : components) pack = setComponent(pack, entry.first, entry.second);
    QString key = run(fs->createPack(pack, std::nullopt));
    if (key.startsWith(u'/')) key.remove(0, 1);
    return key;
  }
  ComponentsToolbarView& makeBar(std::optional<QuilletComponentItem> component) {
    auto description = std::make_shared<ComponentsToolbar>();
    description->component = std::move(component);
    // Choices land in `changed` instead of a document, so a bar made this way does not mark a
    // clicked component by itself; a test hands it a new description for that.
    description->onChanged = [this](QuilletComponentItem item) { changed.push_back(item); };
    bar = std::make_unique<ComponentsToolbarView>(description, OptionBarContext{.fileSystem = fs.get()});
    bar->show();
    // The packs load asynchronously. Without this wait a test would look at the buttons before
    // they exist.
    EXPECT_TRUE(waitFor([&] { return !bar->isLoading(); }));
    return *bar;
  }
  // Sums up the bar in button order: the first line of each tooltip, which is the component's
  // name, with "*" added when the button is checked. Later lines, such as the right-click hint,
  // are dropped.
  static QStringList tooltips(const ComponentsToolbarView& view) {
    QStringList names;
    for (QToolButton* button : view.componentButtons())
      names.push_back(button->toolTip().section(u'\n', 0, 0) + (button->isChecked() ? QStringLiteral("*") : QString()));
    return names;
  }

  std::shared_ptr<QuilletFileSystem> shared;
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<ComponentsToolbarView> bar;
  std::unique_ptr<ToolbarView> card;
  std::vector<QuilletComponentItem> changed;

  void openStampNote();
  ComponentsToolbarView* shownBar();
  const StampTool* documentStamp();
};

TEST_F(ComponentsToolbarTest, WithoutComponentsTheBarSaysSo) {
  // A pack exists but is empty, which still has to give the message, no buttons and no pack menu.
  storePack("Plain", {});
  ComponentsToolbarView& view = makeBar(std::nullopt);
  EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("noElements")));
  EXPECT_TRUE(view.componentButtons().empty());
  EXPECT_FALSE(view.packMenu());
}

TEST_F(ComponentsToolbarTest, OnePackAtATimeTheToolsComponentMarkedInEveryPackThatHoldsIt) {
  // The same component goes into both packs under the same name, so its mark can be followed from
  // one pack to the other.
  const QuilletComponent star = componentOf("not a picture");
  const QString first = storePack("Shapes", {{"Star", star}, {"Moon", componentOf("")}});
  const QString second = storePack("Signs", {{"Arrow", componentOf("")}, {"Star", star}});
  ComponentsToolbarView& view = makeBar(QuilletComponentItem("Star", star));
  ASSERT_EQ(view.packs().size(), 2u);
  // The store's order decides which pack shows first.
  const bool shapesFirst = view.packs()[0].first == first;
  const QString other = shapesFirst ? second : first;
  const QStringList shapes{"Star*", "Moon"}, signs{"Arrow", "Star*"};
  EXPECT_EQ(view.packs()[0].second, shapesFirst ? "Shapes" : "Signs");
  EXPECT_EQ(view.shownPack(), view.packs()[0].first);
  EXPECT_EQ(tooltips(view), shapesFirst ? shapes : signs);
  // The shown pack holds the tool's component, so no extra button for a foreign one is needed.
  EXPECT_FALSE(view.foreignButton());

  // The menu shows the other pack; the tool's component stays marked there.
  ASSERT_TRUE(view.packMenu());
  // Menu actions follow the order of packs(), so action 1 is the pack that is not shown yet.
  view.packMenu()->actions()[1]->trigger();
  ASSERT_TRUE(waitFor([&] { return view.shownPack() == other; }));
  EXPECT_EQ(tooltips(view), shapesFirst ? signs : shapes);
  // Both store orders must end on Signs, since the steps below expect Arrow as the first button.
  // If Signs came first, the step above moved to Shapes and this one goes back.
  if (!shapesFirst) {
    view.packMenu()->actions()[0]->trigger();
    ASSERT_TRUE(waitFor([&] { return view.shownPack() == second; }));
  }

  view.componentButtons()[0]->click();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name(), "Arrow");

  // A new bar from the handler keeps the list and the chosen pack.
  auto next = std::make_shared<ComponentsToolbar>();
  next->component = changed[0];
  // takeToolbar() returning true means the existing view accepted the new description. The mark
  // then moves from Star to Arrow while Signs stays the shown pack.
  ASSERT_TRUE(view.takeToolbar(next));
  EXPECT_EQ(view.shownPack(), second);
  EXPECT_EQ(tooltips(view), QStringList({"Arrow*", "Star"}));
}

TEST_F(ComponentsToolbarTest, AComponentOfAnotherPackLeadsTheBarAndDoesNothing) {
  storePack("Shapes", {{"Moon", componentOf("")}});
  // This component has the same content as Moon but another name. Moon stays unmarked below, so
  // equal content alone does not make a match.
  ComponentsToolbarView& view = makeBar(QuilletComponentItem("Elsewhere", componentOf("")));
  ASSERT_TRUE(view.foreignButton());
  EXPECT_EQ(view.foreignButton()->toolTip(), "Elsewhere");
  view.foreignButton()->click();
  // The foreign button only shows what the tool holds; a click on it must not report a choice.
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(tooltips(view), QStringList({"Moon"}));
}

TEST_F(ComponentsToolbarTest, AThumbnailThatDoesNotDecodeShowsThePlaceholder) {
  const QPixmap placeholder = componentThumbnail(componentOf("garbage"), 48);
  EXPECT_EQ(placeholder.size(), QSize(48, 48));
  QPixmap wide(96, 24);
  wide.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  wide.save(&buffer, "PNG");
  // The aspect ratio is kept: 96x24 fitted into 48 is halved to 48x12, not stretched or padded to
  // a square.
  EXPECT_EQ(componentThumbnail(QuilletComponent({.thumbnail = png, .elements = {}}), 48).size(), QSize(48, 12))
      << "fitted into the square";
}

// A document whose one tool is a stamp with the id "s", its bar shown in the option-bar card.
void ComponentsToolbarTest::openStampNote() {
  // The order matters: the file must exist before it is opened, and the stamp must be the current
  // tool with the bloc idle before the card is built on the tool cubit.
  auto [note, stem] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1")}}), QStringLiteral("One"));
  note = note.setInfo(DocumentInfo({.tools = List<Tool>({Tool(StampTool({.id = "s"}))})}))
             .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes"}));
  writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(note).data());
  // The location is relative to the documents directory, so "/a.qlet" names the file just written
  // under Documents.
  run(openInto(
      &doc, cubit.get(), shared,
      {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
  EditorController& controller = doc->controller();
  run(controller.toolCubit().changeTool(controller, {.index = 0, .select = true}));
  run(doc->bloc().idle());
  card = std::make_unique<ToolbarView>(controller.toolCubit(),
                                       OptionBarContext{.bloc = &doc->bloc(), .settings = cubit.get(), .fileSystem = fs.get()},
                                       false);
  card->show();
}

// Waits until the card shows a components bar that has finished loading, and returns null if that
// does not happen in time. The card owns the view, so the pointer must not be used once the card
// has replaced its bar.
ComponentsToolbarView* ComponentsToolbarTest::shownBar() {
  ComponentsToolbarView* shown = nullptr;
  waitFor([&] {
    // The card's bar may be missing or of another kind for now, so it is fetched and cast again on
    // each poll.
    shown = dynamic_cast<ComponentsToolbarView*>(card->bar());
    return shown && !shown->isLoading();
  });
  return shown && !shown->isLoading() ? shown : nullptr;
}

// Reads the bloc's current state on each call, so a test sees the stamp as it is after the latest
// event.
const StampTool* ComponentsToolbarTest::documentStamp() {
  return asEditing(doc->bloc().state())->info().tools()[0].as<StampTool>();
}

TEST_F(ComponentsToolbarTest, TheStampToolsBarSetsItsComponentInTheDocument) {
  storePack("Shapes", {{"Moon", componentOf("")}});
  openStampNote();
  ComponentsToolbarView* shown = shownBar();
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->componentButtons().size(), 1u);
  shown->componentButtons()[0]->click();
  // The click reaches the document through bloc events. They have to be finished before the
  // document's stamp is read.
  run(doc->bloc().idle());
  ASSERT_TRUE(documentStamp() && documentStamp()->component());
  EXPECT_EQ(documentStamp()->component()->name(), "Moon");
  // The pointers are compared first, so `shown` is not dereferenced if the card has replaced its
  // bar. Equality also shows that the view took over the new handler's description instead of
  // being rebuilt.
  ASSERT_TRUE(waitFor([&] { return card->bar() == shown && tooltips(*shown) == QStringList({"Moon*"}); }))
      << "the new stamp's bar is shown by the same controls";
}

TEST_F(ComponentsToolbarTest, ARightClickPlacesAComponentOnceAndKeepsTheToolsOwn) {
  storePack("Shapes", {{"Moon", componentOf("")}, {"Sun", componentOf("")}});
  openStampNote();
  EditorController& controller = doc->controller();
  ToolCubit& tools = controller.toolCubit();
  ComponentsToolbarView* shown = shownBar();
  ASSERT_TRUE(shown);
  ASSERT_EQ(tooltips(*shown), QStringList({"Moon", "Sun"}));
  EXPECT_TRUE(shown->componentButtons()[0]->toolTip().endsWith("Right-click to place it once"));
  // Returns a copy of the temporary stamp, so the result stays usable when the handler is
  // replaced. It is empty while there is no temporary handler or the handler is not a stamp.
  const auto temporaryStamp = [&]() -> std::optional<StampTool> {
    const HandlerPtr& handler = tools.state().temporaryHandler;
    const auto* stamp = handler ? dynamic_cast<const StampHandler*>(handler.get()) : nullptr;
    return stamp ? std::optional(stamp->data()) : std::nullopt;
  };

  const QPoint inside(4, 4);
  // The event is built by hand and needs both positions: `inside` relative to the button and the
  // same point on the screen.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, shown->componentButtons()[0]->mapToGlobal(inside));
  QApplication::sendEvent(shown->componentButtons()[0], &rightClick);
  ASSERT_TRUE(waitFor([&] { return temporaryStamp().has_value(); }));
  EXPECT_EQ(temporaryStamp()->component()->name(), "Moon");
  // The document's stamp has the id "s"; the one placed once has none, so it cannot be taken for a
  // tool of the bar.
  EXPECT_FALSE(temporaryStamp()->id());
  EXPECT_EQ(tools.state().temporaryState, TemporaryState::removeAfterRelease);

  // The once-stamp's own bar swaps what it places, still once; the document's stamp is untouched.
  ComponentsToolbarView* once = nullptr;
  // The mark on Moon tells this bar from the document stamp's, which has no component and marks
  // nothing. The bar is fetched anew because the card may have put another view in place of
  // `shown`.
  ASSERT_TRUE(waitFor([&] {
    once = dynamic_cast<ComponentsToolbarView*>(card->bar());
    return once && !once->isLoading() && tooltips(*once) == QStringList({"Moon*", "Sun"});
  }));
  // Taken before the click and compared after the bloc is idle, so that an event still queued
  // could not slip past the comparison.
  const auto before = doc->bloc().state();
  once->componentButtons()[1]->click();
  ASSERT_TRUE(waitFor([&] { return temporaryStamp() && temporaryStamp()->component()->name() == "Sun"; }));
  run(doc->bloc().idle());
  EXPECT_EQ(doc->bloc().state(), before) << "no tool of the bar changed";
  EXPECT_FALSE(documentStamp()->component());

  // The release of the press that stamps it ends it.
  tools.resetReleaseHandler(controller);
  EXPECT_FALSE(tools.state().temporaryHandler);
}

}  // namespace
}  // namespace quillet::test_support
