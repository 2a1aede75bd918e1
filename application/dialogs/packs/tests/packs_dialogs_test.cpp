// The pack dialogs over a real data directory: the palette picker and the
// store it writes, the pack editor and its sections, the pack manager with
// its questions, imports and exports, and a component made of an area.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/dialogs/packs/add_to_pack.h>
#include <application/dialogs/packs/asset_dialog.h>
#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/dialogs/packs/pack_dialog.h>
#include <application/dialogs/packs/packs_dialog.h>
#include <application/models/document_defaults.h>
#include <application/models/viewport.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <async_state/time/manual_scheduler.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quillet::test_support {
namespace {

// The metadata is replaced as a whole: type, name and author are set here, and other fields are
// left as FileMetadata makes them.
NoteData packNamed(const QString& name, const QString& author = {}) {
  return DocumentDefaults::createPack().setMetadata(
      FileMetadata({.type = NoteFileType::pack, .name = name, .author = author}));
}

// The reverse of colorsOf(): order and duplicates are kept, so a palette can be compared with a
// plain list of numbers.
ColorPalette paletteOf(std::vector<std::uint32_t> colors) {
  std::vector<SRGBColor> values;
  for (std::uint32_t c : colors) values.push_back(SRGBColor(c));
  return ColorPalette({.colors = List<SRGBColor>(std::move(values))});
}

// A missing palette and an empty one both give an empty list. A test that must tell them apart has
// to check first that the palette is there.
std::vector<std::uint32_t> colorsOf(const std::optional<ColorPalette>& palette) {
  std::vector<std::uint32_t> colors;
  if (palette)
    for (SRGBColor c : palette->colors().vec()) colors.push_back(c.value());
  return colors;
}

// Tests run against the fixture's file system, with the system's file dialogs answered by a
// recording plugin. A task that waits for a dialog is held in a TaskProbe, so the test can go on
// to find the dialog, answer it and then wait for the task to be done.
class PackDialogsTest : public StorageTest {
 protected:
  PackDialogsTest() { ensureChromeApplication(); }
  ~PackDialogsTest() override {
    // Parented dialogs go with their parent: guard every one first.
    std::vector<QPointer<QDialog>> dialogs;
    // Dialogs opened without a parent have no owner to delete them, so leftovers are collected
    // here. Those a test kept on its stack are gone by now. Deleting one dialog may take a child
    // dialog with it; its QPointer then reads null and the delete does nothing.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(top)) dialogs.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
    // The document is closed after the dialogs are deleted, because a dialog's context may point
    // at its bloc. A test that opened no document leaves doc null.
    if (doc && !doc->isClosed()) run(doc->close());
  }

  // The visible top-level widget of that name and type.
  template <class W>
  W* shown(const QString& name) {
    // Questions appear some time after the call that causes them, so this polls. The result is
    // null when the wait runs out, which is why callers assert on it before use. With several
    // matches the last one in the list wins.
    W* found = nullptr;
    waitFor([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<W*>(top); w && w->isVisible() && w->objectName() == name) found = w;
      return found != nullptr;
    });
    return found;
  }
  // Answers the kit's name dialog with the text; false when none came.
  bool answerName(const QString& dialogName, const QString& text) {
    // True says only that the dialog came and was submitted. A name the dialog refuses leaves it
    // open, so callers still wait for the effect of the name.
    auto* dialog = shown<NameDialog>(dialogName);
    if (!dialog) return false;
    dialog->field()->setText(text);
    dialog->submit();
    return true;
  }
  void clickButton(QWidget* dialog, const char* name) {
    // A failed assertion here returns from this helper alone. The calling test carries on, and its
    // next wait is likely to fail as well.
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    button->click();
  }
  // Reads through a pack system built for this call, so the answer is what was written and not
  // what a dialog holds in memory. No connection means the local store.
  std::optional<NoteData> stored(const QString& key, std::optional<ExternalStorage> connection = std::nullopt) {
    return run(fs->buildPackSystem(connection)->getFile(key));
  }
  QStringList storedKeys(std::optional<ExternalStorage> connection = std::nullopt) {
    // Used to prove absence as well as presence, so the store is initialised before its keys are
    // listed.
    auto store = fs->buildPackSystem(connection);
    run(store->initialize());
    return run(store->getKeys());
  }
  // Empty both without a host and without a current message, so it can be polled in waitFor()
  // before any message has come.
  QString snackText(QWidget* over) {
    SnackBarHost* host = SnackBarHost::of(over);
    return host && host->current() ? host->current()->text() : QString();
  }

