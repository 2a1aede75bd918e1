/*
 * Runs the add dialog against an in-memory host and checks what it lists, filters and reports
 * back. The fixture fills the host with two packs; open() then builds the dialog and waits for its
 * load, so a test that needs other packs or a failing load changes the host before that call.
 * Searches and filters are read through the shown tiles, taps through what the host recorded and
 * the dialog's result. The last test calls toolToAdd() directly, without a dialog.
 */
#include <application/dialogs/add_dialog.h>

#include <application/models/document_defaults.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/pack/named_item.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

// Rebinds the pack on each step, since setToolPreset() hands back the changed pack; without the
// assignment the preset would be lost.
NoteData packOf(const std::vector<NamedItem<Tool>>& tools) {
  NoteData pack = DocumentDefaults::createPack();
  for (const NamedItem<Tool>& tool : tools) pack = setToolPreset(pack, tool.name(), tool.item());
  return pack;
}

class RecordingHost : public AddDialogHost {
 public:
  std::vector<std::pair<QString, NoteData>> packs;
  List<PackAssetLocation> favored;
  std::vector<Tool> added;
  std::vector<Tool> played;
  std::vector<ImportType> imports;
  bool loaded = true;
  bool packsFail = false;

  // A copy: the task's return would move a member away.
  QCoro::Task<std::vector<std::pair<QString, NoteData>>> loadPacks() override {
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it, not the line that calls loadPacks().
    if (packsFail) throw std::runtime_error("The packs folder cannot be read");
    co_return std::vector<std::pair<QString, NoteData>>(packs);
  }
  List<PackAssetLocation> favorites() const override { return favored; }
  void toggleFavorite(const PackAssetLocation& location) override {
    favored = isFavorite(favored, location) ? List<PackAssetLocation>() : favored.appended(location);
  }
  bool addTool(const Tool& tool) override {
    // A refusal records nothing, so added holds accepted tools only; the dialog is expected to
    // stay open on false.
    if (!loaded) return false;
    added.push_back(tool);
    return true;
  }
  void playTool(const Tool& tool) override { played.push_back(tool); }
  void startImport(ImportType type) override { imports.push_back(type); }
};

class AddDialogTest : public ::testing::Test {
 protected:
  AddDialogTest() : host(std::make_shared<RecordingHost>()) {
    test_support::ensureGuiApplication();
    host->packs = {{"Core.qlet", packOf({{"Pen", Tool(PenTool())},
                                         {"Rubber", Tool(EraserTool({.mode = EraserMode::path}))},
                                         {"Undo", Tool(UndoTool())}})},
                   {"Mine.qlet", packOf({{"Red pen", Tool(PenTool({.name = "Red"}))}})}};
  }
  // Returns only once load() has finished, so a test can look at presets and tiles straight away.
  // The unique_ptr owns the dialog although window is its parent: as a test's local it is
  // destroyed before the fixture's window, which therefore does not delete it a second time.
  std::unique_ptr<AddDialog> open() {
    auto dialog = std::make_unique<AddDialog>(&window, host);
    QCoro::waitFor(dialog->load());
    return dialog;
  }
  // Gives an empty list both for a missing section and for one without tiles; a test that needs
  // the difference also checks the number of sections.
  static QStringList titlesOf(const std::vector<std::pair<QString, QStringList>>& shown, const QString& section) {
    for (const auto& [title, tiles] : shown)
      if (title == section) return tiles;
    return {};
  }
  QWidget window;
  std::shared_ptr<RecordingHost> host;
};

TEST_F(AddDialogTest, TheEraserIsFoundByItsMode) {
  auto dialog = open();
  ASSERT_EQ(dialog->presets().size(), 4u);
  // The preset is stored as "Rubber" and its tile reads "Eraser", so neither name holds the
  // searched word: only the mode set in the fixture does.
  dialog->searchField()->setText("path");
  const auto shown = dialog->shownTiles();
  ASSERT_EQ(shown.size(), 1u) << "only the eraser's section";
  EXPECT_EQ(shown[0].second, QStringList{"Eraser"});
  dialog->searchField()->setText("nothing like it");
  EXPECT_TRUE(dialog->shownTiles().empty());
}

