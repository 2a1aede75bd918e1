/*
 * Checks the rules behind the navigator's pages without building a widget. Small documents are
 * made in memory, passed to free functions, and the returned names, indexes or problems are
 * compared. The cases cover which navigator page is shown, waypoint names and drops, the folder
 * view that slashes in page and area names give, and the row order of layers. Much of it is about
 * two numberings of one list: the row a user sees and the place in the stored document.
 */
#include <application/views/navigator/area_folders.h>
#include <application/views/navigator/layer_rows.h>
#include <application/views/navigator/navigator_pages.h>
#include <application/views/navigator/page_entities.h>
#include <application/views/navigator/waypoint_list.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(NavigatorPagesTest, SelectingTheCurrentPageTogglesThePanelAndAnotherOpensIt) {
  EditorViewCubit view;
  // Asked for by page and not written as a number, since the index depends on whether the editor
  // is embedded, the second argument.
  const int areas = currentNavigatorIndex(NavigatorPage::areas, false);
  selectNavigatorPage(view, false, areas);
  EXPECT_TRUE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::areas);
  selectNavigatorPage(view, false, areas);
  EXPECT_FALSE(view.state().navigatorEnabled);
  selectNavigatorPage(view, false, areas);
  EXPECT_TRUE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::areas);
  // Closes the panel with areas still the chosen page, so the next selection shows that another
  // page opens the panel instead of toggling it.
  view.setNavigator(false);
  selectNavigatorPage(view, false, currentNavigatorIndex(NavigatorPage::layers, false));
  EXPECT_TRUE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::layers);
}

TEST(NavigatorPagesTest, AnEmbeddedEditorHasNoFilesPage) {
  EXPECT_EQ(visibleNavigatorPages(false).size(), 6u);
  EXPECT_EQ(visibleNavigatorPages(true).size(), 5u);
  // A page that is not offered has index -1, and showing it falls back to the waypoints page. The
  // editor that is not embedded keeps the files page as it is.
  EXPECT_EQ(currentNavigatorIndex(NavigatorPage::files, true), -1);
  EXPECT_EQ(shownNavigatorPage(NavigatorPage::files, true), NavigatorPage::waypoints);
  EXPECT_EQ(shownNavigatorPage(NavigatorPage::files, false), NavigatorPage::files);
  EXPECT_EQ(navigatorPageHelp(NavigatorPage::components).fragment, QStringLiteral("components"));
}

// Places the waypoints 10 apart in the order of the names, so list order and position agree.
DocumentPage pageWithWaypoints(const QStringList& names) {
  std::vector<Waypoint> waypoints;
  for (int i = 0; i < names.size(); ++i)
    waypoints.push_back(Waypoint({.name = names[i], .position = QPointF(i * 10, 0)}));
  return DocumentPage({.waypoints = List<Waypoint>(std::move(waypoints))});
}

TEST(WaypointListTest, NamesMustBeNonEmptyAndFree) {
  const DocumentPage page = pageWithWaypoints({"Lab", "Alpha"});
  EXPECT_EQ(waypointNameProblem(page, "Lab"), WaypointNameProblem::taken);
  EXPECT_EQ(waypointNameProblem(page, ""), WaypointNameProblem::empty);
  // A name of blanks counts as empty.
  EXPECT_EQ(waypointNameProblem(page, "  "), WaypointNameProblem::empty);
  EXPECT_EQ(waypointNameProblem(page, "Beta"), WaypointNameProblem::none);
  // Renaming to another's name is refused; keeping one's own is not.
  EXPECT_EQ(waypointNameProblem(page, "Alpha", QString("Lab")), WaypointNameProblem::taken);
  // The third argument is the name the waypoint has now; it is left out of the search for a name
  // already taken.
  EXPECT_EQ(waypointNameProblem(page, "Lab", QString("Lab")), WaypointNameProblem::none);
}

TEST(WaypointListTest, TheSearchMatchesNamesIgnoringCaseAndTheOriginHasItsOwnEntry) {
  DocumentPage page = pageWithWaypoints({"Lab", "Alpha"});
  EXPECT_TRUE(isDefaultOrigin(pageOrigin(page)));
  // The search finds a part of a name: "ab" is in Lab but not in Alpha.
  const auto shown = shownWaypoints(page, "ab");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].name(), QString("Lab"));
  // A waypoint without a name acts as the page's origin. The new list holds it and Lab, and since
  // the origin is not listed among the named ones, the empty search below shows one entry and not
  // two.
  page = page.withWaypoints(List<Waypoint>({Waypoint({.position = QPointF(5, 5)}), *page.waypoints().begin()}));
  EXPECT_EQ(pageOrigin(page).position(), QPointF(5, 5));
  EXPECT_FALSE(isDefaultOrigin(pageOrigin(page)));
  EXPECT_EQ(shownWaypoints(page, "").size(), 1u);
}

