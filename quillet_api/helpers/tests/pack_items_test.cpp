/*
 * Checks the named items a document keeps in its folders: components, styles, palettes, tool
 * presets, toolbars, stored packs, fonts and textures. Setters return a new document, so the tests
 * nest calls to build one up, and withParent then puts it over a parent to see which of the two
 * answers a lookup. The rules covered are own before parent, fallback when the own item is missing
 * or unreadable, parent names first in lists, and refusal of names that are not a plain entry
 * name.
 */
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/tool/tool.h>

#include <tov_file_system_api/archive/entry_name.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillet {
namespace {

// Keeps own's archive and overlay but replaces its parent, if it had one. The parent is copied
// into a shared pointer, so a temporary may be passed.
NoteData withParent(const NoteData& own, const NoteData& parent) {
  return NoteData(own.archive(), own.state(), std::make_shared<const NoteData>(parent));
}

TEST(PackItems, OwnItemsOverrideTheParentsUntilRemoved) {
  const NoteData parent = setPalette(NoteData(), "A", ColorPalette({.colors = {SRGBColor(1)}}));
  const NoteData doc = withParent(setPalette(NoteData(), "A", ColorPalette({.colors = {SRGBColor(2)}})), parent);
  EXPECT_EQ(getPalette(doc, "A")->colors(), List<SRGBColor>({SRGBColor(2)}));
  // Removing deletes only the document's own entry: colour 2 goes and the parent's colour 1 shows
  // through again.
  EXPECT_EQ(getPalette(removePalette(doc, "A"), "A")->colors(), List<SRGBColor>({SRGBColor(1)}));
  // An own entry that cannot be read counts as missing.
  const NoteData broken = withParent(NoteData().setAsset("QLET/palettes/A.json", "{not json"), parent);
  EXPECT_EQ(getPalette(broken, "A")->colors(), List<SRGBColor>({SRGBColor(1)}));
  // This text is valid JSON but colors has the wrong type; with no parent to fall back to, the
  // result is none, not an exception.
  EXPECT_FALSE(getPalette(NoteData().setAsset("QLET/palettes/A.json", R"({"colors":"red"})"), "A"));
}

TEST(PackItems, NamesListTheParentsFirstAndNamedItemsSkipUnreadableOnes) {
  const NoteData parent = setComponent(setComponent(NoteData(), "a", QuilletComponent()), "b", QuilletComponent());
  const NoteData own = setComponent(setComponent(NoteData(), "b", QuilletComponent()), "c", QuilletComponent())
                           .setAsset("QLET/components/d.json", "[]");
  const NoteData doc = withParent(own, parent);
  // The parent gives a and b, the document b, c and d: b is listed once, at the parent's place.
  // Listing does not need readable content, so d appears here, while getNamedComponents drops it
  // because its JSON is an array, not an object.
  EXPECT_EQ(getComponents(doc), QStringList({"a", "b", "c", "d"}));
  QStringList named;
  for (const auto& item : getNamedComponents(doc)) named.push_back(item.name());
  EXPECT_EQ(named, QStringList({"a", "b", "c"}));
}

TEST(PackItems, APresetReplacesTheParentsOnlyWithTheSameToolKind) {
  const NoteData parent = setToolPreset(NoteData(), "P", PenTool({.name = "parent"}));
  const NoteData eraser = withParent(setToolPreset(NoteData(), "P", EraserTool({.name = "own"})), parent);
  // Both presets are called P, but an eraser may not stand in for the parent's pen, so the
  // parent's is returned; the named list follows the same rule. With two pens the own one wins.
  EXPECT_EQ(getToolPreset(eraser, "P")->name(), "parent");
  EXPECT_EQ(getNamedToolPresets(eraser).front().item().name(), "parent");
  const NoteData pen = withParent(setToolPreset(NoteData(), "P", PenTool({.name = "own"})), parent);
  EXPECT_EQ(getToolPreset(pen, "P")->name(), "own");
  // Without a parent's preset any kind is taken.
  EXPECT_EQ(getToolPreset(setToolPreset(NoteData(), "Q", EraserTool({.name = "e"})), "Q")->name(), "e");
}

TEST(PackItems, EachFamilyHasItsFolder) {
  const std::vector<std::pair<QString, std::function<NoteData(const NoteData&, const QString&)>>> families = {
      {"QLET/components/x.json",
       [](const NoteData& n, const QString& k) { return setComponent(n, k, QuilletComponent()); }},
      {"QLET/styles/x.json", [](const NoteData& n, const QString& k) { return setStyle(n, k, TextStyleSheet()); }},
      {"QLET/palettes/x.json", [](const NoteData& n, const QString& k) { return setPalette(n, k, ColorPalette()); }},
      {"QLET/tool-presets/x.json", [](const NoteData& n, const QString& k) { return setToolPreset(n, k, PenTool()); }},
      {"QLET/toolbars/x.json", [](const NoteData& n, const QString& k) { return setToolbar(n, k, Toolbar()); }},
  };
  // The path check proves that the setter adds both folder and .json extension to the bare name.
  // Separators of either kind and the dot names must throw, since they would lead outside the
  // family's folder.
  for (const auto& [path, set] : families) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(set(NoteData(), "x").getAsset(path));
    for (const char* bad : {"a/b", "a\\b", ".", ".."}) EXPECT_THROW(set(NoteData(), bad), InvalidEntryNameError);
  }
  // Three families in one document: each setter has to keep what the earlier ones stored.
  const NoteData all =
      setToolbar(setToolPreset(setStyle(NoteData(), "s", TextStyleSheet({.fontFamily = "Serif"})), "t", PenTool()), "b",
                 Toolbar({.tools = {EraserTool()}}));
  EXPECT_EQ(getStyle(all, "s")->fontFamily(), "Serif");
  EXPECT_EQ(getStyles(all), QStringList({"s"}));
  EXPECT_TRUE(getToolbar(all, "b")->tools().front().is<EraserTool>());
  EXPECT_FALSE(getToolbar(removeToolbar(all, "b"), "b"));
}

