// The records of a whole document and of packs: file metadata, document
// info, export presets, pack locations, palettes, tool bars and pack items.

#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/export/export_preset.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/pack_asset_location.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/tests/union_error.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Only the type is given, so the output shows what each other field falls back to: null for the
// version and both dates, an empty string for the rest. The comparison is on raw text and so fixes
// the order of the keys too.
TEST(FileMetadataTest, ReadsDefaultsAndWritesAllTenKeys) {
  const FileMetadata pack = FileMetadata::fromJsonText(R"({"type":"pack"})");
  EXPECT_EQ(pack.type(), NoteFileType::pack);
  EXPECT_EQ(pack.fileVersion(), std::nullopt);
  EXPECT_EQ(pack.toJsonText(),
            R"({"fileVersion":null,"type":"pack","createdAt":null,"updatedAt":null,"name":"","description":"",)"
            R"("author":"","directory":"","fileName":"","version":""})");
  EXPECT_EQ(pack.toString(),
            "FileMetadata(fileVersion: null, type: NoteFileType.pack, createdAt: null, updatedAt: null, name: , "
            "description: , author: , directory: , fileName: , version: )");
  // A number with a zero fraction passes for an integer: 12.0 is read as version 12.
  EXPECT_EQ(FileMetadata::fromJsonText(R"({"type":"template","fileVersion":12.0})").fileVersion(), 12);

  const std::string full =
      R"({"fileVersion":13,"type":"document","createdAt":1700000000123,"updatedAt":1700000999000,"name":"N",)"
      R"("description":"D","author":"A","directory":"dir","fileName":"f","version":"1.0"})";
  // None of the ten values equals its default, so a field that is dropped or swapped on the way
  // changes the text.
  const FileMetadata read = FileMetadata::fromJsonText(full);
  EXPECT_EQ(read.toJsonText(), full);
  // The instant and the time spec are checked apart, because two QDateTime values of the same
  // instant compare equal even when their specs differ.
  EXPECT_EQ(read.createdAt()->toMSecsSinceEpoch(), 1700000000123);
  EXPECT_EQ(read.createdAt()->timeSpec(), Qt::LocalTime);
}

TEST(FileMetadataTest, BadMetadataFails) {
  // The type is the one key without a default. Leaving it out is a type error, while a string that
  // names no NoteFileType is an argument error.
  EXPECT_THROW(FileMetadata::fromJsonText("{}"), JsonTypeError);
  EXPECT_THROW(FileMetadata::fromJsonText(R"({"type":"book"})"), JsonArgumentError);
  for (const char* text : {R"({"type":"pack","createdAt":1.5})", R"({"type":"pack","createdAt":"today"})",
                           R"({"type":"pack","fileVersion":"13"})", R"({"type":"pack","name":1})"}) {
    // Names the input in a failure message, since all four cases share the one assertion below.
    SCOPED_TRACE(text);
    EXPECT_THROW(FileMetadata::fromJsonText(text), JsonReadError);
  }
}

TEST(DocumentInfoTest, ToolsPresetsAndExtra) {
  // The keys painters and view are not fields of the record: they do not stop the read, and the
  // output below no longer has them.
  const DocumentInfo empty = DocumentInfo::fromJsonText(R"({"painters":[],"view":{}})");
  EXPECT_EQ(empty, DocumentInfo());
  EXPECT_EQ(empty.toJsonText(), R"({"tools":[],"exportPresets":[],"extra":{}})");
  EXPECT_EQ(unionErrorMessage<DocumentInfo>(R"({"tools":[{"type":"waypoint"}]})", "Tool"),
            R"(Invalid union type "waypoint"!)");

  const DocumentInfo info = DocumentInfo::fromJsonText(
      R"({"tools":[{"type":"pen"},{"type":"fullSceen"}],"exportPresets":[{"name":"p","areas":[{"page":"1"}]},)"
      R"({"name":"p","areas":[]}],"extra":{"k":[1,2]}})");
  ASSERT_EQ(info.tools().size(), 2u);
  // The stored value is spelled fullSceen, and that exact spelling has to select FullScreenTool.
  EXPECT_TRUE(info.tools()[1].is<FullScreenTool>());
  // Both presets named p are kept. The first has one area and the second none, so a size of 1
  // tells which of them was returned.
  EXPECT_EQ(info.getExportPreset("p")->areas().size(), 1u);  // the first of the name
  EXPECT_EQ(info.getExportPreset("q"), std::nullopt);
  // Writes, reads and writes again, comparing the two texts instead of the two objects, because
  // the list holds tools.
  EXPECT_EQ(DocumentInfo::fromJsonText(info.toJsonText()).toJsonText(), info.toJsonText());
}

