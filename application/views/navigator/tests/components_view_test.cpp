// The navigator's components page over a real data directory: every pack's
// components as cards, narrowed by pack and by name, and a card placing its
// component through a temporary stamp of the open document's tool runtime.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/handlers/stamp_handler.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/navigator/components_view.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace quillet::test_support {
namespace {

// Each test stores its packs first, then opens a document and the view with openPage. The helpers
// shown and temporaryStamp turn the cards and the tool state into short strings to compare.
class ComponentsPageTest : public StorageTest {
 protected:
  // The fixture's fs keeps ownership, so the shared pointer gets a deleter that does nothing; a
  // normal one would delete fs twice. The application must exist before a test creates a widget.
  ComponentsPageTest() : shared(fs.get(), [](QuilletFileSystem*) {}) { ensureChromeApplication(); }
  // The view goes first because it was given the document's bloc and cubits. The document is then
  // closed and waited for while the base fixture's file system and workers still exist.
  ~ComponentsPageTest() override {
    page.reset();
    if (doc && !doc->isClosed()) run(doc->close());
  }

  void storeShapes(const char* name, const QStringList& components) {
    NoteData pack =
        NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = QString::fromLatin1(name)}));
    for (const QString& component : components)
      // The pack's name tells its components apart from their namesakes.
      pack = setComponent(pack, component, QuilletComponent({.thumbnail = QByteArray(name), .elements = {}}));
    run(fs->createPack(pack, std::nullopt));
  }
  // Writes a real document file, opens it through the file system and builds the view on its
  // controller. The location is relative to the Documents folder, so /a.qlet is the file written
  // there.
  ComponentsView& openPage() {
    auto [note, stem] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1")}}), QStringLiteral("One"));
    note = note.setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes"}));
    writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(note).data());
    run(openInto(
        &doc, cubit.get(), shared,
        {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
    EditorController& controller = doc->controller();
    page = std::make_unique<ComponentsView>(NavigatorSources{.bloc = doc->bloc(),
                                                             .transform = controller.transformCubit(),
                                                             .view = controller.viewCubit(),
                                                             .tools = &controller.toolCubit(),
                                                             .controller = &controller,
                                                             .fileSystem = fs.get()});
    page->show();
    // The packs are loaded asynchronously; without the wait a test could count the cards too
    // early.
    EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
    return *page;
  }
  // The card names in row order, with a star after a selected one, so a single comparison covers
  // text and selection.
  QStringList shown() const {
    QStringList names;
    for (int row = 0; row < page->cards()->count(); ++row)
      names.push_back(page->cards()->item(row)->text() + (page->isCardSelected(row) ? "*" : ""));
    return names;
  }
  // The temporary stamp's component as "name/pack".
  std::optional<QString> temporaryStamp() {
    // The cast gives null both when there is no temporary tool and when it is of another kind;
    // either way the result is empty.
    auto* stamp = dynamic_cast<const StampHandler*>(doc->controller().toolCubit().state().temporaryHandler.get());
    if (!stamp || !stamp->data().component()) return std::nullopt;
    const auto& component = *stamp->data().component();
    return component.name() + "/" + QString::fromLatin1(component.item().thumbnail().value_or(QByteArray()));
  }

  std::shared_ptr<QuilletFileSystem> shared;
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<ComponentsView> page;
};

// A stored pack with no components adds neither a card nor an entry to the pack menu.
TEST_F(ComponentsPageTest, WithoutComponentsOnlyTheSearchAndAnEmptyFilterShow) {
  storeShapes("Plain", {});
  ComponentsView& view = openPage();
  EXPECT_EQ(view.cards()->count(), 0);
  EXPECT_TRUE(view.packMenu()->actions().isEmpty());
}

TEST_F(ComponentsPageTest, CardsNarrowByPackAndNameAndACardBecomesTheTemporaryStamp) {
  storeShapes("Shapes", {"Star", "Moon"});
  storeShapes("Signs", {"Moon"});
  ComponentsView& view = openPage();
  // Star and Moon from Shapes plus Moon from Signs make three cards: components of the same name
  // aren't merged. The menu has one entry per pack.
  ASSERT_EQ(view.cards()->count(), 3);
  ASSERT_EQ(view.packMenu()->actions().size(), 2);

  // One pack chosen hides the others; unchecking the last shows all again.
  QAction* signs = nullptr;
  for (QAction* action : view.packMenu()->actions())
    if (action->text() == "Signs") signs = action;
  ASSERT_TRUE(signs);
  signs->setChecked(true);
  // Only the Moon of Signs is left. The test waits here, but expects the later filter changes to
  // show at once.
  ASSERT_TRUE(waitFor([&] { return view.cards()->count() == 1; }));
  EXPECT_EQ(shown(), QStringList{"Moon"});
  view.setPackSelected(view.selectedPacks().front(), false);
  EXPECT_EQ(view.cards()->count(), 3);

  // The odd capitals check that the search ignores case: sT is found in Star and not in Moon.
  view.searchField()->setText("sT");
  EXPECT_EQ(shown(), QStringList{"Star"});
  view.searchField()->clear();

  // Two components of one name are two cards, each placing its own.
  const int star = shown().indexOf("Star");
  // place takes the number stored in the card's user data, not its row, which shifts as filters
  // hide cards.
  view.place(view.cards()->item(star)->data(Qt::UserRole).toInt());
  ASSERT_TRUE(waitFor([&] { return temporaryStamp() == "Star/Shapes"; }));
  EXPECT_TRUE(waitFor([&] { return shown().contains("Star*"); }));
  // The stamp is meant for one use and is to go away after the release.
  EXPECT_EQ(doc->controller().toolCubit().state().temporaryState, TemporaryState::removeAfterRelease);
  QStringList placed;
  for (int row = 0; row < view.cards()->count(); ++row) {
    if (view.cards()->item(row)->text() != "Moon") continue;
    view.place(view.cards()->item(row)->data(Qt::UserRole).toInt());
    EXPECT_TRUE(waitFor([&] { return temporaryStamp() && temporaryStamp()->startsWith("Moon/"); }));
    placed.push_back(temporaryStamp().value_or(""));
    // Exactly one card is marked, and it is this row. The name alone wouldn't tell, as both cards
    // read Moon.
    EXPECT_TRUE(waitFor([&] { return shown().filter("*").size() == 1 && view.isCardSelected(row); }))
        << shown().join(",").toStdString();
  }
  // The order of the two Moon cards doesn't matter, so the list is sorted. Both packs must appear,
  // which fails if the two cards place the same component.
  placed.sort();
  EXPECT_EQ(placed, (QStringList{"Moon/Shapes", "Moon/Signs"}));
}

}  // namespace
}  // namespace quillet::test_support