TEST(WaypointListTest, ADropInAFilteredListLandsNextToTheSameNeighboursInTheFullList) {
  // Full list a1 b a2 c a3; the search "a" shows a1 a2 a3.
  const DocumentPage page = pageWithWaypoints({"a1", "b", "a2", "c", "a3"});
  // The shown index counts the filtered rows without the dragged one, just as the full index does.
  // For a3 to shown place 1 the rows are a1 a2, so it goes before a2, which sits at 2 in a1 b a2
  // c.
  struct Case {
    QString name;
    int shownIndex;
    int fullIndex;  // in the full list without the dragged waypoint
  } cases[] = {
      {"a3", 0, 0},  // before a1
      {"a1", 1, 3},  // after a2 (shown: a2 a3 -> before a3, which sits at 3 in b a2 c a3)
      {"a1", 2, 4},  // last: right after a3
      {"a3", 1, 2},  // before a2 (a1 b a2 c)
  };
  for (const auto& c : cases)
    EXPECT_EQ(fullWaypointIndex(page, "a", c.name, c.shownIndex), std::optional<int>(c.fullIndex))
        << c.name.toStdString() << " to " << c.shownIndex;
  // With no search both lists are the same, so the index comes back unchanged; an unknown name
  // gives no index.
  EXPECT_EQ(fullWaypointIndex(page, "", "b", 0), std::optional<int>(0));
  EXPECT_EQ(fullWaypointIndex(page, "a", "missing", 0), std::nullopt);
}

// Gives each page a path of its place in the list, a dot and its name: "b" in second place becomes
// "1.b". Rows can then be checked for the path as well as for the name.
std::vector<PageName> pageNames(const QStringList& names) {
  std::vector<PageName> pages;
  for (int i = 0; i < names.size(); ++i) pages.push_back({names[i], QString::number(i) + u'.' + names[i]});
  return pages;
}

// Puts kind, name and path of each row into one text, so a single comparison also covers the
// order.
QStringList rowTexts(const std::vector<PageEntity>& rows) {
  QStringList texts;
  for (const auto& row : rows) texts.push_back((row.isFile ? "page " : "folder ") + row.name + " " + row.path);
  return texts;
}

TEST(PageEntitiesTest, FoldersComeFirstThenThePagesOfTheLocation) {
  const auto pages = pageNames({"a/x", "b", "a/y", "c/d/e"});
  // Two pages lie under a, yet the folder is listed once. Pages deeper down appear through their
  // first folder, as c does for c/d/e.
  EXPECT_EQ(rowTexts(buildPageEntitiesForLocation(pages, "")),
            (QStringList{"folder a a", "folder c c", "page b 1.b"}));
  EXPECT_EQ(rowTexts(buildPageEntitiesForLocation(pages, "a/")), (QStringList{"page x 0.a/x", "page y 2.a/y"}));
  // Slashes before or after the location make no difference: "a/" and "//a" list the same rows.
  EXPECT_EQ(rowTexts(buildPageEntitiesForLocation(pages, "//a")), (QStringList{"page x 0.a/x", "page y 2.a/y"}));
  EXPECT_EQ(rowTexts(buildPageEntitiesForLocation(pages, "c")), (QStringList{"folder d c/d"}));
}