// Words of a search may come from the tool's name and its caption alike.
TEST_F(AddDialogTest, ASearchOfSeveralWordsMatchesTheNameAndCaptionTogether) {
  std::vector<NamedItem<Tool>> presets;
  int i = 0;
  // Numbered keys keep the presets apart and hold none of the searched words, so a match cannot
  // come from the key.
  for (const Tool& tool : DocumentDefaults::createToolPresets())
    presets.emplace_back(QStringLiteral("core-%1").arg(i++), tool);
  host->packs = {{"Core.qlet", packOf(presets)}};
  auto dialog = open();
  // Joins the tiles of all sections into one list; a tile shown in two sections counts twice,
  // which matters for the size checks below.
  auto shownTools = [&](const QString& search) {
    dialog->searchField()->setText(search);
    QStringList tiles;
    for (const auto& [title, names] : dialog->shownTiles()) tiles += names;
    return tiles;
  };
  const QStringList rectangle = shownTools("rectangle shape");
  ASSERT_EQ(rectangle.size(), 1) << rectangle.join(", ").toStdString();
  EXPECT_EQ(shownTools("  Shape   RECTANGLE "), rectangle);
  EXPECT_GT(shownTools("rectangle").size(), 1) << "the select tool's rectangle too";
  EXPECT_TRUE(shownTools("rectangle lasso").isEmpty()) << "every word must be found";
}

TEST_F(AddDialogTest, APackFilterHidesTheImportKinds) {
  auto dialog = open();
  EXPECT_EQ(titlesOf(dialog->shownTiles(), "Import"), (QStringList{"Import", "OneNote", "Camera"}));
  // With a pack chosen, only the section of that pack's one preset is left; the import kinds
  // belong to no pack and drop out.
  dialog->setPackFilter(QString("Mine.qlet"));
  const auto shown = dialog->shownTiles();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, QStringList{"Red pen"});
  EXPECT_TRUE(titlesOf(shown, "Import").isEmpty());
}

TEST_F(AddDialogTest, PresetsThatFailToLoadLeaveTheImportKindsAndNoFilterBar) {
  host->packsFail = true;
  auto dialog = open();
  EXPECT_TRUE(dialog->presets().empty());
  const auto shown = dialog->shownTiles();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, (QStringList{"Import", "OneNote", "Camera"}));
  EXPECT_TRUE(dialog->findChild<QWidget*>("addDialogFilters")->isHidden());
  dialog->searchField()->setText("nothing like it");
  auto* empty = dialog->findChild<QLabel*>("addDialogEmpty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), "No elements") << "the dialog's items did load: only the presets are missing";
}

TEST_F(AddDialogTest, AFavouriteShowsTwice) {
  host->favored = {PackAssetLocation({.namespace_ = "Mine.qlet", .key = "Red pen"})};
  auto dialog = open();
  const auto shown = dialog->shownTiles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].first, "Favorites");
  EXPECT_EQ(shown[0].second, QStringList{"Red pen"});
  EXPECT_TRUE(titlesOf(shown, "Normal").contains("Red pen"));
}

TEST_F(AddDialogTest, TappingAPresetAddsItAndAnImportKindStartsTheImport) {
  auto dialog = open();
  ASSERT_TRUE(dialog->tapTile("Pen"));
  ASSERT_EQ(host->added.size(), 1u);
  EXPECT_TRUE(host->added[0].as<PenTool>());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  auto second = open();
  ASSERT_TRUE(second->tapTile("Import"));
  EXPECT_EQ(host->imports, std::vector<ImportType>{ImportType::file});

  host->loaded = false;
  auto third = open();
  // tapTile() is true here although the host refuses the tool: it does not tell whether the tool
  // was added.
  ASSERT_TRUE(third->tapTile("Pen"));
  EXPECT_NE(third->result(), QDialog::Accepted) << "nothing loaded: the dialog stays";
}

TEST(AddDialogModel, AnAddedToolGetsAnIdAndTheDefaultColourOfThePage) {
  const Tool pen = toolToAdd(Tool(PenTool()), SRGBColor(0xFF101010));
  ASSERT_TRUE(pen.id());
  EXPECT_FALSE(pen.id()->isEmpty());
  EXPECT_EQ(toolToAdd(Tool(PenTool({.id = "kept"})), SRGBColor(0xFFFFFFFF)).id(), "kept");
  const Tool onDark = toolToAdd(Tool(PenTool()), SRGBColor(0xFF000000));
  const Tool onLight = toolToAdd(Tool(PenTool()), SRGBColor(0xFFFFFFFF));
  EXPECT_NE(onDark.toJsonText(), onLight.toJsonText()) << "black ink turns white on a dark page";
}

}  // namespace
}  // namespace quillet
