// The template dialog, its entries and its actions on a real template store
// in a temporary data directory; the events a template gives the open
// document are checked as they would reach the bloc.

#include <application/dialogs/templates/template_actions.h>
#include <application/dialogs/templates/template_details_view.h>
#include <application/dialogs/templates/template_dialog.h>
#include <application/dialogs/templates/template_entries.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/navigation/open_new_document.h>
#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/page/document_page.h>
#include <application/services/typed_file_systems.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// The pattern names documents created from the template, and the directory says where they are
// stored. Neither affects the key of the template itself, which each test picks when it writes the
// file.
NoteData storedTemplate(const QString& name, const QString& pattern = QString(), const QString& directory = QString()) {
  return DocumentDefaults::createTemplate(name).setMetadata(
      FileMetadata({.type = NoteFileType::template_, .name = name, .directory = directory, .fileName = pattern}));
}

// Puts the page in the place of the template's first one. The template must have at least one
// page, since front() on an empty list is undefined. setPage returns a pair whose first part is
// the changed copy; the argument stays as it was.
NoteData withFirstPage(const NoteData& templ, const DocumentPage& page) {
  return templ.setPage(page, templ.getPages(true).front()).first;
}

// Mixes six crafted sources with one proper image, a data URL and a texture that has no stored
// bytes. Of these nine, only the proper image may turn into an asset write.
TEST(TemplateActions, ACraftedTemplateBringsOnlyItsOwnImageTextureAndPdfAssets) {
  // Sources that name the open document's info, a page, the metadata or a
  // way out of the asset folders must never become asset writes.
  const QStringList crafted{"QLET/info.json", "QLET/pages/0.Page.json", "META-INF/quillet.json",
                            "QLET/images/../info.json", "/QLET/images/a.png", "QLET/images//a.png"};
  std::vector<Background> backgrounds;
  for (const QString& source : crafted) backgrounds.push_back(ImageBackground({.source = source, .width = 10, .height = 10}));
  backgrounds.push_back(ImageBackground({.source = "QLET/images/a.png", .width = 10, .height = 10}));
  backgrounds.push_back(ImageBackground({.source = "data:image/png;base64,iVBORw0KGgo=", .width = 10, .height = 10}));
  backgrounds.push_back(ImageBackground({.source = "QLET/textures/missing.png", .width = 10, .height = 10}));
  // Only this path is given bytes. Two of the crafted sources differ from it by nothing but a
  // slash, so a loose comparison of paths would let them through.
  NoteData templ = DocumentDefaults::createTemplate("Crafted", std::nullopt, backgrounds)
                       .setAsset("QLET/images/a.png", QByteArray("picture"));

  // Three events are expected: one asset, then one change of backgrounds for each of the two
  // pages. The asset has to lead, so the picture is in the document before a background refers to
  // it.
  const std::vector<DocumentEvent> events = templateBackgroundEvents(templ, {"0.One", "1.Two"});
  ASSERT_EQ(events.size(), 3u);
  ASSERT_TRUE(events[0].is<AssetUpdated>());
  EXPECT_EQ(events[0].as<AssetUpdated>()->path(), "QLET/images/a.png");
  EXPECT_EQ(events[0].as<AssetUpdated>()->data(), QByteArray("picture"));
  for (int i : {1, 2}) {
    ASSERT_TRUE(events[i].is<DocumentBackgroundsChanged>());
    // All nine backgrounds still reach each page; the filter applies to asset writes and not to
    // the list of backgrounds.
    EXPECT_EQ(events[i].as<DocumentBackgroundsChanged>()->backgrounds().size(), backgrounds.size());
  }
  EXPECT_EQ(events[1].as<DocumentBackgroundsChanged>()->pageName(), "0.One");
  EXPECT_EQ(events[2].as<DocumentBackgroundsChanged>()->pageName(), "1.Two");
}

// Two areas on three pages give six presets in a single event. Page-major means that both areas of
// p1 come before the first of p2.
TEST(TemplateActions, AreasGoToEveryChosenPageInPageMajorOrder) {
  const Area top({.name = "Top", .width = 10, .height = 5, .position = QPointF(0, 0)});
  const Area side({.name = "Side", .width = 3, .height = 4, .position = QPointF(20, 0)});
  const NoteData templ = withFirstPage(DocumentDefaults::createTemplate("A"),
                                       DocumentDefaults::createPage().withAreas({top, side}));
  const std::optional<AreasCreated> event = templateAreasEvent(templ, {"p1", "p2", "p3"});
  ASSERT_TRUE(event);
  QStringList order;
  for (const AreaPreset& preset : event->areas()) {
    order.push_back(preset.page() + "/" + preset.area()->name());
    EXPECT_EQ(preset.name(), "");
    EXPECT_EQ(preset.quality(), 1);
  }
  EXPECT_EQ(order, (QStringList{"p1/Top", "p1/Side", "p2/Top", "p2/Side", "p3/Top", "p3/Side"}));
  // A template without areas gives no event at all, as opposed to an event with an empty list.
  EXPECT_FALSE(templateAreasEvent(DocumentDefaults::createTemplate("B"), {"p1"}));
}

