/*
 * Checks document states as values: what a new editing state fills in by itself, how copyWith
 * makes changed copies, and what saving yields for the different kinds of state. stateOf builds an
 * editing state from a document, a page and the name the page is stored under, and resultOf takes
 * the value out of a save task. Saving writes the state's page, metadata and info into a new
 * document, so the tests compare the result with the state and with the data it began from.
 */
#include <application/bloc/document_state.h>

#include <application/models/document_defaults.h>
#include <application/renderers/asset_service.h>
#include <async_state/tests/task_probe.h>
#include <quillet_api/models/element/pad_element.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::TaskProbe;

DocumentLayer testLayer(std::optional<QString> id, List<PadElement> content = {}) {
  return DocumentLayer({.id = std::move(id), .content = std::move(content)});
}

Area namedArea(QString name, bool initial) {
  return Area({.name = std::move(name), .width = 10, .height = 10, .position = QPointF(0, 0), .isInitial = initial});
}

// The page name is the entry that saving writes to, so tests that save pass the stem from
// addPage(). The default serves those that do not save.
DocumentLoadSuccessPtr stateOf(NoteData data, DocumentPage page, QString pageName = QStringLiteral("0.Page"),
                               DocumentLoadSuccess::View view = {}) {
  return DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                     {std::move(data), std::move(page), std::move(pageName)}, std::move(view));
}

// Only for tasks that finish without waiting, as nothing here drives a scheduler or an event loop.
template <class T>
T resultOf(QCoro::Task<T> task) {
  TaskProbe<T> probe(std::move(task));
  EXPECT_TRUE(probe.done()) << "without workers the task completes at once";
  // An error inside the task is thrown again here, so the test reports the real exception and not
  // a missing value.
  if (probe.failed()) std::rethrow_exception(probe.error());
  return *probe.value();
}

TEST(DocumentStates, DefaultsFollowThePage) {
  struct Case {
    const char* what;
    DocumentPage page;
    QString layer;  // empty: a fresh id not in the page
    QString area;
  };
  // The last layer alone decides: "a" then "b" gives "b", but "a" then a layer without an id gives
  // a new id and not "a". Among areas the first one marked initial wins, so with "B" and "C" both
  // marked the answer is "B", and a single unmarked area gives none.
  const std::vector<Case> cases = {
      {"no layers, no areas", DocumentPage(DocumentPage::Fields{}), "", ""},
      {"last layer's id", DocumentPage({.layers = {testLayer("a"), testLayer("b")}}), "b", ""},
      {"last layer without id", DocumentPage({.layers = {testLayer("a"), testLayer(std::nullopt)}}), "", ""},
      {"only area not initial", DocumentPage({.areas = {namedArea("Cover", false)}}), "", ""},
      {"first initial area",
       DocumentPage({.areas = {namedArea("A", false), namedArea("B", true), namedArea("C", true)}}), "", "B"},
  };
  for (const auto& c : cases) {
    const auto state = stateOf(NoteData(), c.page);
    EXPECT_EQ(state->currentAreaName(), c.area) << c.what;
    // A fresh id cannot be known beforehand, so it is only checked to be non-empty and different
    // from the id of each layer on the page.
    if (c.layer.isEmpty()) {
      EXPECT_FALSE(state->currentLayer().isEmpty()) << c.what;
      for (const auto& l : c.page.layers()) EXPECT_NE(l.id(), state->currentLayer()) << c.what;
    } else {
      EXPECT_EQ(state->currentLayer(), c.layer) << c.what;
    }
    EXPECT_EQ(state->currentCollection(), "") << c.what;
    // A state lists the hidden layers and not the visible ones, so an id it has not heard of
    // counts as visible.
    EXPECT_TRUE(state->isLayerVisible("no such layer")) << c.what;
  }
}

TEST(DocumentStates, MetadataAndInfoComeFromTheDocumentElseFromDefaults) {
  const auto fresh = stateOf(NoteData(), DocumentPage(DocumentPage::Fields{}));
  EXPECT_EQ(fresh->metadata().type(), NoteFileType::document);
  EXPECT_EQ(fresh->metadata().fileVersion(), FileMetadata::kCurrentFileVersion);
  EXPECT_EQ(fresh->info().tools().size(),
            DocumentDefaults::createInfo().tools().size());  // tools get new ids each time
  EXPECT_FALSE(fresh->info().tools().empty());

  // The setters return the changed document, so they can be chained. The template type differs
  // from the default seen above, so a stored value cannot be mistaken for a default.
  const NoteData named = NoteData()
                             .setMetadata(FileMetadata({.type = NoteFileType::template_, .name = "Stored"}))
                             .setInfo(DocumentInfo({.extra = {}}));
  const auto stored = stateOf(named, DocumentPage(DocumentPage::Fields{}));
  EXPECT_EQ(stored->metadata().name(), "Stored");
  EXPECT_EQ(stored->metadata().type(), NoteFileType::template_);
}

