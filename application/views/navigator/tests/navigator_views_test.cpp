/*
 * Drives the navigator's waypoint, layer, area and page views, the area form and the rail as a
 * user would, by clicks, field texts and public methods, and checks the result in the document as
 * well as in the widgets. Tests that edit a document open it first, build a view over sources(),
 * act, and call settle() before they read the document back through page() or editing(). The views
 * work with the fixture's bloc, camera and view cubit, so a test can move the camera or change a
 * view option from outside. Rows and bars are rebuilt after changes, which is why many lookups by
 * object name are repeated instead of kept.
 */
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/areas_initialization_view.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/areas_view.h>
#include <application/views/navigator/document_navigator.h>
#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/size/area_size_preset.h>
#include <application/views/navigator/layers_view.h>
#include <application/views/navigator/navigator_dialogs.h>
#include <application/views/navigator/navigator_pages.h>
#include <application/views/navigator/navigator_view.h>
#include <application/views/navigator/pages_view.h>
#include <application/views/navigator/waypoints_view.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/lists/reorderable_list.h>
#include <quillet_api/protocol/area_events.h>
#include <quillet_api/protocol/page_events.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Lists the names in page order. A nameless waypoint shows up as "<origin>", so a comparison with
// plain names also proves that none without a name was added.
QStringList waypointNames(const DocumentPage& page) {
  QStringList names;
  for (const auto& waypoint : page.waypoints()) names.push_back(waypoint.name().value_or("<origin>"));
  return names;
}

// Adds the camera and the view state to the bloc fixture. Views are locals of the tests, so they
// are gone before these members are.
class NavigatorViewsTest : public test_support::BlocFixture {
 protected:
  // Fills in just what the views need to work. A test that depends on more, such as a host or a
  // viewport size, sets it on its own copy.
  NavigatorSources sources() { return {.bloc = *bloc, .transform = transform, .view = view}; }
  static Waypoint at(const QString& name, double x) { return Waypoint({.name = name, .position = QPointF(x, 0)}); }

  TransformCubit transform{1.0};
  EditorViewCubit view;
};

TEST_F(NavigatorViewsTest, ANewWaypointNeedsAFreeNonEmptyNameAndIsOneUndoStep) {
  open({{"P", DocumentPage({.waypoints = {at("Lab", 0)}})}});
  WaypointsView page(sources());
  // Moves the camera away from its start, so the scale of 2.0 checked below can come only from the
  // camera and not from a default.
  transform.teleport(QPointF(30, 40), 2.0);
  NavigatorSources dialogSources = sources();
  WaypointCreateDialog dialog(dialogSources, std::nullopt, &page);
  // "Lab" is taken and the second name is empty. Both must leave the list as it was and show the
  // error.
  for (const QString& refused : {QString("Lab"), QString("")}) {
    dialog.nameField()->setText(refused);
    dialog.submit();
    settle();
    // isHidden is asked and not isVisible, because the dialog itself is not shown and its children
    // would count as invisible in any case.
    EXPECT_FALSE(dialog.errorLabel()->isHidden()) << refused.toStdString();
    EXPECT_EQ(waypointNames(this->page()), QStringList{"Lab"});
  }
  // Read after the refused attempts, so the difference of one below belongs to the accepted name
  // alone.
  const auto undo = bloc->undoCount();
  dialog.nameField()->setText("Desk");
  // The scale is stored because this box is ticked; the name by itself does not ask for it.
  dialog.scaleBox()->setChecked(true);
  dialog.submit();
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"Lab", "Desk"}));
  EXPECT_EQ(this->page().getWaypointByName(QString("Desk"))->scale(), std::optional<double>(2.0));
  EXPECT_EQ(this->page().getWaypointByName(QString("Lab"))->position(), QPointF(0, 0));
  EXPECT_EQ(bloc->undoCount(), undo + 1);
}