  // Declared ahead of plugin, which is built with it: members are constructed in this order and
  // destroyed in reverse, so the messenger outlives the plugin.
  PlatformMessenger messenger;
  // What the system's file dialogs answer: a list of {name, path}, or a path to save to.
  QVariant pickReply;
  QString saveFolder;
  // The handler reads pickReply and saveFolder at call time, so a test may set them after
  // construction. A save request is answered with the folder and the suggested name, for example
  // "out" and "output.zip" give "out/output.zip". Other methods get pickReply whatever they ask.
  RecordingPlugin plugin{messenger, sysapi::kChannel, [this](const MethodCall& call, MethodResult& result) {
                           if (call.method == sysapi::kGetSavePath) {
                             result.success(saveFolder + u'/' +
                                            call.arguments.toMap().value(QStringLiteral("name")).toString());
                             return;
                           }
                           result.success(pickReply);
                         }};
  // The bloc is left unset. Tests that need an open document take this context and set the bloc
  // themselves.
  PackEditorContext context() { return {.fileSystem = fs.get(), .messenger = &messenger}; }
  // The answer is a list holding one file, whose name is the last part of the path. The reply
  // stays in place for later picks until it is set again.
  void pickFile(const QString& path) {
    pickReply = QVariantList{QVariantMap{{"name", QFileInfo(path).fileName()}, {"path", path}}};
  }

  // Filled by openInto() in the tests that need a document; the destructor closes it.
  std::unique_ptr<EditorDocument> doc;
};

// --- the palette picker ---

TEST_F(PackDialogsTest, ThePickerEditsThePaletteInTheStoreItReadItFromWithADavLikeDefaultElsewhere) {
  // The default connection is another storage: the picker still reads and
  // writes the local one, where the palettes it lists come from.
  const LocalStorage box({.name = "Box", .paths = Map<QString>().inserted(QString(), dir.filePath("box"))});
  setConnections({box});
  given([&](const QuilletSettings& s) { return s.withDefaultRemote(ExternalStorage(box).identifier()); });
  // A user's pack is stored too, so the location check below shows that the built-in pack is put
  // ahead of another one.
  NoteData user = setPalette(packNamed("Mine"), "Only", paletteOf({0xFF112233}));
  run(fs->createPack(user, std::nullopt));

  auto* picker = openColorPalettePicker(nullptr, fs.get(), {.viewMode = true});
  ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
  // The built-in pack comes first and has palettes.
  ASSERT_TRUE(picker->location());
  EXPECT_EQ(picker->location()->namespace_(), "Core.qlet");
  EXPECT_EQ(picker->paletteLabel()->text(), picker->location()->key());
  // The colours are read from the picker and not written out here, so the test does not depend on
  // what the built-in palette holds. Three are needed because the colour at index 2 is deleted
  // below.
  const std::vector<std::uint32_t> before = colorsOf(picker->palette());
  ASSERT_GE(before.size(), 3u);
  EXPECT_FALSE(picker->customButton()) << "no Custom in view mode";

  // Quick edits: add a colour the palette has already, then delete the third.
  picker->addColor(SRGBColor(before[0]));
  // The index counts from zero, so 2 is the third swatch. Deleting takes two steps: the tile in
  // the sheet, then the confirmation.
  picker->showColorOperations(2);
  auto* sheet = shown<BottomSheet>("colorOperations");
  ASSERT_TRUE(sheet);
  sheet->findChild<VireoListTile*>("deleteColor")->tapped();
  auto* confirm = shown<QDialog>("deleteDialog");
  ASSERT_TRUE(confirm);
  clickButton(confirm, "deleteYes");
  // The same two edits on a plain list: a, b, c becomes a, b, c, a and then a, b, a. The repeated
  // colour has to stay, so a palette may hold duplicates.
  std::vector<std::uint32_t> expected = before;
  expected.push_back(before[0]);
  expected.erase(expected.begin() + 2);
  // The palette on display can change before its writes have finished. Waiting for pendingWrites()
  // to reach zero makes the read from the store below meaningful.
  ASSERT_TRUE(waitFor([&] { return picker->pendingWrites() == 0 && colorsOf(picker->palette()) == expected; }));
  EXPECT_EQ(picker->swatches().size(), expected.size());

  const std::optional<NoteData> core = stored("Core.qlet");
  ASSERT_TRUE(core) << "the edit lands in the local store";
  EXPECT_EQ(colorsOf(getPalette(*core, picker->location()->key())), expected);
  // The key is looked for with and without its leading slash, so a change in how keys are written
  // cannot hide a pack stored in the wrong place.
  EXPECT_FALSE(storedKeys(box).contains("/Core.qlet")) << storedKeys(box).join(", ").toStdString();
  EXPECT_FALSE(storedKeys(box).contains("Core.qlet"));

  // A swatch tap closes the dialog with its colour, in view mode too.
  std::optional<SRGBColor> chosen;
  // The choice is read while finished is being emitted, so the test need not touch the picker once
  // it has closed. Index 1 lies before the deleted colour, so it is the same colour before and
  // after the edits.
  QObject::connect(picker, &QDialog::finished, [&] { chosen = picker->chosen(); });
  picker->swatches()[1]->click();
  ASSERT_TRUE(waitFor([&] { return chosen.has_value(); }));
  EXPECT_EQ(chosen->value(), expected[1]);
}

