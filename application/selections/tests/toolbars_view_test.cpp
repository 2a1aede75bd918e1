// The tool-bars list over a real data directory with its packs and a real
// open document: which stored tool bar the document uses, applying one,
// saving the document's own, and packs that cannot be read.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/dialogs/packs/asset_dialog.h>
#include <application/selections/toolbars_view.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_tool.h>
#include <application/selections/document_panel.h>
#include <application/views/property/property_view.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <application/services/typed_file_systems.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace quillet::test_support {
namespace {

Tool pen(const char* id) { return Tool(PenTool({.id = QString::fromLatin1(id)})); }
Tool hand(const char* id) { return Tool(HandTool({.id = QString::fromLatin1(id)})); }

// Opens a real document and a real view over the storage that StorageTest provides. A test stores
// its packs first, then calls openWith and then makeView, because the view reads the packs when it
// is built and needs the document's bloc.
class ToolbarsViewTest : public StorageTest {
 protected:
  // The base owns the file system. The deleter does nothing, so this shared pointer can be handed
  // to openInto without ending the life of fs a second time.
  ToolbarsViewTest() : shared(fs.get(), [](QuilletFileSystem*) {}) { ensureChromeApplication(); }
  ~ToolbarsViewTest() override {
    // The view goes first: it holds a plain pointer to the document's bloc and a subscription to
    // it. Closing is a task and has to be run to its end before the members are destroyed.
    view.reset();
    if (doc && !doc->isClosed()) run(doc->close());
  }

  void openWith(std::vector<Tool> tools) {
    // The document is written to disk and then opened from there, so the tools reach the bloc by
    // way of a stored file and not by a shortcut in memory.
    auto [note, stem] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1")}}), QStringLiteral("One"));
    note = note.setInfo(DocumentInfo({.tools = List<Tool>(std::move(tools))}))
               .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes"}));
    writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(note).data());
    run(openInto(
        &doc, cubit.get(), shared,
        {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
  }
  // A stored pack with these tool bars; its key.
  QString storePack(const char* name, std::vector<std::pair<QString, std::vector<Tool>>> toolbars) {
    NoteData pack =
        NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = QString::fromLatin1(name)}));
    // setToolbar gives back a changed pack, which has to be assigned, or just the last bar would
    // be kept at best.
    for (auto& entry : toolbars) pack = setToolbar(pack, entry.first, Toolbar({.tools = List<Tool>(entry.second)}));
    QString key = run(fs->createPack(pack, std::nullopt));
    // The leading slash is cut so that the key equals the namespace the view reports in
    // chosenPacks.
    if (key.startsWith(u'/')) key.remove(0, 1);
    return key;
  }
  ToolbarsView& makeView() {
    // openWith must have run, as doc is dereferenced here. The constructor only starts the load,
    // so the rows are complete once isLoading turns false.
    view = std::make_unique<ToolbarsView>(
        ToolbarsViewContext{.bloc = &doc->bloc(), .fileSystem = fs.get(), .focusCanvas = [this] { ++focused; }});
    view->show();
    EXPECT_TRUE(waitFor([&] { return !view->isLoading(); }));
    return *view;
  }
  // (title, selected) of each row; the custom row as "*".
  std::vector<std::pair<QString, bool>> rows() {
    // The custom row's title is translated text, so a fixed mark stands in for it.
    std::vector<std::pair<QString, bool>> out;
    for (const auto& row : view->rows()) out.emplace_back(row.custom ? QStringLiteral("*") : row.title, row.selected);
    return out;
  }
  // The rows by title, for lists whose order is the pack's own.
  std::vector<std::pair<QString, bool>> sortedRows() {
    auto out = rows();
    std::sort(out.begin(), out.end());
    return out;
  }
  QStringList documentIds() {
    QStringList ids;
    // A tool without an id still takes a place in the list, which keeps the positions comparable.
    for (const Tool& tool : asEditing(doc->bloc().state())->info().tools()) ids.push_back(tool.id().value_or(""));
    return ids;
  }
  template <class W>
  W* openDialog(const char* name) {
    W* found = nullptr;
    // The dialogs are opened from a running task, so they are polled for among the visible
    // top-level windows. Null comes back when none shows up in time.
    waitFor([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<W*>(top); w && w->isVisible() && w->objectName() == QLatin1String(name))
          found = w;
      return found != nullptr;
    });
    return found;
  }
  // Answers the pack dialog of the running save with the pack at index and
  // the name, and the replace question (when one comes) with replace; gives
  // the name the dialog offered.
  QString answerSave(TaskProbe<void>& saving, int packIndex, const QString& name, std::optional<bool> replace,
                     const char* question = "replaceToolbar") {
    QString offered;
    AssetDialog* dialog = openDialog<AssetDialog>("assetDialog");
    EXPECT_TRUE(dialog);
    if (!dialog) return offered;
    // The offered name has to be read before the field is overwritten below.
    offered = dialog->nameField()->text();
    dialog->packField()->setCurrentIndex(packIndex);
    dialog->nameField()->setText(name);
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    // Without a value no question is looked for, and the save has to finish after the first dialog
    // alone.
    if (replace) {
      auto* asked = openDialog<QMessageBox>(question);
      EXPECT_TRUE(asked);
      if (asked) asked->button(*replace ? QMessageBox::Yes : QMessageBox::No)->click();
    }
    EXPECT_TRUE(waitFor([&] { return saving.done(); }));
    EXPECT_FALSE(saving.failed());
    return offered;
  }
  // Saves the document's tool bar as name into the pack at index.
  void saveAs(int packIndex, const QString& name, std::optional<bool> replace = std::nullopt) {
    TaskProbe<void> saving(view->saveCurrentToolbar());
    answerSave(saving, packIndex, name, replace);
  }
  std::optional<QStringList> storedIds(const QString& pack, const QString& name) {
    // A newly built pack system reads the pack, so the result comes from what was stored and not
    // from the view's own list. No value means the pack or the bar is absent, which differs from a
    // bar with an empty tool list.
    auto stored = run(fs->buildDefaultPackSystem()->getFile(pack));
    if (!stored) return std::nullopt;
    auto toolbar = getToolbar(*stored, name);
    if (!toolbar) return std::nullopt;
    QStringList ids;
    for (const Tool& tool : toolbar->tools()) ids.push_back(tool.id().value_or(""));
    return ids;
  }

  // Declared before doc and view, so it is destroyed after both of them.
  std::shared_ptr<QuilletFileSystem> shared;
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<ToolbarsView> view;
  int focused = 0;
};