// Both refusals leave the document unchanged, and the row has to fall back to the stored name by
// itself.
TEST_F(NavigatorViewsTest, ARenameToATakenOrEmptyNameChangesNothing) {
  open({{"P", DocumentPage({.waypoints = {at("a", 0), at("b", 10)}})}});
  WaypointsView page(sources());
  auto* tile = page.findChild<EditableListTile*>("waypoint:a");
  ASSERT_NE(tile, nullptr);
  for (const QString& refused : {QString("b"), QString("")}) {
    tile->startEditing();
    tile->saveAndClose(refused);
    settle();
    EXPECT_EQ(waypointNames(this->page()), (QStringList{"a", "b"}));
    // The row may restore its text from a queued event, so the queue is emptied before the text is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(tile->text(), "a");
  }
  // The same tile still takes a valid name after two refusals, and the renamed waypoint keeps its
  // place in the order.
  tile->startEditing();
  tile->saveAndClose(QString("c"));
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"c", "b"}));
}

// The index given to reorder counts the rows shown, while the document keeps the full order a1, b,
// a2, c. Index 0 of the filtered rows means "before a1", which gives a2, a1, b, c: the hidden b
// and c keep their order.
TEST_F(NavigatorViewsTest, AReorderInAFilteredListKeepsTheHiddenWaypointsInPlace) {
  open({{"P", DocumentPage({.waypoints = {at("a1", 0), at("b", 1), at("a2", 2), at("c", 3)}})}});
  WaypointsView page(sources());
  page.searchField()->setText("a");
  // a2 dropped before a1 in the shown list a1 a2.
  page.reorder("a2", 0);
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"a2", "a1", "b", "c"}));
}

// A real mouse click is sent to the row, so the tile's own event handling is covered along with
// the camera move.
TEST_F(NavigatorViewsTest, TappingAWaypointMovesTheCamera) {
  open({{"P", DocumentPage(
                  {.waypoints = {Waypoint({.name = QString("far"), .position = QPointF(500, 600), .scale = 3.0})}})}});
  WaypointsView page(sources());
  auto* tile = page.findChild<EditableListTile*>("waypoint:far");
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, tile->height() / 2));
  EXPECT_EQ(transform.state().position, QPointF(500, 600));
  EXPECT_EQ(transform.state().size, 3.0);
  EXPECT_TRUE(tile->isSelected());
}

TEST_F(NavigatorViewsTest, LayersMergeWithTheirNeighboursAndNewLayersGoOnTopAsCurrent) {
  open({{"P", DocumentPage({.layers = {DocumentLayer({.id = QString("A")}), DocumentLayer({.id = QString("B")}),
                                       DocumentLayer({.id = QString("C")})}})}});
  LayersView page(sources());
  const auto undo = bloc->undoCount();
  // The new layer is last in the list, which is the top. Its id is generated, so it is read back
  // from the document for the later comparison.
  page.createLayer();
  settle();
  ASSERT_EQ(this->page().layers().size(), 4u);
  const QString created = *this->page().layers().back().id();
  EXPECT_EQ(editing()->currentLayer(), created);
  // Choosing the new layer as current is a change of the view, not a second step.
  EXPECT_EQ(bloc->undoCount(), undo + 1);
  page.selection().enableSelectionMode();
  // C is chosen before A to show that the order of choosing does not decide the result. Out of A,
  // B, C and the new layer just A's id disappears; B, which lies between the two and is not
  // selected, stays where it was.
  page.selection().select("C");
  page.selection().select("A");
  page.mergeSelection(false);
  settle();
  QStringList ids;
  for (const auto& layer : this->page().layers()) ids.push_back(*layer.id());
  EXPECT_EQ(ids, (QStringList{"B", "C", created}));
  // The merge ends the selection mode, so no id of a layer that is gone stays selected.
  EXPECT_FALSE(page.selection().selectionMode());
}