TEST_F(PackDialogsTest, ThePackEditorsPaletteIsReportedNotStoredAndARenameIsChecked) {
  // One entry for each call of onChanged: the colours, and the name if the report carries one.
  std::vector<std::pair<std::vector<std::uint32_t>, std::optional<QString>>> reports;
  ColorPalettePickerDialog picker(nullptr, fs.get(),
                                  {.viewMode = true,
                                   .palette = paletteOf({0xFFFF0000}),
                                   .paletteName = "Warm",
                                   .onChanged = [&](const ColorPalette& p, const std::optional<QString>& name)
                                       -> std::optional<QString> {
                                     reports.emplace_back(colorsOf(p), name);
                                     // A returned text is a refusal and its wording is shown under
                                     // the name field; nullopt accepts the change.
                                     if (name && name->isEmpty()) return QStringLiteral("empty");
                                     return std::nullopt;
                                   }});
  picker.show();
  ASSERT_TRUE(picker.nameField());
  EXPECT_FALSE(picker.selectButton());
  // The typed letter goes to the end of the name given at opening, so the first report carries
  // "WarmH".
  QTest::keyClicks(picker.nameField(), "H");
  // An emptied field is reported too; the editor's refusal shows under it.
  picker.nameField()->setText("");
  // QLineEdit emits textEdited for typing but not for setText(), so the signal is raised by hand.
  // Without it the picker would not hear of the new text.
  Q_EMIT picker.nameField()->textEdited("");
  EXPECT_TRUE(picker.nameError()->isVisibleTo(&picker));
  EXPECT_EQ(picker.nameError()->text(), "empty");
  picker.addColor(SRGBColor(0xFF00FF00));
  // The typed letter, the emptied name and the added colour make three reports.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().second, QString("WarmH"));
  EXPECT_EQ(reports.back().first, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00}));
  // A colour edit reports no name, even while a refused text stands in the field, so it cannot
  // bring that refused name back.
  EXPECT_FALSE(reports.back().second);
  // With a palette handed in, edits go to the callback alone and the built-in pack is not written
  // to the store.
  EXPECT_FALSE(storedKeys().contains("Core.qlet"));
}

TEST_F(PackDialogsTest, ThePickerOpensWithItsTitleAndSwatchesInRowsAndKeepsItsSizeAfterARefusedName) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  // As a colour field opens it: the palette loads once it shows.
  auto* picker = openColorPalettePicker(&window, fs.get(), {});
  ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
  QApplication::processEvents();
  // Rows of swatches, each wholly in view, with no scrolling.
  ASSERT_GE(picker->swatches().size(), 4);
  // Equal heights for the first and fourth swatch mean that a row holds at least four. Both points
  // are mapped to the picker, so the result does not depend on how the swatches are nested.
  EXPECT_EQ(picker->swatches()[3]->mapTo(picker, QPoint()).y(), picker->swatches()[0]->mapTo(picker, QPoint()).y());
  // The visible region shrinks where a parent clips the widget, so a swatch cut off by a scroll
  // area would be smaller here than its own size.
  for (ColorButton* swatch : picker->swatches())
    EXPECT_EQ(swatch->visibleRegion().boundingRect().size(), swatch->size());
  // Its title, and a way to close it.
  auto* title = picker->findChild<QLabel*>(QStringLiteral("paletteDialogTitle"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), picker->windowTitle());
  auto* close = picker->findChild<QToolButton*>(QStringLiteral("closePalettePicker"));
  ASSERT_TRUE(close);
  close->click();
  EXPECT_FALSE(picker->isVisible());

  // The pack editor's palette: a refused name shows under the field and
  // the dialog keeps its size.
  ColorPalettePickerDialog editing(
      &window, fs.get(),
      {.viewMode = true,
       .palette = paletteOf({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF111111, 0xFF222222, 0xFF333333}),
       .paletteName = "Warm",
       .onChanged = [](const ColorPalette&, const std::optional<QString>& name) -> std::optional<QString> {
         if (name && name->isEmpty()) return QStringLiteral("A palette needs a name");
         return std::nullopt;
       }});
  editing.show();
  QApplication::processEvents();
  // Measured after the pending layout events have run; a size taken straight after show() might
  // not be the settled one.
  const QSize opened = editing.size();
  editing.nameField()->setText("");
  Q_EMIT editing.nameField()->textEdited("");
  QApplication::processEvents();
  ASSERT_TRUE(editing.nameError()->isVisibleTo(&editing));
  // The error text must not widen the dialog. Its height may grow to make room for the line, but
  // must not shrink.
  EXPECT_EQ(editing.width(), opened.width());
  EXPECT_GE(editing.height(), opened.height());
}