TEST(PageEntitiesTest, RenamesResolveAgainstTheLocation) {
  // The input is read like a relative path: a leading slash starts at the root, ".." goes one
  // level up, and "." and empty parts are dropped. Going up from the root stays there, so
  // "../../q" from the empty location gives "q".
  struct Case {
    QString location, input, result;
  } cases[] = {
      {"a/b", "c", "a/b/c"}, {"a/b", "../c", "a/c"}, {"a/b", "/c", "c"},    {"a/b", "./x//y", "a/b/x/y"},
      {"a", "../y", "y"},     {"a", "/z/w", "z/w"},  {"a", "..", ""},       {"", "../../q", "q"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolvePageRename(c.location, c.input), c.result) << c.location.toStdString() << " " << c.input.toStdString();
  EXPECT_EQ(pageLocationUp("a/b"), "a");
  EXPECT_EQ(pageLocationUp("a"), "");
  // Cuts at the last slash, so a trailing one is all that goes.
  EXPECT_EQ(pageLocationUp("a/b/"), "a/b");
}

TEST(PageEntitiesTest, AReorderNamesThePageThatIsToFollowOrOnePastTheLast) {
  NoteData data;
  // addPage returns the changed document as the first of a pair, and each round has to build on
  // the one before.
  for (const char* name : {"p", "q", "r"}) data = data.addPage(DocumentPage(), QString::fromLatin1(name)).first;
  const auto rows = buildPageEntitiesForLocation(data.getPagesWithNames(), "");
  ASSERT_EQ(rows.size(), 3u);
  // The second to the last place: past the largest position number.
  EXPECT_EQ(pageReorderIndex(data, rows, 1, 2), data.getPageIndex(rows[2].path).value() + 1);
  // The last to the first place: the first page's number.
  EXPECT_EQ(pageReorderIndex(data, rows, 2, 0), data.getPageIndex(rows[0].path));
  // Row 3 does not exist among three rows, so there is no index to return.
  EXPECT_EQ(pageReorderIndex(data, rows, 3, 0), std::nullopt);
  // Row 0 is a folder and row 1 a page. Neither dragging the page onto the folder nor dragging the
  // folder itself gives an index.
  const std::vector<PageEntity> withFolder{{false, "f", "f"}, rows[0]};
  EXPECT_EQ(pageReorderIndex(data, withFolder, 1, 0), std::nullopt);
  EXPECT_EQ(pageReorderIndex(data, withFolder, 0, 1), std::nullopt);
}

// All areas share one size and position, because these tests look at names alone.
DocumentPage pageWithAreas(const QStringList& names) {
  std::vector<Area> areas;
  for (const QString& name : names) areas.push_back(Area({.name = name, .width = 10, .height = 10, .position = QPointF()}));
  return DocumentPage({.areas = List<Area>(std::move(areas))});
}

QStringList areaNames(const std::vector<Area>& areas) {
  QStringList names;
  for (const auto& area : areas) names.push_back(area.name());
  return names;
}

TEST(AreaFoldersTest, EveryGroupPrefixIsAFolder) {
  // Ab/x guards against comparing bare text: it starts with A but belongs to the folder Ab. A/B/z
  // is likewise reached through B and is not listed among the areas of A itself.
  const DocumentPage page = pageWithAreas({"A/x", "A/y", "A/B/z", "w", "Ab/x", "Top/Deep/z"});
  EXPECT_EQ(areaSubfolders(page, ""), (QStringList{"A", "Ab", "Top"}));
  EXPECT_EQ(areaNames(areasInFolder(page, "")), (QStringList{"w"}));
  EXPECT_EQ(areaSubfolders(page, "A"), (QStringList{"B"}));
  EXPECT_EQ(areaNames(areasInFolder(page, "A")), (QStringList{"A/x", "A/y"}));
  EXPECT_EQ(areaNames(areasInFolder(page, "A/B")), (QStringList{"A/B/z"}));
  // Reachable although no area sits in Top itself.
  EXPECT_EQ(areaSubfolders(page, "Top"), (QStringList{"Deep"}));
  EXPECT_EQ(areaNames(areasInFolder(page, "Top/Deep")), (QStringList{"Top/Deep/z"}));
  EXPECT_EQ(areaFolderUp("A/B"), "A");
  EXPECT_EQ(areaFolderUp("A"), "");
}

TEST(AreaFoldersTest, RenamesStayInTheFolderAndMustBeFree) {
  const DocumentPage page = pageWithAreas({"A/x", "A/y", "B/q"});
  // Renames A/x while folder A is shown. A text without a slash stays in the folder, so "q"
  // becomes A/q, while "B/r" is taken as the full name. Blanks around the text are cut, so " x "
  // gives A/x again, and an area's own name does not count as taken.
  struct Case {
    QString text, name;
    AreaRenameProblem problem;
  } cases[] = {
      {"q", "A/q", AreaRenameProblem::none},
      {"B/r", "B/r", AreaRenameProblem::none},
      {"  ", "", AreaRenameProblem::empty},
      {"y", "A/y", AreaRenameProblem::taken},
      {"B/q", "B/q", AreaRenameProblem::taken},
      {" x ", "A/x", AreaRenameProblem::none},
  };
  for (const auto& c : cases) {
    const AreaRename rename = resolveAreaRename(page, "A", "A/x", c.text);
    EXPECT_EQ(rename.name, c.name) << c.text.toStdString();
    EXPECT_EQ(rename.problem, c.problem) << c.text.toStdString();
  }
}

TEST(LayerRowsTest, MergesListTheUpperLayerFirstAndOrderIndexesCountFromTheBottom) {
  // The document stores its layers from the bottom up, A to C, and the rows turn this round, so
  // row 0 is C.
  const DocumentPage page({.layers = {DocumentLayer({.id = QString("A")}), DocumentLayer({.id = QString("B")}),
                                      DocumentLayer({.id = QString("C")})}});
  const auto rows = displayedLayers(page);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(layerRowId(rows[0]), "C");
  // The flag picks the neighbour above, otherwise the one below. The upper layer of the pair comes
  // first either way, and the end rows have no neighbour beyond them.
  EXPECT_EQ(mergeWithNeighbour(rows, 1, true), (QStringList{"C", "B"}));
  EXPECT_EQ(mergeWithNeighbour(rows, 1, false), (QStringList{"B", "A"}));
  EXPECT_EQ(mergeWithNeighbour(rows, 0, true), std::nullopt);
  EXPECT_EQ(mergeWithNeighbour(rows, 2, false), std::nullopt);
  // A dragged from the bottom row (2) to the top (0) goes to index 2.
  EXPECT_EQ(layerOrderIndex(3, 0), 2);
  EXPECT_EQ(layerOrderIndex(3, 2), 0);
}

}  // namespace
}  // namespace quillet