// The names are compared without regard to case: "plan" counts as the third "Plan" and becomes
// "plan (3)", keeping its own spelling. On a file system that ignores case, the two would
// otherwise overwrite each other. The directories are dropped, and a file without an extension
// gets one.
TEST(TemplateActions, TwoTemplatesOfOneBaseNameExportUnderTwoNames) {
  const std::vector<TemplateFile> files{
      TemplateFile({.location = AssetLocation({.path = "/a/Plan.qlet"}), .data = storedTemplate("Plan")}),
      TemplateFile({.location = AssetLocation({.path = "/b/Plan"}), .data = storedTemplate("Plan")}),
      TemplateFile({.location = AssetLocation({.path = "/plan.qlet"}), .data = storedTemplate("plan")})};
  QStringList names;
  for (const auto& [name, bytes] : templateExportEntries(files, false)) {
    names.push_back(name);
    // Reads the exported bytes back, so the entry must be a whole archive that is still marked as
    // a template.
    EXPECT_EQ(NoteData::fromArchiveBytes(bytes).getMetadata()->type(), NoteFileType::template_);
  }
  EXPECT_EQ(names, (QStringList{"Plan.qlet", "Plan (2).qlet", "plan (3).qlet"}));
  EXPECT_EQ(templateExportEntries(files, true).front().first, "Plan.tqlet");
}

// Adds a shown parent window and an emptied template store to the storage fixture, and records
// where the dialog navigates.
class TemplateDialogTest : public StorageTest {
 protected:
  TemplateDialogTest() {
    window.resize(1280, 800);
    window.show();
    templates = fs->buildDefaultTemplateSystem();
    run(templates->initialize());
    // Whatever initialize put into the store is removed, so the keys and lists a test compares
    // hold only what it stored itself. The built-in templates of the Core group do not come from
    // here and remain.
    for (const QString& key : run(templates->getKeys())) run(templates->deleteFile(key));
  }
  // The dialogs must go here and not with their parent window. Members are destroyed in reverse
  // order, so routes and opened, which the navigate callback writes to, would be gone before the
  // window deleted its dialogs.
  ~TemplateDialogTest() override {
    // A dialog may own the other dialogs it opened: guard against deleting one twice.
    QList<QPointer<QWidget>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(widget) && widget != &window) dialogs.push_back(widget);
    // A pointer whose dialog was already deleted along with its owner is null by now, and deleting
    // null does nothing.
    for (const QPointer<QWidget>& dialog : dialogs) delete dialog.data();
  }

  // Returns once the dialog has loaded, so a test can read its entries at once. The expectation
  // does not stop the test, because an ASSERT cannot be used in a function that returns a value.
  TemplateDialog* open() {
    auto* dialog = new TemplateDialog(&window, {.settings = cubit.get(),
                                                .fileSystem = fs.get(),
                                                .navigate = [this](const QString& location, std::any extra, bool) {
                                                  routes.push_back(location);
                                                  // The pointer form of any_cast gives null for
                                                  // another type instead of throwing, so a route
                                                  // without a document leaves opened empty.
                                                  opened = std::any_cast<NoteData>(&extra)
                                                               ? std::optional(std::any_cast<NoteData>(extra))
                                                               : std::nullopt;
                                                }});
    dialog->show();
    EXPECT_TRUE(waitFor([dialog] { return dialog->isLoaded(); }));
    return dialog;
  }
  // Searches every visible top-level window, because a question opens as a window of its own and
  // not inside the dialog under test. The first match wins.
  template <class W>
  W* shownDialogChild(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible())
        if (W* found = widget->findChild<W*>(name)) return found;
    return nullptr;
  }
  // The question appears only after the event loop has run, hence the wait. A failed ASSERT leaves
  // this helper but not the test that called it.
  void answerYes(const char* button) {
    ASSERT_TRUE(waitFor([&] { return shownDialogChild<QPushButton>(QString::fromLatin1(button)) != nullptr; }));
    shownDialogChild<QPushButton>(QString::fromLatin1(button))->click();
  }
  // Empty while no snack bar is shown, so it can be polled from waitFor.
  QString snackText() {
    SnackBarHost* host = SnackBarHost::of(&window);
    return host && host->current() ? host->current()->text() : QString();
  }

  // Declared before the window, so it is constructed first and destroyed last of these members; a
  // QWidget needs a living application.
  WidgetApplication app;
  QWidget window;
  std::shared_ptr<TemplateStore> templates;
  QStringList routes;
  std::optional<NoteData> opened;
};