// --- the pack editor ---

TEST_F(PackDialogsTest, TheEditorStampsEveryChangeAndCountsItsSections) {
  // No pack is passed, which is what puts the editor in its creating state and labels the button
  // "Create".
  PackDialog editor(nullptr, std::nullopt, context());
  editor.resize(1000, 760);
  editor.show();
  EXPECT_TRUE(editor.isCreating());
  EXPECT_EQ(editor.confirmButton()->text(), "Create");
  auto* general = dynamic_cast<GeneralPackView*>(editor.sectionView());
  ASSERT_TRUE(general);
  const std::optional<QDateTime> created = editor.pack().getMetadata()->updatedAt();
  // The time stamp counts milliseconds. Without the pause the edit could fall in the same one as
  // the creation, and the strict comparison below would fail.
  QTest::qWait(2);
  QTest::keyClicks(general->nameField(), "S");
  EXPECT_EQ(editor.pack().getMetadata()->name(), "S");
  EXPECT_GT(*editor.pack().getMetadata()->updatedAt(), *created);
  EXPECT_EQ(editor.findChild<QLabel*>("packNavigationTitle")->text(), "S");

  editor.setSection(PackSection::styles);
  auto* styles = dynamic_cast<PackItemsView*>(editor.sectionView());
  ASSERT_TRUE(styles);
  styles->actionButton()->click();
  ASSERT_TRUE(answerName("createItemDialog", "Body"));
  // The style is added only after the name dialog has been answered and the waiting task resumes,
  // so the pack is polled.
  ASSERT_TRUE(waitFor([&] { return getStyles(editor.pack()) == QStringList({"Body"}); }));
  EXPECT_EQ(getStyle(editor.pack(), "Body")->fontFamily(), "Roboto");
  EXPECT_EQ(editor.findChild<QLabel*>("packSectionCount")->text(), "1");

  // The narrow form keeps the section and the pack, its navigation in a drawer.
  editor.resize(700, 700);
  // The two widths used here, 700 and 1000, lie on either side of the switch between the forms.
  // The switch is awaited because it need not happen within resize().
  ASSERT_TRUE(waitFor([&] { return !editor.isWide(); }));
  EXPECT_EQ(editor.section(), PackSection::styles);
  editor.openDrawer();
  EXPECT_TRUE(editor.drawer()->isVisible());
  // Emits the list's signal as a click on the first row would. That one signal must both change
  // the section and close the drawer.
  editor.navigation()->itemClicked(editor.navigation()->item(0));
  EXPECT_EQ(editor.section(), PackSection::general);
  EXPECT_FALSE(editor.drawer()->isVisible());
  editor.resize(1000, 760);
  ASSERT_TRUE(waitFor([&] { return editor.isWide(); }));
  // The style survives going narrow and wide again, so the pack does not live in the widgets that
  // are swapped.
  EXPECT_EQ(getStyles(editor.pack()), QStringList({"Body"}));
}

TEST_F(PackDialogsTest, APaletteRenamedInThePickerKeepsItsNameThroughTheColourEditsAfter) {
  PackDialog editor(nullptr, setPalette(packNamed("P"), "Warm", paletteOf({0xFFFF0000})), context());
  editor.show();
  editor.setSection(PackSection::palettes);
  auto* palettes = dynamic_cast<PackItemsView*>(editor.sectionView());
  ASSERT_TRUE(palettes);
  palettes->tap("Warm");
  ColorPalettePickerDialog* picker = palettes->openPicker();
  ASSERT_TRUE(picker);
  // A name that cannot be a file name is refused and shown; the palette stays.
  picker->nameField()->setText("..");
  // setText() alone emits no textEdited, so each new name is announced by hand here.
  Q_EMIT picker->nameField()->textEdited("..");
  EXPECT_EQ(getPalettes(editor.pack()), QStringList({"Warm"}));
  EXPECT_TRUE(picker->nameError()->isVisibleTo(picker));
  picker->nameField()->setText("Hot");
  Q_EMIT picker->nameField()->textEdited("Hot");
  picker->addColor(SRGBColor(0xFF0000FF));
  // The colour edit carries no name of its own, so the section has to remember the rename. If it
  // still used the name the picker was opened with, the new colour would land in "Warm" and bring
  // that palette back beside "Hot".
  EXPECT_EQ(getPalettes(editor.pack()), QStringList({"Hot"}));
  EXPECT_EQ(colorsOf(getPalette(editor.pack(), "Hot")), (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF}));
  EXPECT_FALSE(picker->nameError()->isVisibleTo(picker));

  // A new palette starts empty; Cancel drops everything.
  palettes = dynamic_cast<PackItemsView*>(editor.sectionView());
  palettes->actionButton()->click();
  ASSERT_TRUE(answerName("createItemDialog", "Blank"));
  ASSERT_TRUE(waitFor([&] { return getPalettes(editor.pack()).contains("Blank"); }));
  // The wait above has already shown that "Blank" exists. That matters because colorsOf() gives an
  // empty list for a missing palette too.
  EXPECT_TRUE(colorsOf(getPalette(editor.pack(), "Blank")).empty());
}