TEST(StoredPacks, StoreUnderTheGivenOrTheMetadataName) {
  const NoteData pack = setPalette(NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = "Core"})),
                                   "p", ColorPalette({.colors = {SRGBColor(7)}}));
  // The inner call gives no name and so stores under the metadata name Core; the outer one stores
  // the same pack again as Copy.
  NoteData doc = setBundledPack(setBundledPack(NoteData(), pack), pack, QString("Copy"));
  EXPECT_EQ(getBundledPacks(doc), QStringList({"Core", "Copy"}));
  // A stored pack is a complete archive of its own, so its bytes open as a document with the
  // palette inside.
  const NoteData opened = NoteData::fromArchiveBytes(*getBundledPackData(doc, "Copy"));
  EXPECT_EQ(getPalette(opened, "p")->colors(), List<SRGBColor>({SRGBColor(7)}));
  doc = removeBundledPack(doc, "Core");
  EXPECT_EQ(getBundledPacks(doc), QStringList({"Copy"}));
  EXPECT_FALSE(getBundledPackData(doc, "Core"));
  // Without metadata there is no name to fall back on, and a given name is checked like any other
  // entry name.
  EXPECT_THROW(setBundledPack(doc, NoteData()), InvalidEntryNameError);
  EXPECT_THROW(setBundledPack(doc, pack, QString("../Core")), InvalidEntryNameError);
}

TEST(FontsTextures, LookupsFallBackToTheParent) {
  const NoteData parent = setTexture(setFont(NoteData(), "a.ttf", "A"), "paper.png", "P");
  NoteData doc = withParent(setFont(setFont(NoteData(), "b.otf", "B"), "a.ttf", "own A"), parent);
  // Font and texture names keep their extension, unlike the JSON items. a.ttf exists on both sides
  // and is listed once, in the parent's place.
  EXPECT_EQ(getFonts(doc), QStringList({"a.ttf", "b.otf"}));
  EXPECT_EQ(getFont(doc, "a.ttf"), "own A");
  // Removing the own font uncovers the parent's bytes, whereas grid.png, which the parent lacks,
  // is gone once removed.
  EXPECT_EQ(getFont(removeFont(doc, "a.ttf"), "a.ttf"), "A");
  EXPECT_EQ(getTexture(doc, "paper.png"), "P");
  doc = setTexture(doc, "grid.png", "G");
  EXPECT_EQ(getTextures(doc), QStringList({"paper.png", "grid.png"}));
  EXPECT_FALSE(getTexture(removeTexture(doc, "grid.png"), "grid.png"));
  EXPECT_THROW(setFont(doc, "../evil.ttf", "x"), InvalidEntryNameError);
  EXPECT_THROW(setTexture(doc, "..", "x"), InvalidEntryNameError);
}

}  // namespace
}  // namespace quillet