// Runs without the bloc fixture, since the form needs no document. It has to see to the
// application object itself before it makes a widget.
TEST(AreasInitializationViewTest, TheEmbeddedFormReportsEveryValidConfiguration) {
  test_support::ensureGuiApplication();
  std::vector<AreaConfig> reported;
  // The constructor already calls onChanged, so reported must exist before the form does. The
  // spaces around the initial name check that it is trimmed.
  AreasInitializationView form(
      {.onChanged = [&](const AreaConfig& c) { reported.push_back(c); }, .initialName = " Cover "});
  EXPECT_FALSE(form.createButton()) << "no title and no Create without onCreate";
  EXPECT_FALSE(form.initialBox());
  EXPECT_FALSE(form.originButton());
  const QSizeF a4 = areaSizePresetSize(AreaSizePreset::a4);
  ASSERT_EQ(reported.size(), 1u) << "reported as soon as it is made";
  EXPECT_EQ(reported[0], (AreaConfig{.name = "Cover",
                                     .width = a4.width(),
                                     .height = a4.height(),
                                     .positionMode = AreaPositionMode::currentCenter,
                                     .isInitial = false}));
  // A name of spaces is empty once trimmed. No report comes, so the last valid configuration stays
  // the newest one, and the next valid name is the second report.
  form.nameField()->setText("   ");
  EXPECT_EQ(reported.size(), 1u) << "a blank name reports nothing";
  form.nameField()->setText("  x ");
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported.back().name, "x");
  form.sizePicker()->applyPreset(AreaSizePreset::screenHd);
  EXPECT_EQ(QSizeF(reported.back().width, reported.back().height), areaSizePresetSize(AreaSizePreset::screenHd))
      << "a preset reports both sides at once";
}

// Covers both ways to place a new area: in the middle of what the camera shows, and at the page's
// origin.
TEST_F(NavigatorViewsTest, APageWithoutAreasCreatesOneFromTheForm) {
  open({{"P", DocumentPage()}});
  transform.teleport(QPointF(100, 50), 2.0);
  NavigatorSources withView = sources();
  // At scale 2 a viewport of 800 by 600 covers 400 by 300 of the page. With its corner at (100,
  // 50), its middle is (300, 200).
  withView.viewportSize = [] { return QSizeF(800, 600); };
  // Held by pointer so that it can be destroyed before the next document is opened. The local name
  // hides the fixture's view cubit from here on.
  auto view = std::make_unique<AreasView>(withView);
  AreasInitializationView* form = view->createForm();
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->createButton() && form->initialBox() && form->originButton());
  // A blank name creates nothing.
  form->nameField()->setText(" ");
  form->createButton()->click();
  settle();
  EXPECT_TRUE(page().areas().empty());

  // Centred in the visible part of the page: (100, 50) + (400, 300) / 2.
  form->nameField()->setText("Plan");
  form->sizePicker()->applyPreset(AreaSizePreset::screenHd);
  const QSizeF hd = areaSizePresetSize(AreaSizePreset::screenHd);
  form->initialBox()->setChecked(true);
  form->createButton()->click();
  settle();
  ASSERT_EQ(page().areas().size(), 1u);
  const Area made = page().areas()[0];
  EXPECT_EQ(made.name(), "Plan");
  EXPECT_TRUE(made.isInitial());
  // An area's position is its top left corner, so half its size is taken off the middle at (300,
  // 200).
  EXPECT_EQ(made.position(), QPointF(300 - hd.width() / 2, 200 - hd.height() / 2));
  EXPECT_EQ(editing()->currentAreaName(), "Plan");

  // At the origin when chosen.
  view.reset();
  open({{"Q", DocumentPage()}});
  AreasView other(sources());
  // createForm is asked twice and has to give the same form both times, or the choice of the
  // origin would be lost before the click on Create. The name is left as the form filled it in,
  // which is enough to create an area.
  other.createForm()->originButton()->click();
  other.createForm()->createButton()->click();
  settle();
  ASSERT_EQ(page().areas().size(), 1u);
  // The camera still stands at (100, 50), so (0, 0) comes from the chosen origin and not from the
  // visible part.
  EXPECT_EQ(page().areas()[0].position(), QPointF(0, 0));
  EXPECT_FALSE(page().areas()[0].isInitial());
}

