// The rules of the pack dialogs without widgets: the manager's search and
// grid, the names items may take and the renames that keep them valid, the
// palette picker's edits seen from the pack editor, the ZIP of all packs,
// and the writes of one pack that must land in the order they were made.

#include <application/dialogs/packs/pack_rules.h>
#include <application/models/document_defaults.h>
#include <application/services/pack_writes.h>
#include <async_state/async/completer.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <tov_file_system/api/mock_key_file_system.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/test_support.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

// A default pack with its metadata replaced, so a test sets only the fields it cares about; those
// left out are empty strings.
NoteData packWith(const QString& name, const QString& author = {}, const QString& description = {}) {
  return DocumentDefaults::createPack().setMetadata(
      FileMetadata({.type = NoteFileType::pack, .name = name, .description = description, .author = author}));
}

QString metadataName(const NoteData& pack) { return pack.getMetadata() ? pack.getMetadata()->name() : "<none>"; }

// Covers the filter and the order together: the packs go in as b, a, nameless, c and must come out
// sorted by the name shown.
TEST(PackRules, TheManagerSearchesNameAuthorAndDescriptionAndSortsByName) {
  const std::vector<QuilletFileSystem::PackEntry> packs{
      {"b.qlet", packWith("beta", "Toolmaker")},
      {"a.qlet", packWith("Alpha", "", "Arrows and TOOLS")},
      {"nameless.qlet", DocumentDefaults::createPack()},
      {"c.qlet", packWith("  ", "")},
  };
  // Reduces the result to its keys, which say both which packs passed the filter and in what
  // order.
  const auto keys = [&](const QString& query) {
    QStringList found;
    for (const auto& entry : shownPacks(packs, query)) found.push_back(entry.first);
    return found;
  };
  // Display names: beta, Alpha, nameless (from the key), c (a blank name).
  EXPECT_EQ(keys(""), QStringList({"a.qlet", "b.qlet", "c.qlet", "nameless.qlet"}));
  // Finds "Toolmaker" in the author of beta and "TOOLS" in the description of Alpha.
  EXPECT_EQ(keys("TOOL "), QStringList({"a.qlet", "b.qlet"}));  // trimmed, any case
  EXPECT_EQ(keys("nameLESS"), QStringList({"nameless.qlet"}));
  EXPECT_TRUE(keys("zebra").isEmpty());
}

// Checks the widths on either side of a limit: 923 still gives two columns and 924 three. A width
// of 0 keeps one column, and 2000 gets no more than three.
TEST(PackRules, GridColumnsAndTheManagersWidthFollowTheRoomAndTheCount) {
  const struct {
    int width, columns;
  } grids[] = {{0, 1}, {299, 1}, {612, 2}, {923, 2}, {924, 3}, {2000, 3}};
  for (const auto& g : grids) EXPECT_EQ(packGridColumns(g.width), g.columns) << g.width;
  // An unknown count gets the wide form, the same as two packs; none or one gets the narrow form.
  EXPECT_EQ(packsDialogMaxWidth(std::nullopt), 880);
  EXPECT_EQ(packsDialogMaxWidth(0), 560);
  EXPECT_EQ(packsDialogMaxWidth(1), 560);
  EXPECT_EQ(packsDialogMaxWidth(2), 880);
}