TEST(ExportPresetTest, ReadsDefaultsAndRoundTrips) {
  EXPECT_EQ(ExportPreset::fromJsonText("{}"), ExportPreset());
  const AreaPreset bare = AreaPreset::fromJsonText("{}");
  EXPECT_EQ(bare, AreaPreset());
  EXPECT_EQ(bare.quality(), 1.0);
  EXPECT_EQ(bare.toJsonText(), R"({"page":"","name":"","quality":1.0,"area":null,"options":null})");
  // The nulls written for area and options read back as absent, so the bare preset survives its
  // own output.
  EXPECT_EQ(AreaPreset::fromJsonText(bare.toJsonText()), bare);

  const std::string full =
      R"({"name":"Slides","areas":[{"page":"Intro","name":"A","quality":2.0,)"
      R"("area":{"name":"A","width":10.0,"height":20.0,"position":{"x":1.0,"y":2.0},"isInitial":false,"color":null},)"
      R"("options":{"width":10.0,"height":20.0,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,)"
      R"("padding":{"top":0.0,"right":0.0,"bottom":0.0,"left":0.0},"renderBackground":true,"type":"svg"}}]})";
  const ExportPreset preset = ExportPreset::fromJsonText(full);
  EXPECT_EQ(preset.toJsonText(), full);
  EXPECT_EQ(ExportPreset::fromJsonText(full), preset);
  // Quality is a double: the integer 3 is accepted and comes out as 3.0.
  EXPECT_EQ(AreaPreset::fromJsonText(R"({"quality":3})").toJsonText(),
            R"({"page":"","name":"","quality":3.0,"area":null,"options":null})");

  // A wrong shape at any of three depths fails the outer read: the list itself, an entry of the
  // list, and a nested area that has nothing but a width.
  EXPECT_THROW(ExportPreset::fromJsonText(R"({"areas":{}})"), JsonTypeError);
  EXPECT_THROW(ExportPreset::fromJsonText(R"({"areas":[1]})"), JsonTypeError);
  EXPECT_THROW(AreaPreset::fromJsonText(R"({"area":{"width":1}})"), JsonTypeError);
  EXPECT_EQ(unionErrorMessage<AreaPreset>(R"({"options":{"type":"pdf","width":1,"height":1}})", "ExportOptions"),
            R"(Invalid union type "pdf"!)");
}

TEST(PackRecordsTest, LocationsPalettesAndToolbars) {
  const PackAssetLocation location = PackAssetLocation::fromJsonText(R"({"namespace":"Core.qlet","key":"Pens"})");
  EXPECT_EQ(location.toJsonText(), R"({"namespace":"Core.qlet","key":"Pens"})");
  EXPECT_EQ(location.toString(), "PackAssetLocation(namespace: Core.qlet, key: Pens)");
  // Neither key has a default: a namespace of the wrong type and a missing key fail alike.
  EXPECT_THROW(PackAssetLocation::fromJsonText(R"({"namespace":1,"key":"k"})"), JsonTypeError);
  EXPECT_THROW(PackAssetLocation::fromJsonText(R"({"namespace":"n"})"), JsonTypeError);

  EXPECT_EQ(ColorPalette::fromJsonText("{}"), ColorPalette());
  // Both values exceed 2147483647, the top of a signed 32-bit integer, so they must not be read
  // through one. The second also carries a zero fraction, which is gone when it is written back.
  const ColorPalette palette = ColorPalette::fromJsonText(R"({"colors":[4294901760, 4278190335.0]})");
  EXPECT_EQ(palette.colors(), (List<SRGBColor>{SRGBColor(4294901760), SRGBColor(4278190335)}));
  EXPECT_EQ(palette.toJsonText(), R"({"colors":[4294901760,4278190335]})");
  EXPECT_THROW(ColorPalette::fromJsonText(R"({"colors":["red"]})"), JsonTypeError);

  EXPECT_TRUE(Toolbar::fromJsonText("{}").tools().empty());
  EXPECT_EQ(Toolbar::fromJsonText(R"({"tools":[{"type":"eraser"}]})").tools()[0].typeValue(), "eraser");
  EXPECT_THROW(Toolbar::fromJsonText(R"({"tools":[3]})"), JsonTypeError);
  // A tool without a type is reported as the type null, in the same message that quotes an unknown
  // name.
  EXPECT_EQ(unionErrorMessage<Toolbar>(R"({"tools":[{}]})", "Tool"), R"(Invalid union type "null"!)");
}

}  // namespace
}  // namespace quillet
