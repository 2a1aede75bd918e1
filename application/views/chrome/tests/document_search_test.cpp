/*
 * Tests the document search from the inside out: the shortened title and its HTML, the search over
 * a document state, and the view that a button opens over a window. The view tests build their
 * sources from the fixture, type into the field, wait for the search to end and then open a result
 * by key, click or direct call. Page changes are recorded and also applied to the real bloc, while
 * tool choices are only recorded.
 */
#include <application/views/chrome/document_search.h>
#include <application/views/chrome/search_title.h>
#include <application/views/chrome/tests/chrome_test_support.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace test_support;

// The default position is a filler; a test that checks where a jump lands passes its own.
PadElement searchText(const QString& value, QPointF position = QPointF(1, 2)) {
  return TextElement({.position = position,
                      .area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = value})}})})});
}

DocumentPage searchPage(List<PadElement> elements, List<Waypoint> waypoints = {}) {
  return DocumentPage(
      {.layers = {DocumentLayer({.name = "One", .content = std::move(elements)})}, .waypoints = std::move(waypoints)});
}

TEST(SearchTitleTest, TheWindowFollowsTheFirstMatch) {
  // The match starts at 100, past the limit of 48, so the window runs from 100 - 32 = 68 up to 268
  // of the 406 characters and text is cut off at both ends.
  const QString longText = QString(100, u'x') + QStringLiteral("needle") + QString(300, u'y');
  const SearchTitle far = searchTitle(longText, QStringLiteral("NEEDLE"));
  // From character 68, "…" in front and behind, the match 32 characters in.
  EXPECT_TRUE(far.text.startsWith(QStringLiteral("\u2026") + QString(32, u'x') + QStringLiteral("needle")));
  EXPECT_TRUE(far.text.endsWith(QStringLiteral("\u2026")));
  // 200 characters of window plus one ellipsis at each end.
  EXPECT_EQ(far.text.size(), 200 + 2);
  ASSERT_EQ(far.matches.size(), 1);
  // Match positions count from the start of the shown text, ellipsis included: 1 + 32 = 33.
  EXPECT_EQ(far.matches[0], qMakePair(33, 6));

  // Once the white space is collapsed the first match starts at 4, so the window begins at 0 and
  // no ellipsis is added.
  const SearchTitle near = searchTitle(QStringLiteral("a  b\n\tneedle and Needle"), QStringLiteral("needle"));
  EXPECT_EQ(near.text, QStringLiteral("a b needle and Needle"));
  EXPECT_EQ(near.matches.size(), 2);
  // As a regular expression the dot would match the x; taken literally, the query is not found.
  EXPECT_TRUE(searchTitle(QStringLiteral("axb"), QStringLiteral("a.b")).matches.isEmpty());
}

TEST(SearchTitleTest, DocumentTextIsEscapedAroundTheHighlight) {
  const QString html =
      searchTitleHtml(searchTitle(QStringLiteral("<img src=x> & <b>bold</b>"), QStringLiteral("bold")), Qt::red);
  EXPECT_FALSE(html.contains(QStringLiteral("<img")));
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
  // The match lies between the document's own b tags, which must come out as escaped text while
  // the highlight's span stays real markup.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x&gt; &amp; &lt;b&gt;")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700")));
}

class DocumentSearchTest : public ChromeFixture {
 public:
  // The callbacks capture the fixture and read bloc when they are called, so a search sees the
  // state of that moment and the sources must not outlive the test.
  DocumentSearchSources sources() {
    DocumentSearchSources s;
    s.state = [this] { return bloc->state(); };
    s.changePage = [this](PageChanged event) {
      // Copied before the move below gives the event away. Settling afterwards lets a test read
      // the new page from editing() at once.
      changes.push_back(event);
      bloc->add(std::move(event));
      settle();
    };
    s.changeTool = [this](int index) { tools.push_back(index); };
    return s;
  }
  // Types the query and waits for the debounced search to show its list.
  void type(DocumentSearchView& view, const QString& query) {
    // Relies on the view being in the loading phase when setText returns; otherwise the wait below
    // would end at once on the earlier phase.
    view.field()->setText(query);
    // A failed ASSERT leaves only this helper, so the calling test runs on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.phase() != DocumentSearchView::Phase::loading; }, 5000));
  }
  std::vector<PageChanged> changes;
  // Hides the base fixture's ToolCubit of the same name: in these tests it means the recorded
  // indexes.
  std::vector<int> tools;
};