TEST_F(NavigatorViewsTest, ADuplicatedPageFollowsItsOriginalAndPagesAreAddedWhereAsked) {
  open({{"One", DocumentPage()}, {"Two", DocumentPage()}});
  PagesView page(sources());
  ASSERT_EQ(page.rows().size(), 2u);
  const auto undo = bloc->undoCount();
  page.duplicate(page.rows()[0]);
  settle();
  // The copy and its move to the place behind the original are a single undo step.
  EXPECT_EQ(bloc->undoCount(), undo + 1);
  QStringList names;
  for (const auto& p : editing()->data().getPagesWithNames()) names.push_back(p.name);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0], "One");
  // Just the start of the copy's name is checked, together with its place between the two pages.
  EXPECT_TRUE(names[1].startsWith("One")) << names[1].toStdString();
  EXPECT_EQ(names[2], "Two");
  // Index 0 puts the page before the others. There are three pages by now, so the new one is named
  // with the number 4 although it comes first.
  page.addPage(0);
  settle();
  EXPECT_EQ(editing()->data().getPagesWithNames().front().name, "Page 4");
}

TEST_F(NavigatorViewsTest, CtrlAndShiftClicksSelectRowsOfPagesLayersAndAreas) {
  // Returns void because ASSERT_NE needs that. A failed assertion leaves just this lambda, and the
  // test goes on after the call.
  const auto click = [](QWidget* row, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, modifiers, QPoint(40, row->height() / 2));
    QCoreApplication::processEvents();
  };
  {
    // addPage does not change the note but returns a new one as the first part of a pair, so the
    // result is assigned back on each turn.
    NoteData data;
    for (int i = 1; i <= 5; ++i) data = data.addPage(DocumentPage(), QString("p%1").arg(i)).first;
    openData(data);
    const QString current = editing()->pageName();
    PagesView pages(sources());
    ASSERT_EQ(pages.rows().size(), 5u);
    // Reads the rows at the time of the call, so the key fits the list as it is then.
    const auto key = [&](int i) { return pages.rows()[std::size_t(i)].path; };
    const auto row = [&](int i) { return pages.findChild<EditableListTile*>("page:" + key(i)); };
    // The bar is rebuilt when the selection changes, so the label is looked up on each call.
    // Without a selection bar the text is empty.
    const auto count = [&] {
      auto* label = pages.bottomBar() ? pages.bottomBar()->findChild<QLabel*>("selectedCount") : nullptr;
      return label ? label->text() : QString();
    };
    // Ctrl adds rows 1 and 3 one by one and leaves row 2 out, unlike the Shift click further down.
    click(row(1), Qt::ControlModifier);
    click(row(3), Qt::ControlModifier);
    settle();
    EXPECT_EQ(pages.selection().selectedIds(), (QList<QString>{key(1), key(3)}));
    EXPECT_EQ(count(), "2 pages");
    EXPECT_EQ(editing()->pageName(), current);  // a selecting click opens no page
    // A second Ctrl click takes row 3 out of the selection again, but it is still the last row
    // clicked. The Shift click on row 0 therefore spans rows 0 to 3, which makes four pages.
    click(row(3), Qt::ControlModifier);
    EXPECT_EQ(count(), "1 page");
    // Shift selects from the last row clicked, 3, down to 0.
    click(row(0), Qt::ShiftModifier);
    EXPECT_EQ(pages.selection().selectedIds().size(), 4);
    EXPECT_EQ(count(), "4 pages");
  }
  {
    open({{"P", DocumentPage({.layers = {DocumentLayer({.id = QString("A")}), DocumentLayer({.id = QString("B")}),
                                         DocumentLayer({.id = QString("C")})}})}});
    LayersView layers(sources());
    click(layers.findChild<EditableListTile*>("layer:A"), Qt::ControlModifier);
    // A is the anchor from the Ctrl click, so the range to C takes in B as well.
    click(layers.findChild<EditableListTile*>("layer:C"), Qt::ShiftModifier);
    EXPECT_EQ(layers.selection().selectedIds().size(), 3);
  }
  open({{"Q", DocumentPage(
                  {.areas = {Area({.name = QString("a1"), .width = 10, .height = 10, .position = QPointF()}),
                             Area({.name = QString("a2"), .width = 10, .height = 10, .position = QPointF(20, 0)})}})}});
  AreasView areas(sources());
  // A plain click on an area row would enter the area. With Ctrl it is just selected, so the
  // current area stays empty.
  click(areas.findChild<EditableListTile*>("area:a2"), Qt::ControlModifier);
  EXPECT_EQ(areas.selection().selectedIds().size(), 1);
  EXPECT_TRUE(editing()->currentAreaName().isEmpty());  // not entered
}

