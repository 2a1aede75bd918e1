/*
 * Sends the document bloc events for export presets, packs, animation tracks, presentations,
 * assets, the password and rebuilt documents, then checks the state that comes out. A test adds
 * its events, calls settle to let them take effect, and only then reads the editing state. One
 * recording runtime serves both as the editor runtime and as the presentation port, so calls the
 * bloc makes through either end up in the same object. Where an event must be refused, the state
 * taken beforehand is expected to be the current one still. The undo count serves as the measure
 * of how many states were emitted.
 */
#include "bloc_test_support.h"

#include <application/bloc/presentation_runtime.h>
#include <application/handlers/tool_handlers.h>
#include <application/models/document_defaults.h>
#include <application/renderers/elements/texture_renderer.h>

#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/archive/archive_error.h>

namespace quillet {
namespace {

using test_support::layerOf;
using test_support::stroke;

// The recorder with the presentation hooks of the editor runtime.
class PresentingRuntime : public test_support::RecordingRuntime, public PresentationRuntime {
 public:
  // Shares ownership of the handler, so a test can compare it by identity with the one held in the
  // presenting state.
  QCoro::Task<> installPresentationHandler(std::shared_ptr<PresentationStateHandler> handler) override {
    installed = std::move(handler);
    co_return;
  }
  QCoro::Task<> changeTool() override {
    ++toolChanges;
    co_return;
  }
  void setFullScreen(bool value) override { fullScreen = value; }
  void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                  std::optional<double> rotation) override {
    // Absent values are stored as absent, so a test can tell a part of the camera that is left
    // alone from one that is moved to zero.
    cameras.push_back({position, zoom, rotation});
  }

  struct Camera {
    std::optional<QPointF> position;
    std::optional<double> zoom, rotation;
  };
  // One entry for each call in order, so the size also tells how often the camera was moved.
  std::vector<Camera> cameras;

  std::shared_ptr<PresentationStateHandler> installed;
  // Empty until setFullScreen is called. A comparison with false therefore fails if the bloc never
  // made the call.
  std::optional<bool> fullScreen;
  int toolChanges = 0;
};

// Starts from createPack because a pack needs metadata to carry a name; a bare NoteData has none.
NoteData packNamed(const QString& name) { return DocumentDefaults::createPack().setName(name); }

// Writes each preset as its name and its number of areas, such as "Web:2", so that one comparison
// covers names, order and which area list was stored.
QStringList presetNames(const DocumentInfo& info) {
  QStringList names;
  for (const auto& preset : info.exportPresets())
    names.push_back(preset.name() + ":" + QString::number(preset.areas().size()));
  return names;
}

// Uses the same form with the duration in place of the area count, such as "intro:250".
QStringList trackNames(const DocumentPage& page) {
  QStringList names;
  for (const auto& track : page.animations()) names.push_back(track.name() + ":" + QString::number(track.duration()));
  return names;
}

// Tests that need to know which of two tracks with the same name was kept give one of them a
// duration other than the default.
AnimationTrack track(QString name, int duration = 250) {
  return AnimationTrack({.name = std::move(name), .duration = duration});
}

class PresetEventsTest : public test_support::BlocFixture {
 protected:
  // The runtime and the port are set before openData, so the document is opened with the recorder
  // already in place. The port takes a bare pointer, while the shared pointers in presenting and
  // runtime own the object.
  void SetUp() override {
    runtime = presenting;
    ports.presentation = presenting.get();
    openData(DocumentDefaults::createDocument("Notes"));
  }
  // Counts undo steps since the document was opened, so the number is a running total and not the
  // count for one event.
  std::size_t emitted() const { return bloc->undoCount(); }