TEST_F(PackDialogsTest, TexturesAreImportedUnderFreeNamesAndRenamedWithTheirExtension) {
  const QString file = dir.filePath("paper.png");
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(file));
  // The pack already holds a "paper.png" with other bytes, so importing a file of that name has to
  // find a free one. The counter goes before the extension: "paper (1).png".
  PackDialog editor(nullptr, setTexture(packNamed("P"), "paper.png", "old"), context());
  editor.show();
  editor.setSection(PackSection::textures);
  auto* textures = dynamic_cast<PackItemsView*>(editor.sectionView());
  pickFile(file);
  run(textures->importTexture());
  EXPECT_EQ(getTextures(editor.pack()), QStringList({"paper.png", "paper (1).png"}));

  textures = dynamic_cast<PackItemsView*>(editor.sectionView());
  // Started in a probe because the rename waits for its dialog; run() would wait for a task that
  // nobody answers.
  TaskProbe<void> renaming(textures->rename("paper (1).png"));
  auto* dialog = shown<NameDialog>("renameItemDialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->field()->text(), "paper (1)");
  // Taken once the extension is added back: refused, the dialog stays.
  dialog->field()->setText("paper");
  dialog->submit();
  // The extension is hidden in the field and put back before the check, so "paper" is compared as
  // "paper.png", which is taken.
  EXPECT_EQ(dialog->errorLabel()->text(), "This element already exists");
  dialog->field()->setText("grain");
  dialog->submit();
  ASSERT_TRUE(waitFor([&] { return renaming.done(); }));
  // The renamed texture keeps its place in the list.
  EXPECT_EQ(getTextures(editor.pack()), QStringList({"paper.png", "grain.png"}));
  // The size is that of the picked file and not the three bytes of the older texture, so the
  // renamed entry is the imported one.
  EXPECT_EQ(getTexture(editor.pack(), "grain.png")->size(), QFile(file).size());

  textures = dynamic_cast<PackItemsView*>(editor.sectionView());
  // Deleting a texture in the editor asks no question: the list is checked straight after the
  // click.
  textures->deleteButton("paper.png")->click();
  EXPECT_EQ(getTextures(editor.pack()), QStringList({"grain.png"}));
}

// --- the pack manager ---

TEST_F(PackDialogsTest, TheManagerListsSearchesAndWidensWithTheNumberOfPacks) {
  auto* manager = openPacksDialog(nullptr, {.hideDocumentActions = true, .context = context()});
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));
  EXPECT_TRUE(manager->shownKeys().isEmpty());
  EXPECT_TRUE(manager->findChild<QLabel*>("emptyTitle"));
  EXPECT_FALSE(manager->bundledButton());

  run(fs->createPack(packNamed("Shapes", "Toolmaker"), std::nullopt));
  run(fs->createPack(setComponent(packNamed("Arrows"), "Up", QuilletComponent()), std::nullopt));
  // The packs were written to the file system directly, so the manager is told to read it again.
  run(manager->refresh());
  // Stored as Shapes and then Arrows but listed the other way round, so the list is sorted.
  EXPECT_EQ(manager->shownKeys(), QStringList({"Arrows.qlet", "Shapes.qlet"}));
  // The match ignores case and the trailing space, and looks at the author: "TOOL " finds
  // "Toolmaker", while the pack's own name has no such text.
  manager->searchField()->setText("TOOL ");
  EXPECT_EQ(manager->shownKeys(), QStringList({"Shapes.qlet"}));
  manager->searchField()->setText("nothing like it");
  EXPECT_TRUE(manager->shownKeys().isEmpty());
  // The state it replaced is deleted later.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(manager->findChild<QLabel*>("emptyTitle")->text(), "No results found");
  manager->searchField()->clear();
  // The card of a pack with one component shows one chip.
  QWidget* arrows = manager->card("Arrows.qlet");
  ASSERT_TRUE(arrows);
  EXPECT_EQ(arrows->findChildren<QFrame*>("countChip").size(), 1);
  EXPECT_TRUE(manager->card("Shapes.qlet")->findChild<QLabel*>("noElements"));
  EXPECT_EQ(manager->cardMenu("Shapes.qlet")->actions().size(), 2) << "export and delete, no bundle";
}