TEST(PackRules, ARenamedTextureKeepsItsExtensionAndItsBytes) {
  // The old extension is added unless the typed name already ends in it in any case: "lines.SVG"
  // stays as typed, while "paper.old" becomes "paper.old.png". A name without an extension, or
  // with only a leading dot as in ".hidden", adds nothing.
  const struct {
    const char *old, *typed, *target;
  } cases[] = {{"grid.svg", "grid", "grid.svg"},      {"grid.svg", "lines.SVG", "lines.SVG"},
               {"paper.png", "paper.old", "paper.old.png"}, {"plain", "other", "other"},
               {".hidden", "shown", "shown"}};
  for (const auto& c : cases) EXPECT_EQ(textureRenameTarget(c.old, c.typed), c.target) << c.old << " " << c.typed;

  NoteData pack = setTexture(DocumentDefaults::createPack(), "grid.svg", "<svg/>");
  // The typed "lines" first becomes "lines.svg"; renameTexture itself is given the full target
  // name.
  const std::optional<NoteData> renamed = renameTexture(pack, "grid.svg", textureRenameTarget("grid.svg", "lines"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(getTextures(*renamed), QStringList({"lines.svg"}));
  EXPECT_EQ(getTexture(*renamed, "lines.svg"), QByteArray("<svg/>"));
  // Nothing to rename: the same name, or a texture that is not there.
  EXPECT_FALSE(renameTexture(pack, "grid.svg", "grid.svg"));
  EXPECT_FALSE(renameTexture(pack, "missing.png", "x.png"));

  // Components follow the same pattern: the old name is gone and the content moves along, with the
  // thumbnail standing for it.
  pack = setComponent(pack, "Arrow", QuilletComponent({.thumbnail = QByteArray("png"), .elements = {}}));
  const std::optional<NoteData> moved = renameComponent(pack, "Arrow", "Pointer");
  ASSERT_TRUE(moved);
  EXPECT_EQ(getComponents(*moved), QStringList({"Pointer"}));
  EXPECT_EQ(getComponent(*moved, "Pointer")->thumbnail(), QByteArray("png"));
}

TEST(PackRules, TheZipOfAllPacksNamesEachPackOnceInTheChosenForm) {
  // The third pack has a key in a folder and without an extension. Its last part, "A", clashes
  // with the first pack and so becomes "A (1)"; the metadata name "A again" plays no part.
  const std::vector<QuilletFileSystem::PackEntry> packs{
      {"A.qlet", packWith("A")}, {"B.qlet", packWith("B")}, {"sub/A", packWith("A again")}};
  for (const bool text : {true, false}) {
    const auto archive = ZipArchive::open(packsZip(packs, text));
    QStringList names;
    for (const auto& entry : archive->entries()) names.push_back(entry.name);
    const QString ext = text ? ".tqlet" : ".qlet";
    EXPECT_EQ(names, QStringList({"A" + ext, "B" + ext, "A (1)" + ext}));
    // Only the binary form can be read with fromArchiveBytes. Entry 1 must be B, which shows that
    // content and name belong together.
    if (!text) {
      EXPECT_EQ(metadataName(NoteData::fromArchiveBytes(archive->read(1))), "B");
    }
  }
}

ColorPalette paletteOf(std::vector<std::uint32_t> colors) {
  std::vector<SRGBColor> values;
  for (std::uint32_t c : colors) values.push_back(SRGBColor(c));
  return ColorPalette({.colors = List<SRGBColor>(std::move(values))});
}

// Each call must be given the pack and the name from the edit before it. Going on with "Warm"
// after the rename would address a palette that is no longer there.
TEST(PaletteEdits, ARenameSurvivesTheColourEditsAfterIt) {
  const NameValidatorMessages messages;
  NoteData pack = setPalette(DocumentDefaults::createPack(), "Warm", paletteOf({0xFFFF0000}));
  pack = setPalette(pack, "Cold", paletteOf({0xFF0000FF}));

  // The name field reports the palette with the whole text, keystroke by keystroke.
  PaletteEdit edit = applyPaletteChange(pack, "Warm", paletteOf({0xFFFF0000}), QString("Hot"), messages);
  EXPECT_EQ(edit.name, "Hot");
  EXPECT_FALSE(edit.refused);
  // Then a colour is added: it goes to the palette under its new name.
  edit = applyPaletteChange(edit.pack, edit.name, paletteOf({0xFFFF0000, 0xFFFFFF00}), std::nullopt, messages);
  EXPECT_EQ(edit.name, "Hot");
  // The renamed palette now comes after "Cold", although "Warm" was added first.
  EXPECT_EQ(getPalettes(edit.pack), QStringList({"Cold", "Hot"}));
  EXPECT_EQ(getPalette(edit.pack, "Hot")->colors().size(), 2);
  EXPECT_FALSE(getPalette(edit.pack, "Warm"));
}

// A refused name must not cost the colours sent with it: the edit reports the reason, keeps the
// old name and still stores the new colours.
TEST(PaletteEdits, NamesThatCannotNameAFileOrAreTakenAreRefused) {
  const NameValidatorMessages messages;
  NoteData pack = setPalette(DocumentDefaults::createPack(), "Warm", paletteOf({0xFFFF0000}));
  // An empty palette still takes its name, as the last case below shows.
  pack = setPalette(pack, "Cold", paletteOf({}));
  const struct {
    const char* typed;
    QString refusal;
  } cases[] = {{"", messages.shouldNotEmpty},  {"/", messages.invalidName},  {"..", messages.invalidName},
               {".", messages.invalidName},    {"a/b", messages.invalidName}, {"a:b", messages.invalidName},
               {"Cold", messages.alreadyExists}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the same pack, as the result is never assigned back to it.
    const PaletteEdit edit =
        applyPaletteChange(pack, "Warm", paletteOf({0xFF00FF00}), QString::fromLatin1(c.typed), messages);
    EXPECT_EQ(edit.refused, c.refusal);
    // The palette stays under its name, with the new colours.
    EXPECT_EQ(edit.name, "Warm");
    // With the name refused, the order stays as it was too.
    EXPECT_EQ(getPalettes(edit.pack), QStringList({"Warm", "Cold"}));
    EXPECT_EQ(getPalette(edit.pack, "Warm")->colors().front(), SRGBColor(0xFF00FF00));
  }
}

// A memory store whose byte writes wait until the test lets each one through.
class GatedKeys : public MockKeyFileSystem {
 public:
  using MockKeyFileSystem::MockKeyFileSystem;
  // With the gate on, a write stops before it is recorded or stored. So written holds the packs in
  // the order in which they pass the gate, not the order in which they were asked for.
  QCoro::Task<> updateFile(QString key, QByteArray value) override {
    if (gated) {
      Completer<void> gate;
      // The copy in gates and the local one share their state, so completing the copy wakes this
      // write.
      gates.push_back(gate);
      auto waiting = gate.wait();
      co_await waiting;
    }
    written.push_back(metadataName(NoteData::fromArchiveBytes(value)));
    auto writing = MockKeyFileSystem::updateFile(std::move(key), std::move(value));
    co_await writing;
  }
  bool gated = false;
  std::vector<Completer<void>> gates;
  QStringList written;
};

// With A held at the gate, B and C queue up behind it. C replaces B as the latest content, so the
// store sees A and then C.
TEST(PackWrites, WritesOfOnePackLandInOrderAndAnOvertakenOneIsSkipped) {
  auto keys = std::make_shared<GatedKeys>(configIn("/data"));
  auto store = std::make_shared<QuilletFileSystem::NoteDataSystem>(
      configIn("/data"), TypedCodec<NoteData>{.onEncode = encodeNoteData, .onDecode = decodeNoteData}, keys);
  // Runs with the gate open, and written is cleared afterwards, so "first" does not appear in the
  // list checked at the end.
  await(writePackLatest(store, "p.qlet", packWith("first")));
  keys->gated = true;
  keys->written.clear();
  auto outcomes = std::vector<std::shared_ptr<test_support::Outcome<void>>>();
  for (const char* name : {"A", "B", "C"}) {
    outcomes.push_back(std::make_shared<test_support::Outcome<void>>());
    // Starts the write without waiting for it, so all three are under way before any gate opens.
    test_support::drive(outcomes.back(), writePackLatest(store, "p.qlet", packWith(name)));
  }
  // One write at a time reaches the store, however the writes finish.
  for (int round = 0; round < 4 && !keys->gates.empty(); ++round) {
    ASSERT_EQ(keys->gates.size(), 1u);
    Completer<void> gate = keys->gates.back();
    // Cleared before the gate is completed, because completing can start the next write at once,
    // and that write adds its own gate to this list.
    keys->gates.clear();
    gate.complete();
  }
  // The caller of the skipped B must be told it is done as well, without an error, although its
  // bytes were never written.
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
  }
  EXPECT_EQ(keys->written, QStringList({"A", "C"}));
  EXPECT_EQ(metadataName(*await(store->getFile("p.qlet"))), "C");
}

}  // namespace
}  // namespace quillet