TEST_F(NavigatorViewsTest, ARenameWithSlashesMakesFoldersThatTheLocationAndUpWalk) {
  open({{"Intro", DocumentPage()}, {"Other", DocumentPage()}});
  PagesView pages(sources());
  // A page's row is found by its path, which is a key and not the name shown. The rows are looked
  // up anew after a rename, since the list may have been rebuilt.
  const auto tileOf = [&](const QString& path) { return pages.findChild<EditableListTile*>("page:" + path); };
  // Marks folders with a leading "[", so a folder and a page of the same name cannot be mixed up
  // in the comparisons.
  const auto names = [&] {
    QStringList shown;
    for (const auto& row : pages.rows()) shown.push_back((row.isFile ? "" : "[") + row.name);
    return shown;
  };
  const QString intro = pages.rows()[0].path;
  auto* tile = tileOf(intro);
  ASSERT_NE(tile, nullptr);
  tile->startEditing();
  tile->saveAndClose(QString("Chapter 1/Intro"));
  settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(editing()->data().getPages(), (QStringList{"Chapter 1/Intro", "Other"}));
  // The slash is part of the page's name but not of the key that getPages(true) returns.
  EXPECT_FALSE(editing()->data().getPages(true)[0].contains(u'/'));
  EXPECT_EQ(names(), (QStringList{"[Chapter 1", "Other"}));
  auto* folder = pages.findChild<EditableListTile*>("folder:Chapter 1");
  ASSERT_NE(folder, nullptr);
  QTest::mouseClick(folder, Qt::LeftButton, {}, QPoint(40, folder->height() / 2));
  EXPECT_EQ(pages.locationField()->text(), "Chapter 1");
  EXPECT_EQ(names(), QStringList{"Intro"});
  // Below a folder a name is relative to it; ".." climbs out of it.
  tile = tileOf(pages.rows()[0].path);
  ASSERT_NE(tile, nullptr);
  tile->startEditing();
  // Resolved against the folder shown: from "Chapter 1", ".." leads to the top level, and
  // "Part/Start" then puts the page Start into a folder Part.
  tile->saveAndClose(QString("../Part/Start"));
  settle();
  EXPECT_EQ(editing()->data().getPages().front(), "Part/Start");
  // The view still stands in "Chapter 1", which has no pages now. Going up shows the top level
  // without it, because a folder exists just as long as a page name contains it.
  pages.findChild<QToolButton*>("goUp")->click();
  EXPECT_EQ(pages.locationField()->text(), "");
  EXPECT_EQ(names(), (QStringList{"[Part", "Other"}));

  // A name the document refuses is said at the row, which keeps the stored name.
  const auto before = editing()->data().getPages(true);
  // Row 0 is the folder Part, so row 1 is the page Other.
  tile = tileOf(pages.rows()[1].path);
  ASSERT_NE(tile, nullptr);
  tile->startEditing();
  // A NUL character makes the name one that the document refuses. The stored keys must stay the
  // same and the row must show "Other" again.
  tile->saveAndClose(QString("a") + QChar(0));
  settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(editing()->data().getPages(true), before);
  EXPECT_EQ(tile->text(), "Other");
}