TEST_F(PackDialogsTest, DeletingAPackAndReplacingACustomisedCorePackAskFirst) {
  run(fs->createPack(packNamed("Shapes"), std::nullopt));
  // The file name is given apart from the pack's name, so a pack called "Core copy" is stored as
  // the core pack. Its palette "Mine" marks the customised copy.
  run(fs->createPack(setPalette(packNamed("Core copy"), "Mine", paletteOf({1})), std::nullopt, QString("Core.qlet")));
  auto* manager = openPacksDialog(nullptr, {.context = context()});
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));

  // Refusing comes first, since agreeing removes the pack that both rounds need.
  for (const bool yes : {false, true}) {
    TaskProbe<void> deleting(manager->deletePack("Shapes.qlet"));
    auto* question = shown<QDialog>("deleteDialog");
    ASSERT_TRUE(question);
    clickButton(question, yes ? "deleteYes" : "deleteNo");
    ASSERT_TRUE(waitFor([&] { return deleting.done(); }));
    EXPECT_EQ(stored("Shapes.qlet").has_value(), !yes);
  }

  for (const bool yes : {false, true}) {
    TaskProbe<void> installing(manager->importCorePack());
    auto* question = shown<QMessageBox>("replaceCorePack");
    ASSERT_TRUE(question);
    question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    ASSERT_TRUE(waitFor([&] { return installing.done(); }));
    ASSERT_FALSE(installing.failed());
    const std::optional<NoteData> core = stored("Core.qlet");
    ASSERT_TRUE(core);
    // "Mine" is still there after No and gone after Yes, which tells a kept copy from a replaced
    // one; the file exists in both cases.
    EXPECT_EQ(getPalettes(*core).contains("Mine"), !yes);
  }
  // Without a stored copy the core pack goes in without a question.
  run(fs->buildPackSystem()->deleteFile("Core.qlet"));
  // Plain run() is enough here because no dialog should open. If one did, nothing would answer it
  // and the task could not finish.
  run(manager->importCorePack());
  EXPECT_TRUE(stored("Core.qlet").has_value());
}

TEST_F(PackDialogsTest, PacksRoundTripThroughCreateEditImportAndExport) {
  saveFolder = dir.filePath("out");
  // The plugin answers with a path and creates nothing, so the folder has to exist before an
  // export writes to it.
  QDir().mkpath(saveFolder);
  auto* manager = openPacksDialog(nullptr, {.context = context()});
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));

  // Create: a nameless pack is stored as pack.qlet.
  TaskProbe<void> creating(manager->makeNewPack());
  ASSERT_TRUE(waitFor([&] { return manager->openEditor() && manager->openEditor()->isVisible(); }));
  manager->openEditor()->confirmButton()->click();
  ASSERT_TRUE(waitFor([&] { return creating.done(); }));
  EXPECT_EQ(manager->shownKeys(), QStringList({"pack.qlet"}));

  // Edit: a palette and a component name; Save writes it over the stored one.
  TaskProbe<void> editing(manager->openPackEditor("pack.qlet"));
  ASSERT_TRUE(waitFor([&] { return manager->openEditor() && manager->openEditor()->isVisible(); }));
  PackDialog* editor = manager->openEditor();
  // Both edits are nested into one new pack value and handed over in a single change, as a section
  // would do.
  editor->change(setComponent(setPalette(editor->pack(), "Sea", paletteOf({0xFF0000FF})), "Wave", QuilletComponent()));
  editor->setSection(PackSection::components);
  TaskProbe<void> renaming(dynamic_cast<PackItemsView*>(editor->sectionView())->rename("Wave"));
  ASSERT_TRUE(answerName("renameItemDialog", "Swell"));
  ASSERT_TRUE(waitFor([&] { return renaming.done(); }));
  editor->confirmButton()->click();
  // The task ends after the editor has closed and its pack is saved, so the store is read only
  // then.
  ASSERT_TRUE(waitFor([&] { return editing.done(); }));
  std::optional<NoteData> pack = stored("pack.qlet");
  ASSERT_TRUE(pack);
  EXPECT_EQ(getComponents(*pack), QStringList({"Swell"}));
  EXPECT_EQ(colorsOf(getPalette(*pack, "Sea")), (std::vector<std::uint32_t>{0xFF0000FF}));

  // Export one as its text form, then import it back: Shapes.tqlet becomes Shapes.qlet.
  run(manager->exportPack("pack.qlet", true));
  // The manager suggests the name "output.tqlet" and the plugin puts the folder in front of it.
  const QString exported = saveFolder + "/output.tqlet";
  ASSERT_TRUE(QFile::exists(exported));
  // Copied under another name because the key of an imported pack comes from its file name. The
  // import then makes a second pack and leaves "pack.qlet" as it is.
  ASSERT_TRUE(QFile::copy(exported, dir.filePath("Shapes.tqlet")));
  pickFile(dir.filePath("Shapes.tqlet"));
  TaskProbe<void> importing(manager->importPack());
  auto* question = shown<QDialog>("packImportDialog");
  ASSERT_TRUE(question);
  clickButton(question, "import");
  ASSERT_TRUE(waitFor([&] { return importing.done(); }));
  ASSERT_FALSE(importing.failed());
  pack = stored("Shapes.qlet");
  ASSERT_TRUE(pack);
  EXPECT_EQ(getComponents(*pack), QStringList({"Swell"}));

  // Export all as raw files: one entry per pack.
  run(manager->exportPacks(true));
  const auto archive = ZipArchive::open(readBytes(saveFolder + "/output.zip"));
  QStringList names;
  for (const auto& entry : archive->entries()) names.push_back(entry.name);
  // Sorted so that the order of entries in the archive does not matter. The sort is
  // case-sensitive, which puts "Shapes" before "pack".
  names.sort();
  EXPECT_EQ(names, QStringList({"Shapes.tqlet", "pack.tqlet"}));
}