TEST_F(DocumentSearchTest, FindsUnsavedTextAndEnterJumpsToIt) {
  open({{"First", searchPage({searchText("nothing here")})},
        {"Second", searchPage({searchText("a saved note")},
                              {Waypoint({.name = QString("note spot"), .position = QPointF(40, 50), .scale = 2.0})})}});
  // Typed on the open page and not saved: only the editor's page holds it.
  add(ElementsCreated({.elements = Elements{searchText("an unsaved Note", QPointF(7, 8))}}));
  // The search reads the bloc's state, so the new element has to be in it before the query is
  // typed.
  settle();

  QWidget window;
  DocumentSearchButton button(sources(), &window);
  window.show();
  button.openView();
  DocumentSearchView* view = button.view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->phase(), DocumentSearchView::Phase::empty);
  // Both texts end in the word, so they match only if the blanks around the query are dropped; the
  // unsaved one also needs case to be ignored.
  type(*view, QStringLiteral("  note "));
  ASSERT_EQ(view->phase(), DocumentSearchView::Phase::results);
  // Page order: the open page's unsaved text, then the second page's waypoint and text.
  ASSERT_EQ(view->results().size(), 3u);
  EXPECT_TRUE(view->results()[0].is<ElementResult>());
  EXPECT_TRUE(view->results()[1].is<WaypointResult>());
  ASSERT_EQ(view->tiles().size(), 3);
  auto* title = view->tiles()[0]->findChild<QLabel*>(QStringLiteral("searchResultTitle"));
  ASSERT_TRUE(title);
  // The highlight keeps the capital letter of the document, not the spelling of the query.
  EXPECT_TRUE(title->text().contains(QStringLiteral(">Note</span>")));

  // No arrow key was pressed, so Enter takes the first result, the text at (7, 8).
  QTest::keyClick(view->field(), Qt::Key_Return);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].pageName(), stems[0]);
  EXPECT_EQ(changes[0].position(), QPointF(7, 8));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.view(); }, 2000));  // the view closed

  // A waypoint opens its page at its place and scale.
  button.openView();
  // Only the waypoint's name contains this word.
  type(*button.view(), QStringLiteral("spot"));
  ASSERT_EQ(button.view()->results().size(), 1u);
  button.view()->openResult(button.view()->results()[0]);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].pageName(), stems[1]);
  EXPECT_EQ(changes[1].zoom(), 2.0);
  EXPECT_EQ(editing()->pageName(), stems[1]);
}

// A click on a row, a press and a release on its title as on any list,
// opens that row; the arrows choose the row Enter opens.
TEST_F(DocumentSearchTest, AClickOpensTheClickedResultAndTheArrowsChooseWhatEnterOpens) {
  // The pages are empty, so the three results come from the page names alone.
  open({{"Alpha note", searchPage({})}, {"Beta note", searchPage({})}, {"Gamma note", searchPage({})}});
  QWidget window;
  DocumentSearchButton button(sources(), &window);
  window.show();
  button.openView();
  type(*button.view(), QStringLiteral("note"));
  ASSERT_EQ(button.view()->tiles().size(), 3);
  auto* title = button.view()->tiles()[1]->findChild<QLabel*>(QStringLiteral("searchResultTitle"));
  ASSERT_TRUE(title);
  // Where the user clicks: the child under the pointer gets the press.
  QWidget* under = button.view()->tiles()[1]->childAt(title->geometry().center());
  // The point is in the coordinates of the widget that gets the press; the tile itself is used if
  // no child lies there. A label that kept the press to itself would leave the result unopened.
  QTest::mouseClick(under ? under : button.view()->tiles()[1], Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].pageName(), stems[1]);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.view(); }, 2000));

  button.openView();
  type(*button.view(), QStringLiteral("note"));
  EXPECT_EQ(button.view()->current(), 0);
  QTest::keyClick(button.view()->field(), Qt::Key_Down);
  QTest::keyClick(button.view()->field(), Qt::Key_Down);
  QTest::keyClick(button.view()->field(), Qt::Key_Down);  // stays on the last
  QTest::keyClick(button.view()->field(), Qt::Key_Up);
  // From 0 the four keys lead to 1, 2, 2 and 1.
  EXPECT_EQ(button.view()->current(), 1);
  QTest::keyClick(button.view()->field(), Qt::Key_Return);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].pageName(), stems[1]);
}

