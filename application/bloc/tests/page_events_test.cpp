/*
 * Drives the bloc through its page events, such as adding, switching, renaming and removing, and
 * checks the state, the stored document and what the runtime and the session were told. A test
 * sends events with add, lets them run with settle or drain, and then looks at the result.
 * Background work waits in `workers` until it is released, so a test can stop while a page is
 * still undecoded. `pages` holds the stems as they were at opening, while names() reads the
 * present ones.
 */
#include "bloc_test_support.h"

#include <application/bloc/editor_session_access.h>
#include <application/models/document_defaults.h>

#include <quillet_api/models/document/entry_identity.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/element/sourced_element.h>

namespace quillet {
namespace {

using test_support::layerOf;
using test_support::stroke;

// The editor runtime with a session holder that records what it is told.
class SessionRuntime : public test_support::RecordingRuntime, public EditorSessionAccess {
 public:
  // A map iterates by key, so the pairs of one call are recorded sorted by old name, whatever
  // order the bloc changed them in.
  void renamePages(const QMap<QString, QString>& r) override {
    for (auto it = r.begin(); it != r.end(); ++it) renames.push_back({it.key(), it.value()});
  }
  void removePage(const QString& pageName) override { removed.push_back(pageName); }
  void updateAutoThumbnail(bool enabled) override { autoThumbnail = enabled; }
  void updateLayer(std::optional<QString>, std::optional<QString>, std::optional<QSet<QString>>) override {}
  void teleport(QPointF position, std::optional<double>) override { teleports.push_back(position); }

  std::vector<std::pair<QString, QString>> renames;
  QStringList removed;
  // Empty until the bloc reports a value, which tells "switched off" from "never told".
  std::optional<bool> autoThumbnail;
  std::vector<QPointF> teleports;
};

class PageEventsTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    session = std::make_shared<SessionRuntime>();
    runtime = session;
    ports.session = session.get();
    // The default document: one plain page; two more pages after it.
    NoteData data = DocumentDefaults::createDocument("Notes");
    data = data.addPage(DocumentPage({.layers = {layerOf("x", {stroke("p")})}}), "Second").first;
    data = data.addPage(DocumentPage({.layers = {layerOf("y", {stroke("q"), stroke("r")})}}), "Third").first;
    openData(data, {.workers = &workers});
    // Stems carry the page's place before its name, as in "9.Missing", so after a reordering these
    // old ones differ from names().
    pages = editing()->data().getPages(true);
  }
  // The pages read ahead finish before the bloc goes, as they would in the program.
  void TearDown() override { drain(); }
  // Lets every event finish, background work included.
  void drain() {
    // Events run first, as they may hand out work; released work can in turn let events go on and
    // hand out more, so one round may not be enough.
    settle();
    while (!workers.held.empty()) {
      workers.releaseAll();
      settle();
    }
  }
  QStringList names() const { return editing()->data().getPages(true); }

  std::shared_ptr<SessionRuntime> session;
  test_support::HeldWorkers workers;
  QStringList pages;
};

TEST_F(PageEventsTest, AddedPagesBecomeCurrentAndTakeOverTheBackgrounds) {
  add(ElementsCreated({.elements = Elements{stroke("kept")}}));  // unsaved edit of the first page
  drain();
  const auto backgrounds = page().backgrounds();
  add(PagesAdded({.pages = List<PageAddedDetails>{PageAddedDetails(
                      {.index = 1,
                       .name = "Second",
                       .initialArea = InitialAreaDetails({.width = 10, .height = 20, .name = "Start"})})}}));
  drain();
  ASSERT_EQ(names().size(), 4);
  EXPECT_EQ(editing()->pageName(), names()[1]);
  EXPECT_NE(editing()->pageName(), pages[1]) << "the taken name was made unique";
  EXPECT_EQ(page().backgrounds(), backgrounds);
  EXPECT_EQ(editing()->currentAreaName(), "Start");
  EXPECT_TRUE(runtime->changes.back().reset);
  // The first page was written back with its edit before the switch.
  EXPECT_EQ(editing()->data().getPage(names()[0])->layers().back().content().back().id(), "kept");

  // Adding and switching are one undo step: a single undo goes from four pages to three and back
  // to the first page.
  bloc->sendUndo();
  EXPECT_EQ(editing()->pageName(), pages[0]);
  EXPECT_EQ(names().size(), 3);
  bloc->sendRedo();
  EXPECT_EQ(names().size(), 4);
}