TEST_F(ToolbarsViewTest, TheDocumentsOwnBarIsSavedAsAStoredOneThatThenIsCurrent) {
  // The stored bar has the id x and the document has p1 and h1. Nothing matches, so the custom row
  // leads the list and is the marked one.
  const QString pack = storePack("Mine", {{"Drawing", {pen("x")}}});
  openWith({pen("p1"), hand("h1")});
  makeView();
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"*", true}, {"Drawing", false}}));

  saveAs(0, "Everyday");
  EXPECT_EQ(storedIds(pack, "Everyday"), QStringList({"p1", "h1"}));
  EXPECT_EQ(sortedRows(), (std::vector<std::pair<QString, bool>>{{"Drawing", false}, {"Everyday", true}}))
      << "the reloaded list has the saved bar as the current one and no custom row";

  // The same name again asks first: No keeps the stored bar, Yes replaces it.
  doc->bloc().add(ToolsReplaced({.tools = List<Tool>{pen("p2")}}));
  run(doc->bloc().idle());
  saveAs(0, "Everyday", false);
  EXPECT_EQ(storedIds(pack, "Everyday"), QStringList({"p1", "h1"}));
  saveAs(0, "Everyday", true);
  EXPECT_EQ(storedIds(pack, "Everyday"), QStringList({"p2"}));
  // After the replacement the stored ids are p2 again like the document's, so the bar is marked
  // once more.
  EXPECT_EQ(sortedRows(), (std::vector<std::pair<QString, bool>>{{"Drawing", false}, {"Everyday", true}}));
}

TEST_F(ToolbarsViewTest, ApplyingReplacesTheWholeBarAndGivesTheKeyboardBackToTheCanvas) {
  storePack("Mine", {{"Two", {pen("a"), hand("b")}}, {"Twin", {pen("a"), hand("b")}}});
  openWith({pen("p1")});
  makeView();
  // Row 0 is the custom row, since p1 matches no stored bar. Row 1 is therefore the first stored
  // one, "Two".
  view->tapRow(1);
  run(doc->bloc().idle());
  EXPECT_EQ(documentIds(), QStringList({"a", "b"}));
  // The focus is handed back from a timer after the tap has returned, so it has to be waited for.
  ASSERT_TRUE(waitFor([&] { return focused == 1; }));
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Two", true}, {"Twin", false}}))
      << "of two bars with the same ids the first listed is current";

  // The current bar again still sends the replacement.
  const auto before = doc->bloc().state();
  // The custom row is gone now that "Two" matches, so "Two" has moved up to row 0.
  view->tapRow(0);
  run(doc->bloc().idle());
  EXPECT_NE(doc->bloc().state(), before);
}

TEST_F(ToolbarsViewTest, SearchAndPackFilterNarrowTheListAndHideTheCurrentOne) {
  const QString first = storePack("First", {{"Writing", {pen("p1")}}, {"Sketching", {pen("s")}}});
  const QString second = storePack("Second", {{"Geometry", {hand("g")}}});
  storePack("Empty", {});
  openWith({pen("p1")});
  makeView();
  ASSERT_EQ(view->packMenu()->actions().size(), 2) << "a pack without tool bars is not offered";
  EXPECT_EQ(view->packMenu()->actions()[0]->text(), "First");

  // The capitals check that case is ignored: "etc" is found in "Sketching" but neither in
  // "Writing" nor in "Geometry".
  view->searchField()->setText("ETC");
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Sketching", false}}))
      << "the current bar is hidden by the search: no row is marked and there is no custom row";
  // The search and the pack filter both have to let a row through, so the search is emptied before
  // the filter is tried alone.
  view->searchField()->clear();

  // Checking the action reaches setPackChosen through a queued call, hence the wait. The direct
  // calls to setPackChosen further down act at once.
  view->packMenu()->actions()[1]->setChecked(true);
  ASSERT_TRUE(waitFor([&] { return view->chosenPacks() == QStringList({second}); }));
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Geometry", false}}));
  view->setPackChosen(first, true);
  // Both packs are chosen now: two bars of the first and one of the second.
  EXPECT_EQ(rows().size(), 3u);
  view->setPackChosen(second, false);
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Writing", true}, {"Sketching", false}}));
}

