#include <application/bloc/tests/bloc_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/areas_initialization_view.h>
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
#include <quillet_api/protocol/page_events.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

QStringList waypointNames(const DocumentPage& page) {
  QStringList names;
  for (const auto& waypoint : page.waypoints()) names.push_back(waypoint.name().value_or("<origin>"));
  return names;
}

class NavigatorViewsTest : public test_support::BlocFixture {
 protected:
  NavigatorSources sources() { return {.bloc = *bloc, .transform = transform, .view = view}; }
  static Waypoint at(const QString& name, double x) { return Waypoint({.name = name, .position = QPointF(x, 0)}); }

  TransformCubit transform{1.0};
  EditorViewCubit view;
};

TEST_F(NavigatorViewsTest, ANewWaypointNeedsAFreeNonEmptyNameAndIsOneUndoStep) {
  open({{"P", DocumentPage({.waypoints = {at("Lab", 0)}})}});
  WaypointsView page(sources());
  transform.teleport(QPointF(30, 40), 2.0);
  NavigatorSources dialogSources = sources();
  WaypointCreateDialog dialog(dialogSources, std::nullopt, &page);
  for (const QString& refused : {QString("Lab"), QString("")}) {
    dialog.nameField()->setText(refused);
    dialog.submit();
    settle();
    EXPECT_FALSE(dialog.errorLabel()->isHidden()) << refused.toStdString();
    EXPECT_EQ(waypointNames(this->page()), QStringList{"Lab"});
  }
  const auto undo = bloc->undoCount();
  dialog.nameField()->setText("Desk");
  dialog.scaleBox()->setChecked(true);
  dialog.submit();
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"Lab", "Desk"}));
  EXPECT_EQ(this->page().getWaypointByName(QString("Desk"))->scale(), std::optional<double>(2.0));
  EXPECT_EQ(this->page().getWaypointByName(QString("Lab"))->position(), QPointF(0, 0));
  EXPECT_EQ(bloc->undoCount(), undo + 1);
}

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
    QCoreApplication::processEvents();
    EXPECT_EQ(tile->text(), "a");
  }
  tile->startEditing();
  tile->saveAndClose(QString("c"));
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"c", "b"}));
}

TEST_F(NavigatorViewsTest, AReorderInAFilteredListKeepsTheHiddenWaypointsInPlace) {
  open({{"P", DocumentPage({.waypoints = {at("a1", 0), at("b", 1), at("a2", 2), at("c", 3)}})}});
  WaypointsView page(sources());
  page.searchField()->setText("a");
  // a2 dropped before a1 in the shown list a1 a2.
  page.reorder("a2", 0);
  settle();
  EXPECT_EQ(waypointNames(this->page()), (QStringList{"a2", "a1", "b", "c"}));
}

TEST_F(NavigatorViewsTest, TappingAWaypointMovesTheCamera) {
  open({{"P", DocumentPage({.waypoints = {Waypoint({.name = QString("far"), .position = QPointF(500, 600), .scale = 3.0})}})}});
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
  page.createLayer();
  settle();
  ASSERT_EQ(this->page().layers().size(), 4u);
  const QString created = *this->page().layers().back().id();
  EXPECT_EQ(editing()->currentLayer(), created);
  page.selection().enableSelectionMode();
  page.selection().select("C");
  page.selection().select("A");
  page.mergeSelection(false);
  settle();
  QStringList ids;
  for (const auto& layer : this->page().layers()) ids.push_back(*layer.id());
  EXPECT_EQ(ids, (QStringList{"B", "C", created}));
  EXPECT_FALSE(page.selection().selectionMode());
}