TEST_F(PackDialogsTest, AFailedOperationIsShownAndTheManagerStaysUsable) {
  // A connection whose pack folder is switched off refuses every write.
  const LocalStorage box({.name = "Box",
                          .paths = Map<QString>({{QString(), dir.filePath("box")}, {QStringLiteral("packs"), QString()}})});
  setConnections({box});
  auto* manager = openPacksDialog(nullptr, {.context = context()});
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));
  manager->setConnection(ExternalStorage(box));
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));
  // Triggered from the menu and not called as a task, so the failure has to go through the
  // manager's own error display and not come back to the test.
  manager->importButton()->menu()->actions().at(1)->trigger();  // "Import core pack"
  ASSERT_TRUE(waitFor([&] { return snackText(manager).contains("disabled"); })) << snackText(manager).toStdString();
  EXPECT_TRUE(manager->isVisible());
  SnackBarHost::of(manager)->dismiss();
  // Not a pack: said so, nothing stored.
  writeBytes(dir.filePath("note.qlet"), DocumentDefaults::createPack()
                                            .setMetadata(FileMetadata({.type = NoteFileType::document}))
                                            .exportAsBytes());
  // Back on the local store, which accepts writes. The refusal that follows is therefore due to
  // the file and not to the connection.
  manager->setConnection(std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }));
  pickFile(dir.filePath("note.qlet"));
  manager->importButton()->menu()->actions().at(0)->trigger();
  ASSERT_TRUE(waitFor([&] { return snackText(manager).contains("not a pack"); })) << snackText(manager).toStdString();
  EXPECT_TRUE(storedKeys().isEmpty());
}