  std::shared_ptr<PresentingRuntime> presenting = std::make_shared<PresentingRuntime>();
};

TEST_F(PresetEventsTest, ExportPresetsAreFoundByName) {
  // The two lists differ in length, which lets the count in presetNames show which of them a
  // preset holds.
  const List<AreaPreset> one{AreaPreset({.name = "a"})};
  const List<AreaPreset> two{AreaPreset({.name = "a"}), AreaPreset({.name = "b"})};
  struct Case {
    DocumentEvent event;
    QStringList presets;
    // The running total after this row. A row that repeats the number of the row before it emitted
    // nothing.
    std::size_t emissions;
  };
  // The rows build on one another in a single document, so their order matters. Updating "Nowhere"
  // adds no preset, yet it still raises the total from 3 to 4, unlike creating a name that is
  // taken.
  const std::vector<Case> cases = {
      {ExportPresetCreated({.name = "Print", .areas = one}), {"Print:1"}, 1},
      // An existing name keeps the preset as it is, and nothing is emitted.
      {ExportPresetCreated({.name = "Print", .areas = two}), {"Print:1"}, 1},
      {ExportPresetCreated({.name = "Web", .areas = two}), {"Print:1", "Web:2"}, 2},
      {ExportPresetUpdated({.name = "Print", .areas = two}), {"Print:2", "Web:2"}, 3},
      {ExportPresetUpdated({.name = "Nowhere", .areas = one}), {"Print:2", "Web:2"}, 4},
      {ExportPresetRemoved({.name = "Print"}), {"Web:2"}, 5},
  };
  // Settling after each event keeps the rows apart, so a failure belongs to the event printed with
  // it.
  for (const auto& c : cases) {
    add(c.event);
    settle();
    EXPECT_EQ(presetNames(editing()->info()), c.presets) << c.event.toString().toStdString();
    EXPECT_EQ(emitted(), c.emissions) << c.event.toString().toStdString();
  }
}

TEST_F(PresetEventsTest, AddedPacksGetTheFirstFreeName) {
  add(PackAdded({.pack = packNamed("Shapes")}));
  add(PackAdded({.pack = packNamed("Shapes")}));
  add(PackAdded({.pack = packNamed("Shapes")}));
  settle();
  const NoteData& data = editing()->data();
  // Three entries show that no pack replaced an earlier one of the same name.
  EXPECT_EQ(getBundledPacks(data).size(), 3);
  const auto third = getBundledPack(data, "Shapes (2)");
  ASSERT_TRUE(third);
  // The free name must also be written into the metadata of the pack, not just used as the key it
  // is found by.
  EXPECT_EQ(third->getMetadata()->name(), "Shapes (2)");
}

TEST_F(PresetEventsTest, UpdatedPacksAreStoredUnderTheirOwnNameAndRemovedByName) {
  add(PackAdded({.pack = packNamed("Shapes")}));
  // The event names "Shapes" but the pack calls itself "Arrows". It is stored as "Arrows", and the
  // entry "Shapes" stays until it is removed by its own event.
  add(PackUpdated({.name = "Shapes", .pack = packNamed("Arrows")}));
  settle();
  EXPECT_TRUE(getBundledPack(editing()->data(), "Shapes"));
  EXPECT_TRUE(getBundledPack(editing()->data(), "Arrows"));

  add(PackRemoved({.name = "Shapes"}));
  add(PackRemoved({.name = "Missing"}));
  settle();
  EXPECT_EQ(getBundledPacks(editing()->data()), QStringList{"Arrows"});
  // The addition, the update and the first removal make three; removing "Missing" adds nothing.
  EXPECT_EQ(emitted(), 3u);
}

TEST_F(PresetEventsTest, PacksThatCannotBeNamedChangeNothing) {
  const auto before = editing();
  add(PackUpdated({.name = "x", .pack = NoteData()}));  // no metadata, so no name
  add(PackAdded({.pack = NoteData()}));
  settle();
  EXPECT_EQ(editing(), before);
  // The refusal is silent in the state but must leave a line in the log.
  EXPECT_FALSE(lines.empty());
}

TEST_F(PresetEventsTest, AnimationTracksOfAnyPageAreKeptByName) {
  // Keeps the name that addPage returns, because the events and getPage below find the page by it.
  const auto [withOther, other] = editing()->data().addPage(DocumentPage(), "Other");
  openData(withOther);
  add(AnimationAdded({.animation = track("intro")}));
  add(AnimationAdded({.animation = track("intro", 500)}));  // taken: ignored
  add(AnimationAdded({.animation = track("outro"), .pageName = other}));
  add(AnimationAdded({.animation = track("x"), .pageName = "no such page"}));
  settle();
  // An event without a page name goes to the open page. The track sent to an unknown page must
  // turn up on neither of the two.
  EXPECT_EQ(trackNames(page()), (QStringList{"intro:250"}));
  EXPECT_EQ(trackNames(*editing()->data().getPage(other)), (QStringList{"outro:250"}));

  // The event finds the track by its old name and the new track brings its own, so "intro" at 250
  // becomes "opening" at 900 in the same step.
  add(AnimationUpdated({.name = "intro", .animation = track("opening", 900)}));
  add(AnimationRemoved({.name = "outro", .pageName = other}));
  settle();
  EXPECT_EQ(trackNames(page()), (QStringList{"opening:900"}));
  EXPECT_TRUE(editing()->data().getPage(other)->animations().empty());
}

TEST_F(PresetEventsTest, ReadOnlyEmbeddingsKeepPacksTracksAndPassword) {
  // Switched off after the document is open, so the three events below are the only things that
  // could change the state.
  presenting->editable = false;
  const auto before = editing();
  add(PackAdded({.pack = packNamed("Shapes")}));
  add(AnimationAdded({.animation = track("intro")}));
  add(EncryptionChanged({.password = Secret("hunter2")}));
  settle();
  EXPECT_EQ(editing(), before);
}

TEST_F(PresetEventsTest, PresentationFreezesTheDocumentAndReturnsToItsState) {
  const auto before = editing();
  add(PresentationModeExited());  // not presenting: nothing
  add(PresentationModeEntered({.track = track("intro"), .fullScreen = false}));
  settle();
  const auto shown = asPresenting(bloc->state());
  ASSERT_TRUE(shown);
  // The presenting state carries the editing state within it, which is what the editor goes back
  // to on leaving.
  EXPECT_EQ(shown->editing(), before);
  EXPECT_EQ(shown->tick(), 0);
  EXPECT_EQ(presenting->installed, shown->handler());

  add(PresentationTick({.tick = 12}));
  // An edit sent during the presentation is dropped, not held back: the presets are still empty
  // after the exit below.
  add(ExportPresetCreated({.name = "During"}));
  settle();
  const auto ticked = asPresenting(bloc->state());
  ASSERT_TRUE(ticked);
  EXPECT_EQ(ticked->tick(), 12);
  // A tick changes the frame but must keep the handler that was installed at the start.
  EXPECT_EQ(ticked->handler(), shown->handler());

  add(PresentationModeExited());
  settle();
  EXPECT_EQ(editing(), before);
  EXPECT_TRUE(editing()->info().exportPresets().empty());
  // One call over the whole sequence of two exits and one entry.
  EXPECT_EQ(presenting->toolChanges, 1);
  EXPECT_FALSE(presenting->unsaved);
}

TEST_F(PresetEventsTest, ThePresentationStartsWithTheCameraOfItsFirstFrame) {
  // Keys after frame 0 are held back to it; rotation is only keyed later.
  AnimationTrack tour = track("tour");
  tour = tour.withKeys(AnimationKeys({{10, AnimationKey({.cameraPosition = QPointF(50, 60), .cameraZoom = 2.0})},
                                      {20, AnimationKey({.cameraPosition = QPointF(0, 0), .cameraRotation = 1.0})},
                                      {30, AnimationKey({.cameraZoom = 4.0})}}));
  // Opening the document may have baked already, so only the difference counts.
  const int bakesBefore = presenting->bakes;
  add(PresentationModeEntered({.track = tour, .fullScreen = false}));
  settle();
  ASSERT_EQ(presenting->cameras.size(), 1u);
  // Each value comes from the first key that sets it: position and zoom from frame 10, rotation
  // from frame 20. The second position at frame 20 and the zoom of 4 at frame 30 play no part.
  EXPECT_EQ(presenting->cameras[0].position, QPointF(50, 60));
  EXPECT_EQ(presenting->cameras[0].zoom, 2.0);
  EXPECT_EQ(presenting->cameras[0].rotation, 1.0);
  EXPECT_EQ(presenting->bakes, bakesBefore + 1);

  add(PresentationModeExited());
  add(PresentationModeEntered({.track = track("still"), .fullScreen = false}));
  settle();
  // The second entry still calls moveCamera, with all three values absent, and the exit between
  // the two adds no call of its own.
  ASSERT_EQ(presenting->cameras.size(), 2u);
  EXPECT_FALSE(presenting->cameras[1].position) << "a track without keys leaves the camera where it is";
  EXPECT_FALSE(presenting->cameras[1].zoom);
  EXPECT_FALSE(presenting->cameras[1].rotation);
}

TEST_F(PresetEventsTest, LeavingThePresentationRestoresTheWindowsFullScreen) {
  for (const bool wasFullScreen : {true, false}) {
    add(PresentationModeEntered({.track = track("intro"), .fullScreen = wasFullScreen}));
    add(PresentationModeExited());
    settle();
    // In the second round the field still holds true from the first, so false can only come from a
    // new call.
    EXPECT_EQ(presenting->fullScreen, wasFullScreen);
  }
}

// A renderer of a picture file, as the image renderers answer for their source.
class PictureRenderer : public TextureRenderer {
 public:
  PictureRenderer(QString id, QString source)
      : TextureRenderer(TextureElement({.id = std::move(id)}), QString("l")), source_(std::move(source)) {}
  // Compares the whole path, so of two renderers only the one that shows the updated file answers
  // yes.
  bool onAssetUpdate(const QString& source) override { return source == source_; }