// An area row's menu is the area's context menu as on the canvas, but for
// rename (the row's own, first) and enter or leave; its delete asks first.
TEST_F(NavigatorViewsTest, AnAreaRowsMenuIsTheAreasContextMenu) {
  open({{"Q",
         DocumentPage({.areas = {Area({.name = QString("a1"), .width = 10, .height = 10, .position = QPointF()})}})}});
  // Declared before the view because the sources hold a pointer to it. It records the calls that
  // menu entries make.
  test_support::HandlerTestHost host;
  NavigatorSources withHost = sources();
  withHost.host = &host;
  AreasView areas(withHost);
  auto* tile = areas.findChild<EditableListTile*>("area:a1");
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->menu(), nullptr);
  QStringList labels;
  // Separators are actions too but have no label, so they are left out of the comparison.
  for (QAction* action : tile->menu()->actions())
    if (!action->isSeparator()) labels << action->text();
  EXPECT_EQ(labels, (QStringList{"Rename", "Duplicate", "Delete", "Properties", "Change collection", "Move to layer",
                                 "Add to pack", "Export"}));
  // The action is triggered directly, without opening the menu. One entry in movedToLayer shows
  // that it reached the host exactly once.
  for (QAction* action : tile->menu()->actions())
    if (action->text() == "Move to layer") action->trigger();
  EXPECT_EQ(host.movedToLayer.size(), 1u);
}

TEST_F(NavigatorViewsTest, PageNumbersSelectByRangeAndAnInvalidRangeKeepsTheSelection) {
  NoteData data;
  for (int i = 1; i <= 6; ++i) data = data.addPage(DocumentPage(), QString("p%1").arg(i)).first;
  openData(data);
  PagesView page(sources());
  // The range field is part of the selection bar just while page numbers are shown, so they are
  // switched on first.
  page.togglePageNumbers();
  // Brackets, spaces, a semicolon and an en dash are all accepted. Pages 2 to 4 and page 1 make
  // four pages, and with normalizeText set the field shows them sorted and joined as "1-4".
  page.applyRangeSelection(QStringLiteral(" [2\u20134 ; 1] "), true);
  EXPECT_EQ(page.selection().selectedIds().size(), 4);
  ASSERT_NE(page.rangeField(), nullptr);
  EXPECT_EQ(page.rangeField()->text(), "1-4");
  // There are six pages, so 0 and 7 are out of range. The others have an empty part, a second
  // dash, a missing end and no number at all. Each leaves the four pages selected and shows the
  // error.
  for (const char* bad : {"0", "7", "1,,2", "1-2-3", "2-", "x"}) {
    page.applyRangeSelection(bad);
    EXPECT_EQ(page.selection().selectedIds().size(), 4) << bad;
    EXPECT_FALSE(page.rangeError()->isHidden());
  }
  // An empty text is not an error: it clears the selection and ends the selection mode.
  page.applyRangeSelection("");
  EXPECT_FALSE(page.selection().selectionMode());
}

TEST_F(NavigatorViewsTest, AManyPagedListShowsItsFirstRowsAtOnceAndARebuildStopsTheOldRows) {
  NoteData data;
  for (int i = 1; i <= 120; ++i) data = data.addPage(DocumentPage(), QString("p%1").arg(i)).first;
  openData(data);
  PagesView page(sources());
  // The row data is complete at once, while the widgets for it are added in steps. That is why
  // rows() already has 120 entries when the list has fewer.
  ASSERT_EQ(page.rows().size(), 120u);
  ASSERT_NE(page.list(), nullptr);
  EXPECT_GT(page.list()->count(), 0);
  EXPECT_LT(page.list()->count(), 120);
  // A page added before the rest is built: the list is built anew, once.
  page.addPage();
  settle();
  // list() is read again on each try, because a rebuild puts a new list in place of the old one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.list() && page.list()->count() == 121; }, 10000));
  // Gives steps left over from the first list a chance to run. If they still added rows, the count
  // would go past 121.
  QCoreApplication::processEvents();
  EXPECT_EQ(page.list()->count(), 121);
  EXPECT_EQ(page.list()->findChildren<EditableListTile*>().size(), 121);
  EXPECT_NE(page.list()->findChild<QWidget*>("page:" + page.rows().back().path), nullptr);
}