TEST(AreasInitializationViewTest, TheEmbeddedFormReportsEveryValidConfiguration) {
  test_support::ensureGuiApplication();
  std::vector<AreaConfig> reported;
  AreasInitializationView form({.onChanged = [&](const AreaConfig& c) { reported.push_back(c); }, .initialName = " Cover "});
  EXPECT_FALSE(form.createButton()) << "no title and no Create without onCreate";
  EXPECT_FALSE(form.initialBox());
  EXPECT_FALSE(form.originButton());
  const QSizeF a4 = areaSizePresetSize(AreaSizePreset::a4);
  ASSERT_EQ(reported.size(), 1u) << "reported as soon as it is made";
  EXPECT_EQ(reported[0], (AreaConfig{.name = "Cover", .width = a4.width(), .height = a4.height(),
                                     .positionMode = AreaPositionMode::currentCenter, .isInitial = false}));
  form.nameField()->setText("   ");
  EXPECT_EQ(reported.size(), 1u) << "a blank name reports nothing";
  form.nameField()->setText("  x ");
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported.back().name, "x");
  form.sizePicker()->applyPreset(AreaSizePreset::screenHd);
  EXPECT_EQ(QSizeF(reported.back().width, reported.back().height), areaSizePresetSize(AreaSizePreset::screenHd))
      << "a preset reports both sides at once";
}

TEST_F(NavigatorViewsTest, APageWithoutAreasCreatesOneFromTheForm) {
  open({{"P", DocumentPage()}});
  transform.teleport(QPointF(100, 50), 2.0);
  NavigatorSources withView = sources();
  withView.viewportSize = [] { return QSizeF(800, 600); };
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
  EXPECT_EQ(made.position(), QPointF(300 - hd.width() / 2, 200 - hd.height() / 2));
  EXPECT_EQ(editing()->currentAreaName(), "Plan");

  // At the origin when chosen.
  view.reset();
  open({{"Q", DocumentPage()}});
  AreasView other(sources());
  other.createForm()->originButton()->click();
  other.createForm()->createButton()->click();
  settle();
  ASSERT_EQ(page().areas().size(), 1u);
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
  EXPECT_EQ(bloc->undoCount(), undo + 1);
  QStringList names;
  for (const auto& p : editing()->data().getPagesWithNames()) names.push_back(p.name);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0], "One");
  EXPECT_TRUE(names[1].startsWith("One")) << names[1].toStdString();
  EXPECT_EQ(names[2], "Two");
  page.addPage(0);
  settle();
  EXPECT_EQ(editing()->data().getPagesWithNames().front().name, "Page 4");
}

TEST_F(NavigatorViewsTest, PageNumbersSelectByRangeAndAnInvalidRangeKeepsTheSelection) {
  NoteData data;
  for (int i = 1; i <= 6; ++i) data = data.addPage(DocumentPage(), QString("p%1").arg(i)).first;
  openData(data);
  PagesView page(sources());
  page.togglePageNumbers();
  page.applyRangeSelection(QStringLiteral(" [2\u20134 ; 1] "), true);
  EXPECT_EQ(page.selection().selectedIds().size(), 4);
  ASSERT_NE(page.rangeField(), nullptr);
  EXPECT_EQ(page.rangeField()->text(), "1-4");
  for (const char* bad : {"0", "7", "1,,2", "1-2-3", "2-", "x"}) {
    page.applyRangeSelection(bad);
    EXPECT_EQ(page.selection().selectedIds().size(), 4) << bad;
    EXPECT_FALSE(page.rangeError()->isHidden());
  }
  page.applyRangeSelection("");
  EXPECT_FALSE(page.selection().selectionMode());
}

TEST_F(NavigatorViewsTest, TheRailOpensClosesAndSwitchesPagesAndBuildsTheCardOnlyWhileOpen) {
  open({{"P", DocumentPage()}});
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
  panel.pageButtons()[3]->click();
  EXPECT_EQ(navigator->shownPage(), NavigatorPage::pages);
  EXPECT_NE(qobject_cast<PagesView*>(navigator->pageView()), nullptr);
  panel.pageButtons()[3]->click();
  EXPECT_FALSE(view.state().navigatorEnabled);
  EXPECT_EQ(panel.content(), nullptr);
  NavigatorView embedded(view, true, {});
  EXPECT_EQ(embedded.pageButtons().size(), 5);
}

}  // namespace
}  // namespace quillet