// A worker pool whose worker dies: every job fails.
class DeadWorkers : public Workers {
 protected:
  QCoro::Task<> runJob(std::function<void()>) override {
    // The co_return below is never reached but makes this function a coroutine, so the exception
    // is kept in the task and reaches whoever awaits it instead of leaving the call itself.
    throw std::runtime_error("the worker died");
    co_return;
  }
};

TEST_F(DocumentSearchTest, AFailedSearchSaysSoAndTheViewStaysUsable) {
  open({{"First", searchPage({searchText("alpha")})}});
  // Declared before the button, so it outlives the sources that point to it.
  DeadWorkers dead;
  DocumentSearchSources failing = sources();
  failing.workers = &dead;
  QWidget window;
  DocumentSearchButton button(failing, &window);
  window.show();
  button.openView();
  type(*button.view(), QStringLiteral("alpha"));
  EXPECT_EQ(button.view()->phase(), DocumentSearchView::Phase::failed);
  auto* title = button.view()->findChild<QLabel*>(QStringLiteral("searchMessageTitle"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Search couldn't be completed"));
  QTest::keyClick(button.view()->field(), Qt::Key_Return);
  EXPECT_TRUE(changes.empty());
}

TEST_F(DocumentSearchTest, EnterWithoutResultsLeavesTheViewOpen) {
  open({{"First", searchPage({searchText("alpha")})}});
  QWidget window;
  DocumentSearchButton button(sources(), &window);
  window.show();
  button.openView();
  type(*button.view(), QStringLiteral("a.b"));
  EXPECT_EQ(button.view()->phase(), DocumentSearchView::Phase::noResults);
  QTest::keyClick(button.view()->field(), Qt::Key_Return);
  EXPECT_TRUE(changes.empty());
  // view() is null once the view has closed, so the pointer is tested first.
  EXPECT_TRUE(button.view() && button.view()->isVisible());
}

TEST_F(DocumentSearchTest, ListsTwentyResultsEarliestPagesFirstAndToolsLast) {
  // Three pages with ten matches each give 30 candidates for a list of 20; the page names do not
  // contain the query.
  std::vector<std::pair<QString, DocumentPage>> pages;
  for (int p = 0; p < 3; ++p) {
    std::vector<PadElement> texts;
    for (int i = 0; i < 10; ++i) texts.push_back(searchText(QStringLiteral("match %1.%2").arg(p).arg(i)));
    pages.push_back({QStringLiteral("Page %1").arg(p), searchPage(Elements(std::move(texts)))});
  }
  open(pages);
  // Called directly on the state, with no view, debounce or workers in between.
  const auto found = searchDocumentState(bloc->state(), QStringLiteral("MATCH"));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 20u);
  EXPECT_EQ(found->front().as<ElementResult>()->text(), QStringLiteral("match 0.0"));
  // Ten matches each from pages 0 and 1 fill the list, so page 2 is left out.
  EXPECT_EQ(found->back().as<ElementResult>()->text(), QStringLiteral("match 1.9"));

  // A tool result makes the tool current; one past the bar does nothing.
  openTools({penTool("a"), PenTool({.name = "Marker"})});
  QWidget window;
  DocumentSearchButton button(sources(), &window);
  window.show();
  button.openView();
  // Only the second tool's name matches, so the result carries index 1, which is what changeTool
  // receives.
  type(*button.view(), QStringLiteral("marker"));
  ASSERT_EQ(button.view()->results().size(), 1u);
  button.view()->openResult(button.view()->results()[0]);
  EXPECT_EQ(tools, std::vector<int>{1});
  button.openView();
  // Index 9 lies past a bar of two tools, so the record must stay as it was.
  button.view()->openResult(ToolResult({.name = "x", .tool = penTool("z"), .index = 9}));
  EXPECT_EQ(tools, std::vector<int>{1});
}

}  // namespace
}  // namespace quillet