// Both layers hold an image, so importing only the first layer's would fail in the second round of
// the loop.
TEST_F(PageEventsTest, AddedPagesKeepTheImagesOfEveryLayer) {
  const DocumentPage given(
      {.layers = {layerOf("a", {test_support::embeddedImage("i")}), layerOf("b", {test_support::embeddedImage("j")})}});
  add(PagesAdded({.pages = List<PageAddedDetails>{PageAddedDetails({.page = given, .name = "Images"})}}));
  workers.releaseAll();
  settle();
  ASSERT_EQ(page().layers().size(), 2u);
  for (const auto& layer : page().layers()) {
    const QString source = *layer.content()[0].sources().begin();
    EXPECT_TRUE(source.startsWith("QLET/")) << source.toStdString();
    EXPECT_TRUE(editing()->data().getAsset(source)) << source.toStdString();
  }
}

// A page name's "/" is its folder path: the page keeps it, and its entry
// stays right below the pages folder whatever the name holds.
TEST_F(PageEventsTest, PageNamesKeepTheirFolderPathsInEntriesOfThePagesFolder) {
  add(PagesAdded({.pages = List<PageAddedDetails>{PageAddedDetails({.name = "a/b"})}}));
  workers.releaseAll();
  settle();
  // The new name has both kinds of separator and steps to the parent folder; put unchanged into an
  // entry's path, it would lead out of the pages folder.
  add(PageRenamed({.oldName = pages[1], .newName = "../..\\x"}));
  settle();
  const QStringList shown = editing()->data().getPages();
  EXPECT_TRUE(shown.contains("a/b")) << shown.join(", ").toStdString();
  EXPECT_TRUE(shown.contains("../..\\x")) << shown.join(", ").toStdString();
  for (const QString& stem : names()) {
    EXPECT_FALSE(stem.contains(u'/') || stem.contains(u'\\')) << stem.toStdString();
    EXPECT_TRUE(editing()->data().getAsset("QLET/pages/" + stem + ".json")) << stem.toStdString();
  }
}

TEST_F(PageEventsTest, SwitchingStoresTheOldPageAndDoesNotMarkUnsaved) {
  add(ElementsCreated({.elements = Elements{stroke("new")}}));
  drain();
  // Cleared after the edit, so that a flag found set below could come only from the switch.
  runtime->unsaved = false;
  add(PageChanged({.pageName = pages[2], .position = QPointF(5, 6), .zoom = 2.0}));
  settle();
  EXPECT_EQ(editing()->pageName(), pages[2]);
  EXPECT_EQ(test_support::idsOf(page()), (std::vector<QStringList>{{"q", "r"}}));
  EXPECT_EQ(editing()->data().getPage(pages[0])->layers().back().content().back().id(), "new");
  EXPECT_FALSE(runtime->unsaved);
  EXPECT_EQ(session->teleports, std::vector<QPointF>{QPointF(5, 6)});
  EXPECT_EQ(runtime->pageChanges.back(), std::make_pair(pages[2], true));

  bloc->sendUndo();
  EXPECT_EQ(editing()->pageName(), pages[0]);
}

// A page left as it was read stays the stored entry it came from, which a
// save copies as it is; an edited one is written back.
TEST_F(PageEventsTest, APageLeftUnchangedKeepsItsStoredEntry) {
  // Going through archive bytes gives pages that were read from stored entries, not ones just
  // built in memory, so there is an entry to keep.
  const NoteData stored = NoteData::fromArchiveBytes(editing()->data().exportAsBytes());
  openData(stored, {.workers = &workers});
  add(PageChanged({.pageName = pages[1]}));
  drain();
  ASSERT_EQ(editing()->pageName(), pages[1]);
  EXPECT_EQ(pageEntryIdentity(editing()->data(), pages[0]), pageEntryIdentity(stored, pages[0]));

  add(ElementsCreated({.elements = Elements{stroke("new")}}));
  drain();
  add(PageChanged({.pageName = pages[0]}));
  drain();
  EXPECT_NE(pageEntryIdentity(editing()->data(), pages[1]), pageEntryIdentity(stored, pages[1]));
  EXPECT_EQ(editing()->data().getPage(pages[1])->layers().back().content().back().id(), "new");
}