TEST(DocumentStates, CopyWithMakesANewObjectAndChangesOnlyWhatIsGiven) {
  const auto state = stateOf(NoteData(), DocumentPage({.layers = {testLayer("a")}}), "0.Page",
                             {.currentCollection = "c", .invisibleLayers = {"a"}});
  const auto same = state->copyWith();
  // Even a copy without changes is a new object, so comparing pointers tells the two apart
  // although their contents are equal.
  EXPECT_NE(same.get(), state.get());
  EXPECT_EQ(same->page(), state->page());
  EXPECT_EQ(same->pageName(), state->pageName());
  EXPECT_EQ(same->metadata(), state->metadata());
  EXPECT_EQ(same->currentLayer(), "a");
  EXPECT_EQ(same->currentCollection(), "c");
  EXPECT_EQ(same->invisibleLayers(), state->invisibleLayers());
  EXPECT_EQ(same->assetService(), state->assetService());
  EXPECT_FALSE(same->isLayerVisible("a"));

  const auto moved = state->copyWith({.currentLayer = "b", .pageName = "1.Other"});
  // The page has only the layer "a": copyWith takes the id as given and does not look for it on
  // the page.
  EXPECT_EQ(moved->currentLayer(), "b");
  EXPECT_EQ(moved->pageName(), "1.Other");
  EXPECT_EQ(moved->currentCollection(), "c");
}

TEST(DocumentStates, SaveDataWritesPageMetadataAndInfoBackWithoutChangingTheState) {
  const PenElement stroke({.id = "s1"});
  auto [data, stem] = NoteData().addPage(DocumentPage(DocumentPage::Fields{}), "Page");
  const DocumentPage edited({.layers = {testLayer("l", {stroke})}});
  // The document holds an empty page under this stem while the state holds the edited one, so the
  // page read back after saving shows which of the two was written.
  const auto state = stateOf(data, edited, stem)
                         ->copyWith({.metadata = FileMetadata({.type = NoteFileType::document, .name = "Mine"})});

  const std::optional<NoteData> saved = resultOf(state->saveData());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->getPage(stem), edited);
  EXPECT_EQ(saved->getPages(true), QStringList{stem});  // the page kept its entry
  EXPECT_EQ(saved->getMetadata()->name(), "Mine");
  EXPECT_TRUE(saved->getMetadata()->updatedAt());
  EXPECT_TRUE(saved->getInfo());
  EXPECT_NE(state->data().getPage(stem), edited);  // the state's own data is as it was

  const auto failure = std::make_shared<const DocumentLoadFailure>(nullptr, nullptr, "broken");
  // States without a document, failed or still loading, give an empty result and not an error.
  EXPECT_FALSE(resultOf(failure->saveData()));
  EXPECT_FALSE(resultOf(std::make_shared<const DocumentLoadInProgress>(nullptr, nullptr)->saveData()));
}

TEST(DocumentStates, SaveBytesKeepsTheDocumentsPassword) {
  auto [data, stem] = NoteData().addPage(DocumentPage(DocumentPage::Fields{}), "Page");
  const auto state = stateOf(data.changePassword(QStringLiteral("secret")), DocumentPage(DocumentPage::Fields{}), stem);
  const QByteArray bytes = resultOf(state->saveBytes());
  // Without the password the page must stay out of reach. Both calls stand inside the check, so it
  // holds whether opening the bytes or reading the page throws.
  EXPECT_ANY_THROW(NoteData::fromArchiveBytes(bytes).getPage(stem));
  const NoteData reopened = NoteData::fromArchiveBytes(bytes, QStringLiteral("secret"));
  EXPECT_TRUE(reopened.getPage(stem));
}

TEST(DocumentStates, APresentationSavesTheEditingStateItWraps) {
  auto [data, stem] = NoteData().addPage(DocumentPage(DocumentPage::Fields{}), "Page");
  const DocumentPage edited({.layers = {testLayer("l", {PenElement({.id = "s"})})}});
  const auto editing = stateOf(data, edited, stem);
  const auto show =
      std::make_shared<const DocumentPresentationState>(editing, AnimationTrack({.name = "Intro"}), nullptr, true);
  EXPECT_EQ(show->tick(), 0);
  EXPECT_EQ(show->page(), edited);

  const auto later = show->copyWith(7);
  EXPECT_EQ(later->tick(), 7);
  // Only the tick moves on. The editing state is carried along as the same object, as this
  // comparison of pointers shows.
  EXPECT_EQ(later->editing(), editing);
  EXPECT_EQ(later->track().name(), "Intro");
  EXPECT_TRUE(later->fullScreen());

  const std::optional<NoteData> saved = resultOf(later->saveData());
  ASSERT_TRUE(saved);
  // The save goes through the wrapped editing state, so the edited page comes back and not the
  // empty one the document began with.
  EXPECT_EQ(saved->getPage(stem), edited);
  // A presentation counts as loaded but not as editing, so code meant only for editing gets null
  // from asEditing() while a show runs.
  EXPECT_EQ(asEditing(later), nullptr);
  EXPECT_EQ(asPresenting(later), later);
  EXPECT_NE(asLoaded(later), nullptr);
}

}  // namespace
}  // namespace quillet