TEST_F(NavigatorViewsTest, TheRailOpensClosesAndSwitchesPagesAndBuildsTheCardOnlyWhileOpen) {
  open({{"P", DocumentPage()}});
  // The function is called when the card opens, not here, so content() is null until a button is
  // clicked.
  NavigatorView panel(view, false, [this](QWidget* parent) { return new DocumentNavigator(sources(), false, parent); });
  panel.place(false, true);
  ASSERT_EQ(panel.pageButtons().size(), 6);
  EXPECT_EQ(panel.content(), nullptr);
  panel.pageButtons()[2]->click();
  ASSERT_TRUE(view.state().navigatorEnabled);
  auto* navigator = qobject_cast<DocumentNavigator*>(panel.content());
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->shownPage(), NavigatorPage::layers);
  EXPECT_NE(qobject_cast<LayersView*>(navigator->pageView()), nullptr);
  EXPECT_TRUE(panel.pageButtons()[2]->isChecked());
  // Another button changes the page inside the navigator that is already open: the same pointer is
  // used for the checks that follow.
  panel.pageButtons()[3]->click();
  EXPECT_EQ(navigator->shownPage(), NavigatorPage::pages);
  EXPECT_NE(qobject_cast<PagesView*>(navigator->pageView()), nullptr);
  // A click on the button of the page shown closes the card. This panel is not shown on screen, so
  // it does not slide and the content is gone at once.
  panel.pageButtons()[3]->click();
  EXPECT_FALSE(view.state().navigatorEnabled);
  EXPECT_EQ(panel.content(), nullptr);
  // The embedded form has one button fewer, and it can be made with an empty function as long as
  // no card is opened.
  NavigatorView embedded(view, true, {});
  EXPECT_EQ(embedded.pageButtons().size(), 5);
}

// The rail is 72 pixels wide: a longer language's label breaks between its
// words, and a word wider than the rail is elided, never cut at both ends.
TEST_F(NavigatorViewsTest, RailLabelsWrapBetweenWordsAndFitTheRailInEveryLanguage) {
  for (const char* locale : {"en", "de", "fr", "es", "it", "pt", "nl"}) {
    SCOPED_TRACE(locale);
    QWidget window;
    // Installed on the window before the panel is made, so that the panel's labels are built in
    // this language.
    AppLocalizations::install(window, lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(locale))));
    auto* panel = new NavigatorView(view, false, {}, &window);
    // The button widths compared below are real once the window is laid out, so it is shown and
    // waited for.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QToolButton* button : panel->pageButtons()) {
      const QString label = button->toolTip();
      // The tool tip holds the full label, which gives the list of whole words to compare with.
      const QStringList words = label.split(u' ');
      const QStringList lines = button->text().split(u'\n').mid(1);  // under the glyph
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_LE(lines.size(), 2);
      for (const QString& line : lines) {
        EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width()) << line.toStdString();
        // A line that ends in an ellipsis was shortened on purpose, so its last word need not be a
        // whole word of the label. Its width has been checked already.
        if (line.endsWith(QChar(0x2026))) continue;
        for (const QString& word : line.split(u' ')) EXPECT_TRUE(words.contains(word)) << line.toStdString();
      }
    }
  }
}