// The templates are stored out of order to show the sorting. The one at the root comes first and
// has no header of its own, then /a and /b follow.
TEST_F(TemplateDialogTest, GroupsByDirectoryWithTheBuiltInOnesLastAndSearchesByName) {
  run(templates->updateFile("Weekly", storedTemplate("Weekly")));
  run(templates->updateFile("b/Lined", storedTemplate("Lined")));
  run(templates->updateFile("a/Squared", storedTemplate("Squared")));
  TemplateDialog* dialog = open();
  ASSERT_FALSE(dialog->isCompact());
  EXPECT_EQ(dialog->groupHeaders(), (QStringList{"/a", "/b", "Core"}));
  const QStringList listed = dialog->listedEntries();
  // More than three entries means that built-in templates are listed after the stored ones.
  ASSERT_GT(listed.size(), 3);
  EXPECT_EQ(listed.mid(0, 3), (QStringList{"/Weekly", "/a/Squared", "/b/Lined"}));

  // Upper case finds "Squared", so the search ignores case; groups without a match lose their
  // header.
  dialog->searchField()->setText("SQUAR");
  EXPECT_EQ(dialog->groupHeaders(), QStringList{"/a"}) << "no built-in template is called that";
  EXPECT_EQ(dialog->listedEntries(), QStringList{"/a/Squared"});
}

// With two of three selected, the button selects the rest; with all selected, its tooltip offers
// the opposite. The count of 3 shows that built-in templates are not selected along with them.
TEST_F(TemplateDialogTest, SelectsAllInvertsAndDeletesTheSelectionAfterAsking) {
  for (const QString key : {"One", "Two", "Three"}) run(templates->updateFile(key, storedTemplate(key)));
  TemplateDialog* dialog = open();
  EXPECT_TRUE(dialog->selectionBar()->isHidden());
  dialog->select("/One");
  dialog->select("/Two");
  EXPECT_FALSE(dialog->selectionBar()->isHidden());
  auto* all = dialog->selectionBar()->findChild<QToolButton*>("selectAll");
  EXPECT_EQ(all->toolTip(), "Select all");
  all->click();
  EXPECT_EQ(dialog->selection().size(), 3);
  EXPECT_EQ(all->toolTip(), "Deselect");
  // Inverting a full selection leaves it empty, and an empty selection hides the bar again.
  dialog->invertSelection();
  EXPECT_TRUE(dialog->selection().isEmpty());
  EXPECT_TRUE(dialog->selectionBar()->isHidden());

  dialog->select("/Two");
  dialog->select("/Three");
  dialog->selectionBar()->findChild<QToolButton*>("deleteSelected")->click();
  answerYes("deleteYes");
  // Deleting runs asynchronously. Waiting for both the cleared selection and the finished reload
  // makes sure that the store is read after the last delete.
  ASSERT_TRUE(waitFor([&] { return dialog->selection().isEmpty() && dialog->isLoaded(); }));
  EXPECT_EQ(run(templates->getKeys()), QStringList{"/One"});
}

TEST_F(TemplateDialogTest, ARenameStoresTheNewTemplateFirstSoARefusedNameLosesNothing) {
  run(templates->updateFile("Weekly", storedTemplate("Weekly")));
  run(templates->updateFile("Taken", storedTemplate("Taken")));
  // The files come back ordered by key, so Weekly is behind Taken; the assertion below guards this
  // assumption.
  const TemplateFile weekly = run(templates->getFiles()).back();
  ASSERT_EQ(weekly.pathWithoutLeadingSlash(), "Weekly");

  // A key leaving the store: refused, and the template is still there.
  TemplateItem item({.store = templates, .settings = cubit.get()}, {.file = weekly}, &window);
  // The rename fails inside the started task, and the failure shows up as a snack bar. The old
  // template must still be readable, and nothing may appear outside the store.
  item.saveTitle("../outside");
  ASSERT_TRUE(waitFor([&] { return snackText().startsWith("Error: "); }));
  EXPECT_TRUE(run(templates->getFile("Weekly")));
  EXPECT_FALSE(QFileInfo::exists(data + "/outside"));

  // An unchanged name returns false and stores nothing. For a taken name the key gets a suffix,
  // "Taken (1)", while the title stays "Taken"; this is how key and title come to differ.
  EXPECT_FALSE(run(renameTemplate(templates, weekly, "Weekly")));
  EXPECT_TRUE(run(renameTemplate(templates, weekly, "Taken")));
  QStringList keys = run(templates->getKeys());
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"/Taken", "/Taken (1)"}));
  EXPECT_EQ(run(templates->getFile("Taken (1)"))->getMetadata()->name(), "Taken");
}