// The pages beside the current one are read ahead on the workers: stepping
// to a large one waits for none. One whose entry changed after it was read
// is read again.
TEST_F(PageEventsTest, APageReadAheadIsTakenOnlyWhileItsEntryIsTheSame) {
  NoteData data = DocumentDefaults::createDocument("Ahead");
  std::vector<PadElement> many;
  // To reach the 65,536 bytes asked for below, 2000 strokes need about 33 bytes each in the stored
  // page.
  for (int i = 0; i < 2000; ++i) many.push_back(stroke(QString::number(i), i, i));
  data = data.addPage(DocumentPage({.layers = {layerOf("big", List<PadElement>(many))}}), "Large").first;
  data = data.addPage(DocumentPage({.layers = {layerOf("big", List<PadElement>(many))}}), "Larger").first;
  openData(data, {.workers = &workers});
  const QStringList stems = data.getPages(true);
  // Guards the setup: with a smaller page the switch below could succeed without any reading
  // ahead, and the test would prove nothing.
  ASSERT_GE(data.getRawPage(stems[1])->size(), 65'536) << "decoded on a worker when not read ahead";
  drain();
  add(PageChanged({.pageName = stems[1]}));
  // Only settle, not drain: held work stays held, so the switch can finish only with a page that
  // is decoded already.
  settle();
  EXPECT_EQ(editing()->pageName(), stems[1]) << "read ahead: no worker waited for";

  // With stems[1] current, this lets its neighbour stems[2] be read ahead before the edit below
  // makes that copy outdated.
  drain();
  // pageName sends the edit to a page that is not open; "late" would be missing at the end if the
  // older copy were taken.
  add(ElementsCreated({.elements = Elements{stroke("late")}, .pageName = stems[2]}));
  drain();
  add(PageChanged({.pageName = stems[2]}));
  drain();
  ASSERT_EQ(editing()->pageName(), stems[2]);
  EXPECT_EQ(page().layers().back().content().back().id(), "late");
}

// Sends three changes that switch nothing: the current page with a position, the current page
// without one, and a stem that does not exist. Only the first moves the camera, which gives the
// one teleport.
TEST_F(PageEventsTest, SwitchingToTheSamePageOnlyMovesTheCamera) {
  const DocumentStatePtr before = bloc->state();
  add(PageChanged({.pageName = pages[0], .position = QPointF(1, 2)}));
  add(PageChanged({.pageName = pages[0]}));
  add(PageChanged({.pageName = "9.Missing"}));
  settle();
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(bloc->undoCount(), 0u);
  EXPECT_EQ(runtime->bakes, 1);
  EXPECT_EQ(session->teleports.size(), 1u);
}

TEST_F(PageEventsTest, UndecodablePageBytesAreShownAsUnreadableAndKeptAsStored) {
  const NoteData broken = editing()->data().setRawPage("{not json", "Broken").first;
  const QString target = broken.getPages(true).back();
  const QString first = broken.getPages(true).front();
  openData(broken, {.workers = &workers});
  add(PageChanged({.pageName = target}));
  settle();
  ASSERT_EQ(editing()->pageName(), target);
  ASSERT_TRUE(editing()->pageReadError());
  EXPECT_TRUE(editing()->page().layers().empty()) << "an empty stand-in";
  EXPECT_EQ(editing()->dataWithPage().getRawPage(target), QByteArray("{not json"));

  add(PageChanged({.pageName = first}));
  settle();
  EXPECT_EQ(editing()->pageName(), first);
  EXPECT_FALSE(editing()->pageReadError());
  EXPECT_EQ(editing()->dataWithPage().getRawPage(target), QByteArray("{not json")) << "left as it was stored";
}

TEST_F(PageEventsTest, OfTwoQuickSwitchesInALargeDocumentTheLastWins) {
  // 200 pages; the first target is large, so its decoding waits on a worker.
  NoteData data = DocumentDefaults::createDocument("Big");
  std::vector<PadElement> many;
  for (int i = 0; i < 2000; ++i) many.push_back(stroke(QString::number(i), i, i));
  data = data.addPage(DocumentPage({.layers = {layerOf("big", List<PadElement>(std::move(many)))}}), "Large").first;
  // The default page, the large one and these 198 make 200; the empty name leaves the naming to
  // addPage.
  for (int i = 0; i < 198; ++i) data = data.addPage(DocumentPage({.layers = {layerOf("s")}}), QString()).first;
  openData(data, {.workers = &workers});
  const QStringList stems = data.getPages(true);
  ASSERT_EQ(stems.size(), 200);
  ASSERT_GE(data.getRawPage(stems[1])->size(), 65'536);

  add(PageChanged({.pageName = stems[1]}));
  settle();
  // If nothing were held, the first switch could be over before the second is sent, and the two
  // would not compete.
  ASSERT_FALSE(workers.held.empty());
  add(PageChanged({.pageName = stems[150]}));
  settle();
  // The first target's decoding can end only now, after the second switch was asked for, so its
  // result has to be dropped.
  workers.releaseAll();
  settle();
  EXPECT_EQ(editing()->pageName(), stems[150]);
  EXPECT_EQ(bloc->undoCount(), 1u) << "the first switch never became current";
}

TEST_F(PageEventsTest, ReorderingRenumbersAndTellsTheSession) {
  // Without newIndex the page moves to the end: first, second, third becomes second, third, first.
  add(PageReordered({.page = pages[0]}));  // to the end
  settle();
  const QStringList now = names();
  ASSERT_EQ(now.size(), 3);
  EXPECT_EQ(NoteData::getPageNameFromRealName(now[0]), NoteData::getPageNameFromRealName(pages[1]));
  EXPECT_EQ(NoteData::getPageNameFromRealName(now[2]), NoteData::getPageNameFromRealName(pages[0]));
  EXPECT_EQ(editing()->pageName(), now[2]) << "the current page follows its new stem";
  EXPECT_FALSE(session->renames.empty());
  EXPECT_FALSE(runtime->changes.back().reset);

  const DocumentStatePtr before = bloc->state();
  add(PageReordered({.page = "9.Missing", .newIndex = 0}));
  settle();
  EXPECT_EQ(bloc->state(), before);
}

TEST_F(PageEventsTest, RenamingToATakenNameYieldsAUniqueCurrentName) {
  const QString secondName = NoteData::getPageNameFromRealName(pages[1]);
  add(PageRenamed({.oldName = pages[0], .newName = secondName}));
  settle();
  const QString renamed = names()[0];
  EXPECT_NE(NoteData::getPageNameFromRealName(renamed), secondName);
  EXPECT_TRUE(NoteData::getPageNameFromRealName(renamed).startsWith(secondName));
  EXPECT_EQ(editing()->pageName(), renamed);
  // The session must hear the final stem, not the name asked for, or it would point at the wrong
  // page.
  EXPECT_EQ(session->renames, (std::vector<std::pair<QString, QString>>{{pages[0], renamed}}));
}

TEST_F(PageEventsTest, RemovingPages) {
  // Another page: the current one stays, without a reset.
  add(PageRemoved({.page = pages[1]}));
  settle();
  // The numbering is not closed up: pages[2] keeps its stem, so what refers to it stays valid.
  EXPECT_EQ(names(), (QStringList{pages[0], pages[2]}));
  EXPECT_EQ(editing()->pageName(), pages[0]);
  EXPECT_FALSE(runtime->changes.back().reset);
  // The current one: the first remaining page takes its place.
  add(PageRemoved({.page = pages[0]}));
  settle();
  EXPECT_EQ(editing()->pageName(), pages[2]);
  EXPECT_EQ(test_support::idsOf(page()), (std::vector<QStringList>{{"q", "r"}}));
  EXPECT_TRUE(runtime->changes.back().reset);
  // The only one: an empty page named "".
  add(PageRemoved({.page = pages[2]}));
  settle();
  EXPECT_EQ(editing()->pageName(), "");
  EXPECT_TRUE(page().layers().empty());
  EXPECT_TRUE(names().isEmpty());
  EXPECT_EQ(session->removed, (QStringList{pages[1], pages[0], pages[2]}));

  bloc->sendUndo();
  EXPECT_EQ(editing()->pageName(), pages[2]);
}

TEST_F(PageEventsTest, ACapturedThumbnailIsStoredAndStopsTheAutomaticOne) {
  // The length must match the literal: 8 signature bytes and the 6 of " thumb" make 14.
  const QByteArray png("\x89PNG\r\n\x1a\n thumb", 14);
  add(ThumbnailCaptured({.data = png}));
  settle();
  EXPECT_EQ(editing()->data().getAsset("QLET/thumbnail.png"), png);
  // An empty optional does not equal false, so this also fails when the session was never told.
  EXPECT_EQ(session->autoThumbnail, false);
  EXPECT_TRUE(runtime->unsaved);
}

}  // namespace
}  // namespace quillet