TEST_F(NavigatorViewsTest, ShownThePanelSlidesOpenAndShutAndAPageChangeCrossFades) {
  open({{"P", DocumentPage()}});
  NavigatorView panel(view, false, [this](QWidget* parent) { return new DocumentNavigator(sources(), false, parent); });
  panel.place(false, true);
  panel.resize(500, 600);
  // Being visible is what makes the panel animate, so the states between open and shut can be seen
  // here.
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  panel.pageButtons()[0]->click();
  EXPECT_TRUE(panel.isSliding());
  EXPECT_LT(panel.card()->width(), NavigatorView::kCardWidth);
  auto* navigator = qobject_cast<DocumentNavigator*>(panel.content());
  ASSERT_NE(navigator, nullptr) << "built as the card starts to open";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSliding(); }, 5000));
  EXPECT_EQ(panel.card()->width(), NavigatorView::kCardWidth);
  // The content has the full card width at the end of the slide, just as the card does.
  EXPECT_EQ(navigator->width(), NavigatorView::kCardWidth);

  panel.pageButtons()[2]->click();
  ASSERT_NE(navigator->fading(), nullptr) << "the page before fades over the new one";
  EXPECT_NE(qobject_cast<LayersView*>(navigator->pageView()), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->fading() == nullptr; }, 5000));

  panel.pageButtons()[2]->click();
  // The view state changes with the click, while the content stays until the slide is over. Code
  // that reads the state must not take a closed navigator to mean that content() is null.
  EXPECT_FALSE(view.state().navigatorEnabled);
  EXPECT_NE(panel.content(), nullptr) << "kept while the card slides shut";
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.content() == nullptr; }, 5000));
  EXPECT_FALSE(panel.card()->isVisible());
}

TEST_F(NavigatorViewsTest, TheAreaNavigatorBarStepsToANeighbourOrCreatesOne) {
  // A covers x from 0 to 100 and B starts exactly at 100, so the two touch. Far ends at -50, which
  // leaves 50 between it and A, but it lies at the same height.
  const Area a({.name = "A", .width = 100, .height = 50, .position = QPointF()});
  const Area b({.name = "B", .width = 100, .height = 50, .position = QPointF(100, 0)});
  const Area far({.name = "Far", .width = 100, .height = 50, .position = QPointF(-150, 0)});
  open({{"P", DocumentPage({.areas = {a, b, far}})}});
  AreasView page(sources());
  EXPECT_EQ(page.findChild<QWidget*>("areaNavigatorBar"), nullptr) << "only while an area is current";
  // The navigator bar needs a current area, so A is entered by an event, just as another part of
  // the program might do it.
  add(CurrentAreaChanged({.name = "A", .pageName = stems[0]}));
  settle();
  // Judging by the checks below, the second value allows a missing neighbour to be created and the
  // third asks for exact matching. Creation is off at first.
  view.setAreaNavigator(std::nullopt, false, true);
  // The page is built anew on every change: the one shown now.
  auto button = [&](const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.findChild<QToolButton*>(name);
  };
  ASSERT_NE(button("areaRight"), nullptr);
  // Exactly next to A on the right: shown selected; on the left only an overlap, which exact matching ignores.
  EXPECT_TRUE(button("areaRight")->isChecked());
  EXPECT_FALSE(button("areaLeft")->isChecked());
  EXPECT_FALSE(button("areaLeft")->isEnabled());
  view.setAreaNavigator(std::nullopt, false, false);
  EXPECT_TRUE(button("areaLeft")->isEnabled()) << "without exact matching the overlapping one counts";
  // No area lies below A and creation is off, so there is nothing to step to.
  EXPECT_FALSE(button("areaBottom")->isEnabled());

  button("areaRight")->click();
  settle();
  EXPECT_EQ(editing()->currentAreaName(), "B");

  // B is current now and nothing lies below it. With creation allowed the button is enabled all
  // the same, and a click on it makes the missing area.
  view.setAreaNavigator(std::nullopt, true, true);
  ASSERT_TRUE(button("areaBottom")->isEnabled());
  const auto undo = bloc->undoCount();
  button("areaBottom")->click();
  settle();
  const auto made = this->page().getAreaByName("Area 4");
  ASSERT_TRUE(made) << this->page().getAreaNames().join(", ").toStdString();
  // The new area takes over B's size and starts at B's lower edge: B is at (100, 0) and 50 high,
  // which gives (100, 50). With three areas present it is named "Area 4".
  EXPECT_EQ(made->position(), QPointF(100, 50));
  EXPECT_EQ(QSizeF(made->width(), made->height()), QSizeF(100, 50));
  EXPECT_EQ(editing()->currentAreaName(), "Area 4");
  // Creating the area and entering it count as one undo step.
  EXPECT_EQ(bloc->undoCount(), undo + 1);
}

}  // namespace
}  // namespace quillet