 private:
  QString source_;
};

TEST_F(PresetEventsTest, UpdatedAssetsRefreshTheElementsThatShowThem) {
  const QString path = "QLET/images/photo.png";
  // The renderers are put straight into the runtime, so the document needs no image elements for
  // this test.
  presenting->list = {std::make_shared<PictureRenderer>("img", path),
                      std::make_shared<PictureRenderer>("other", "QLET/images/other.png")};
  add(AssetUpdated({.path = path, .data = QByteArray("new bytes")}));
  settle();
  EXPECT_EQ(editing()->data().getAsset(path), QByteArray("new bytes"));
  EXPECT_EQ(test_support::idsOf(presenting->derived.back().invalidated), QStringList{"img"});
  EXPECT_TRUE(presenting->derived.back().reset);

  const auto before = editing();
  // Each path leaves the images folder or is malformed in its own way: another folder, a step up,
  // an empty part, a leading slash, a backslash. None may touch the document.
  for (const QString outside : {"QLET/fonts/a.ttf", "QLET/images/../info.json", "QLET/images//a.png",
                                "/QLET/images/a.png", "QLET/images\\a.png"}) {
    add(AssetUpdated({.path = outside, .data = QByteArray("x")}));
    settle();
    EXPECT_EQ(editing(), before) << outside.toStdString();
  }
}

TEST_F(PresetEventsTest, ThePasswordProtectsTheNextSaveAndIsNeverLogged) {
  add(EncryptionChanged({.password = Secret("hunter2")}));
  settle();
  // A new password alters what is written to disk, so it counts as an unsaved change even though
  // no content was edited.
  EXPECT_TRUE(presenting->unsaved);
  QByteArray bytes;
  [&]() -> QCoro::Task<> { bytes = co_await editing()->saveBytes(); }();
  settle();
  // The same bytes are read twice: without the password they must be refused, with it they must
  // open.
  EXPECT_THROW(NoteData::fromArchiveBytes(bytes), WrongPasswordError);
  EXPECT_TRUE(NoteData::fromArchiveBytes(bytes, "hunter2").getMetadata());
  for (const auto& line : lines) {
    EXPECT_FALSE(line.message.contains("hunter2"));
    EXPECT_FALSE(line.detail.contains("hunter2"));
  }

  // Fields without a password take the protection off again, so the next save opens with no
  // password given.
  add(EncryptionChanged(EncryptionChanged::Fields{}));
  settle();
  [&]() -> QCoro::Task<> { bytes = co_await editing()->saveBytes(); }();
  settle();
  EXPECT_TRUE(NoteData::fromArchiveBytes(bytes).getMetadata());
}

class RebuiltTest : public PresetEventsTest {
 protected:
  // A received document whose first page has an initial area, and a tool bar of one tool.
  QByteArray received() const {
    NoteData data = DocumentDefaults::createDocument("Theirs", false);
    const Area start({.name = "start", .width = 10, .height = 10, .position = QPointF(), .isInitial = true});
    data = data.addPage(DocumentPage({.areas = {start}}), "First").first;
    // One tool only, so that the size of the tool bar tells a received bar from the local one.
    data = data.setInfo(DocumentDefaults::createInfo().withTools(List<Tool>{Tool(PresentationTool())}));
    return data.exportAsBytes();
  }
};

TEST_F(RebuiltTest, AMissingPageMovesTheEditorToTheFirstPageAndItsInitialArea) {
  add(DocumentRebuilt({.data = received()}));
  settle();
  // The page name in the state is the stored one, so it is reduced to the given name before the
  // comparison.
  EXPECT_EQ(NoteData::getPageNameFromRealName(editing()->pageName()), "First");
  EXPECT_EQ(editing()->currentAreaName(), "start");
  EXPECT_EQ(editing()->metadata().name(), "Theirs");
  EXPECT_TRUE(presenting->changes.back().reset);
  ASSERT_FALSE(presenting->pageChanges.empty());
}

TEST_F(RebuiltTest, TheToolBarIsTakenOnlyWhenTheCollaborationSynchronisesIt) {
  const std::size_t localTools = editing()->info().tools().size();
  // The test would prove nothing if the local bar also held one tool.
  ASSERT_NE(localTools, 1u);
  add(DocumentRebuilt({.data = received()}));
  settle();
  EXPECT_EQ(editing()->info().tools().size(), localTools);

  // The same bytes are sent again with only this switch changed, so the different result is due to
  // it alone.
  channel.sync = true;
  add(DocumentRebuilt({.data = received()}));
  settle();
  EXPECT_EQ(editing()->info().tools().size(), 1u);
}

TEST_F(RebuiltTest, BytesThatAreNoDocumentLeaveTheStateAsItWas) {
  const auto before = editing();
  add(DocumentRebuilt({.data = QByteArray("not an archive")}));
  settle();
  EXPECT_EQ(editing(), before);
  EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace quillet