TEST_F(PackDialogsTest, APackOfTheDocumentIsInstalledUnderAFileNameIntoTheDefaultStore) {
  NoteData note = DocumentDefaults::createDocument();
  // The note carries the pack inside itself under "Set: A", a name with a colon that the stored
  // file name cannot keep.
  note = setBundledPack(note, packNamed("Set: A", "Ann"), QString("Set: A"));
  writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(note).data());
  // The fixture owns the file system. The shared pointer gets a deleter that does nothing, so the
  // document only borrows it and must be closed before the fixture's file system goes.
  run(openInto(&doc, cubit.get(), std::shared_ptr<QuilletFileSystem>(fs.get(), [](QuilletFileSystem*) {}),
               {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
  PackEditorContext withDocument = context();
  withDocument.bloc = &doc->bloc();
  int installed = 0;
  BundledPacksDialog bundled(nullptr, withDocument, [&] { ++installed; });
  bundled.show();
  ASSERT_EQ(bundled.names(), QStringList({"Set: A"}));
  EXPECT_TRUE(bundled.list()->item(0)->text().contains("by Ann"));
  TaskProbe<void> installing(bundled.install("Set: A"));
  auto* question = shown<QDialog>("packImportDialog");
  ASSERT_TRUE(question);
  clickButton(question, "import");
  ASSERT_TRUE(waitFor([&] { return installing.done(); }));
  // The callback runs once for the one installed pack.
  EXPECT_EQ(installed, 1);
  // The colon becomes an underscore and the space stays: "Set: A" is stored as "Set_ A.qlet".
  EXPECT_TRUE(stored("Set_ A.qlet").has_value()) << storedKeys().join(", ").toStdString();
}

// --- a component made of an area ---

TEST_F(PackDialogsTest, AnAreaBecomesAComponentAroundTheOriginWithAThumbnail640Wide) {
  ManualScheduler clock;
  RendererCubit renderer{clock, [] { return RenderResolution::performance; },
                         RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}}};
  // The centre of this rectangle is (100 + 160, 50 + 90) = (260, 140). The shape starts exactly
  // there, which makes the expected positions easy to read.
  const QRectF rect(100, 50, 320, 180);
  const PadElement shape = ShapeElement(
      {.id = "s", .firstPosition = rect.center(), .secondPosition = rect.center() + QPointF(20, 10)});
  const DocumentPage page({.layers = {layerOf("L1", {shape})}});
  const DocumentLoadSuccessPtr state =
      DocumentLoadSuccess::create(nullptr, nullptr, nullptr, {.page = page, .pageName = "1.Page"});
  const QuilletComponent component = run(makeComponent(state, &renderer, {shape}, rect));
  ASSERT_TRUE(component.thumbnail());
  const QImage thumbnail = QImage::fromData(*component.thumbnail());
  // The width is scaled from 320 to 640, a factor of 2, and the height follows from 180 to 360.
  EXPECT_EQ(thumbnail.size(), QSize(640, 360));
  ASSERT_EQ(component.elements().size(), 1);
  const auto* moved = std::get_if<ShapeElement>(&component.elements().vec().front().variant());
  ASSERT_TRUE(moved);
  // Elements are moved by minus the centre of the rectangle: (260, 140) becomes (0, 0), and the
  // second corner, 20 further right, becomes x = 20.
  EXPECT_NEAR(moved->firstPosition().x(), 0, 1e-9);
  EXPECT_NEAR(moved->firstPosition().y(), 0, 1e-9);
  EXPECT_NEAR(moved->secondPosition().x(), 20, 1e-9);

  // An empty rectangle gives no thumbnail; the elements still move.
  const QuilletComponent flat = run(makeComponent(state, &renderer, {shape}, QRectF(rect.topLeft(), QSizeF(0, 10))));
  EXPECT_FALSE(flat.thumbnail());
}

TEST_F(PackDialogsTest, AnAreaAddedUnderATakenNameReplacesTheComponentOnlyWhenAllowed) {
  writeBytes(data + QStringLiteral("/Documents/a.qlet"), toFile(DocumentDefaults::createDocument()).data());
  run(openInto(&doc, cubit.get(), std::shared_ptr<QuilletFileSystem>(fs.get(), [](QuilletFileSystem*) {}),
               {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler, .workers = &workers}));
  // The stored component has no elements and the new one has one, so the element count shows which
  // of them is in the pack afterwards.
  run(fs->createPack(setComponent(packNamed("Shapes"), "Up", QuilletComponent()), std::nullopt));
  ManualScheduler clock;
  RendererCubit renderer{clock, [] { return RenderResolution::performance; },
                         RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}}};
  const PadElement shape =
      ShapeElement({.id = "s", .firstPosition = QPointF(10, 10), .secondPosition = QPointF(30, 20)});
  PackEditorContext withDocument = context();
  withDocument.bloc = &doc->bloc();
  QWidget window;
  window.resize(800, 600);
  window.show();
  // One full pass through the dialog with the given answer to the replace question. Its assertions
  // return from the lambda alone, so the checks after a call still run.
  const auto addAsUp = [&](QMessageBox::StandardButton answer) {
    TaskProbe<void> adding(addToPack(&window, withDocument, &renderer, {shape}, QRectF(0, 0, 40, 30)));
    auto* dialog = shown<AssetDialog>("assetDialog");
    ASSERT_TRUE(dialog);
    dialog->nameField()->setText("..");
    // The refused name only disables the button and leaves the dialog open, so a good name can
    // follow in the same field.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("ok")->isEnabled()) << "not a name for a file";
    dialog->nameField()->setText("Up");
    clickButton(dialog, "ok");
    auto* question = shown<QMessageBox>("replaceItem");
    ASSERT_TRUE(question);
    question->button(answer)->click();
    ASSERT_TRUE(waitFor([&] { return adding.done(); }));
  };
  // No is tried first: it must leave the empty component alone, and Yes then changes it for good.
  // Both passes end with the task done, so refusing is not a failure.
  addAsUp(QMessageBox::No);
  EXPECT_TRUE(getComponent(*stored("Shapes.qlet"), "Up")->elements().empty());
  addAsUp(QMessageBox::Yes);
  EXPECT_EQ(getComponent(*stored("Shapes.qlet"), "Up")->elements().size(), 1);
}

}  // namespace
}  // namespace quillet::test_support