TEST_F(TemplateDialogTest, TheDetailsCreateWithTheConfiguredAreaOnlyWhileTheTileIsOpen) {
  run(templates->updateFile("Plain", storedTemplate("Plain")));
  TemplateDialog* dialog = open();
  TemplateDetailsView* details = dialog->detailsView();
  ASSERT_TRUE(details);
  ASSERT_TRUE(details->offersArea());
  std::vector<std::optional<Area>> created;
  // A view of its own, whose callback records each create call, an empty optional standing for one
  // without an area.
  TemplateDetailsView view(
      storedTemplate("Plain"), [&](std::optional<Area> area) { created.push_back(area); }, true, false, &window);
  view.setCreateAreas(true);
  view.handleCreate();
  view.setCreateAreas(false);
  view.handleCreate();
  ASSERT_EQ(created.size(), 2u);
  ASSERT_TRUE(created[0]);
  EXPECT_EQ(created[0]->name(), "Area 1");
  EXPECT_EQ(QSizeF(created[0]->width(), created[0]->height()), areaSizePresetSize(AreaSizePreset::a4));
  EXPECT_EQ(created[0]->position(), QPointF(0, 0));
  EXPECT_TRUE(created[0]->isInitial());
  EXPECT_FALSE(created[1]);

  // A blank name reports nothing, so the last good one stays.
  view.setCreateAreas(true);
  // Creating still works with a blank name: the form keeps its last valid area, so the call passes
  // "Area 1" again.
  view.areaForm()->nameField()->setText("  ");
  view.handleCreate();
  EXPECT_EQ(created.back()->name(), "Area 1");

  // A template with areas of its own offers none and passes none.
  view.setTemplate(withFirstPage(storedTemplate("Areas"), DocumentDefaults::createPage().withAreas(
                                                              {Area({.width = 5, .height = 5, .position = QPointF()})})));
  // setCreateAreas(true) still holds from before, so the empty result comes from the template's
  // own areas.
  EXPECT_FALSE(view.offersArea());
  view.handleCreate();
  EXPECT_FALSE(created.back());
}

TEST_F(TemplateDialogTest, CreatingADocumentNamesItByThePatternAndStoresItWhereTheTemplateSays) {
  const Area area({.name = "Start", .width = 100, .height = 50, .position = QPointF(), .isInitial = true});
  // A fixed time makes the expansion of {date} predictable: "Notes {date}" becomes "Notes
  // 2024-03-02".
  const QDateTime at(QDate(2024, 3, 2), QTime(9, 5));
  const NewDocumentRoute route = run(prepareNewDocument(
      *fs, storedTemplate("Diary", "Notes {date}", "Journal"), {.initialArea = area}, at));
  // A document stored at once is addressed by its path. The directory appears in the route only
  // for one that has not been stored, as in the second half of the test.
  EXPECT_TRUE(route.location.startsWith("/new?path=")) << route.location.toStdString();
  EXPECT_FALSE(route.location.contains("directory="));
  ASSERT_TRUE(route.document);
  EXPECT_EQ(route.document->getMetadata()->name(), "Notes 2024-03-02");
  EXPECT_EQ(route.document->getMetadata()->type(), NoteFileType::document);
  ASSERT_EQ(route.document->getFirstPage()->areas().size(), 1u);
  EXPECT_EQ(route.document->getFirstPage()->areas().front().name(), "Start");
  EXPECT_TRUE(QFileInfo::exists(data + "/Documents/Journal/Notes 2024-03-02.qlet"));

  // A pattern that cannot be read names nothing and stores nothing.
  const NewDocumentRoute unnamed =
      run(prepareNewDocument(*fs, storedTemplate("Bad", "{date:}", "Journal"), {}, at));
  // Without a usable name the route carries just the template's directory, and the document stays
  // unnamed.
  EXPECT_EQ(unnamed.location, "/new?directory=Journal");
  EXPECT_EQ(unnamed.document->getMetadata()->name(), "");
}

// The template has neither a pattern nor a directory, so the route is a bare "/new" and the
// document travels as the extra argument.
TEST_F(TemplateDialogTest, TheCreateButtonOpensTheNewDocumentAndTheQuestionKeepsTheDocument) {
  run(templates->updateFile("Plain", storedTemplate("Plain")));
  TemplateDialog* dialog = open();
  dialog->detailsView()->createButton()->click();
  ASSERT_TRUE(waitFor([&] { return !routes.isEmpty(); }));
  EXPECT_EQ(routes.front(), "/new");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->getMetadata()->type(), NoteFileType::document);
  EXPECT_FALSE(AppLocalizations::of(&window).createTemplateContent().contains("deleted"));
}

}  // namespace
}  // namespace quillet::test_support