TEST_F(ToolbarsViewTest, APackThatCannotBeReadIsNamedAndTheOthersStillShow) {
  storePack("Good", {{"Writing", {pen("w")}}});
  // Written straight into the pack directory, before the view exists, so that its first load meets
  // the file.
  writeBytes(data + QStringLiteral("/Packs/Broken.qlet"), "not an archive");
  openWith({pen("w")});
  makeView();
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Writing", true}}));
  EXPECT_EQ(view->unreadablePacks(), QStringList({"Broken.qlet"}));
  EXPECT_TRUE(view->errorText().contains("Broken.qlet"));
  // isVisible is true only when the parents are shown too, which makeView has seen to.
  EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("toolbarsError"))->isVisible());
}

TEST_F(ToolbarsViewTest, ASaveWithoutStoredPacksStartsTheBuiltInPacksStoredCopy) {
  openWith({pen("p1")});
  makeView();
  // The pack field offers an entry at index 0 although no pack was stored; the checks below find
  // the bar in Core.qlet.
  saveAs(0, "Mine");
  EXPECT_EQ(storedIds("Core.qlet", "Mine"), QStringList({"p1"}));
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, bool>>{{"Mine", true}}));
}

// The property card's save-preset button over the same packs.
TEST_F(ToolbarsViewTest, AToolIsSavedAsAPresetWithoutItsIdAskingBeforeOneOfTheSameName) {
  const QString pack = storePack("Mine", {});
  openWith({pen("p1")});
  ToolCubit& tools = doc->controller().toolCubit();
  PropertyView card(tools, *doc->controller().handlerHost());
  card.setDocumentPanelContext(std::make_shared<const DocumentPanelContext>(
      DocumentPanelContext{.bloc = &doc->bloc(), .controller = &doc->controller(), .fileSystem = fs.get()}));
  const Tool thick = Tool(PenTool({.id = QStringLiteral("p1"), .property = PenProperty({.strokeWidth = 9})}));
  tools.setSelection(Selection::from(thick));
  // The button is not there right after setSelection, so the card is given time to build it.
  ASSERT_TRUE(waitFor([&] { return card.findChild<QToolButton*>(QStringLiteral("propertySavePreset")) != nullptr; }));
  EXPECT_EQ(card.findChild<QToolButton*>(QStringLiteral("propertySavePreset"))->toolTip(), QStringLiteral("Save Presets"));

  // Reads the pack anew on each call, so every check sees what the last save left in storage.
  const auto stored = [&](const char* name) {
    auto file = run(fs->buildDefaultPackSystem()->getFile(pack));
    return file ? getToolPreset(*file, QString::fromLatin1(name)) : std::nullopt;
  };
  {
    TaskProbe<void> saving(card.saveToolPreset(thick));
    EXPECT_EQ(answerSave(saving, 0, "Thick", std::nullopt), QStringLiteral("Pen"))
        << "a tool without a name offers its kind's";
  }
  ASSERT_TRUE(stored("Thick"));
  // The width of 9 tells this preset from the one of width 2 that is saved under the same name
  // later.
  EXPECT_EQ(stored("Thick")->as<PenTool>()->property().strokeWidth(), 9);
  // Stored without an id (reading gives it a fresh one).
  const auto entry = run(fs->buildDefaultPackSystem()->getFile(pack))->getAsset("QLET/tool-presets/Thick.json");
  ASSERT_TRUE(entry);
  // The raw JSON is checked because a tool read back has an id again. isNull is false for a key
  // that is absent, so the entry must hold an explicit null.
  EXPECT_TRUE(QJsonDocument::fromJson(*entry).object().value("id").isNull()) << entry->toStdString();

  // The same name asks first: No keeps the stored preset, Yes replaces it.
  const Tool thin = Tool(PenTool({.id = QStringLiteral("p1"), .property = PenProperty({.strokeWidth = 2})}));
  // No has to come before Yes: the width is still 9 after the first pass and 2 after the second.
  // In the other order a No that replaced the preset would go unnoticed.
  for (const bool replace : {false, true}) {
    TaskProbe<void> saving(card.saveToolPreset(thin));
    answerSave(saving, 0, "Thick", replace, "replacePreset");
    EXPECT_EQ(stored("Thick")->as<PenTool>()->property().strokeWidth(), replace ? 2 : 9);
  }
}

}  // namespace
}  // namespace quillet::test_support
