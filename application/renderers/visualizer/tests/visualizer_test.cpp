/*
 * Checks the icon table against the icon font, and the names, captions, help paths and icons that
 * tools, elements and enum values get in the user interface. Expectations with a null context read
 * the English words, while the German ones go through german(), which keeps its catalogues for the
 * whole run. The glyph for the name "unknown" stands for a missing table entry, so several icon
 * checks only ask that an icon differs from it. The font check alone starts a GUI application, and
 * it skips itself where the font file is absent.
 */
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/renderers/tests/render_test_support.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/models/element/shape_element.h>
#include <quillet_api/models/export/export_options.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <vireo_core/locale/locale_tag.h>

#include <QFileInfo>
#include <QObject>
#include <QRawFont>

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

// A scope holding the German catalogue, as the editor installs one.
QObject& german() {
  // Both objects are function statics: the scope outlives every test that passes its address, and
  // the lambda installs the catalogues once, on the first call. The flag has no other use than to
  // run that lambda.
  static QObject scope;
  static const bool installed = [] {
    AppLocalizations::install(scope, lookupAppLocalizations(LocaleTag::parse(u"de")));
    VireoLocalizations::install(scope, lookupVireoLocalizations(LocaleTag::parse(u"de")));
    return true;
  }();
  (void)installed;
  return scope;
}

// QRawFont needs a GUI application, so one is ensured before the font is loaded. Without the font
// file the test is skipped rather than failed, and a file that is there but cannot be read stops
// it at the ASSERT, before each table entry would report a failure of its own.
TEST(IconTableTest, EveryGlyphIsInTheFont) {
  test_support::ensureGuiApplication();
  if (!QFileInfo::exists(iconFontPath())) GTEST_SKIP() << "no icon font at " << iconFontPath().toStdString();
  const QRawFont font(iconFontPath(), 24);
  ASSERT_TRUE(font.isValid());
  // Both forms are looked up, since an entry may use two different code points and either could be
  // absent from the font.
  for (const IconTableEntry& entry : iconTable()) {
    EXPECT_TRUE(font.supportsCharacter(entry.glyph.light)) << entry.name;
    EXPECT_TRUE(font.supportsCharacter(entry.glyph.filled)) << entry.name;
  }
}

// A set drops duplicates, so its size is 3 only when all three code points differ. The light and
// filled forms are checked apart because two tools could differ in one form and coincide in the
// other.
TEST(IconTableTest, ToolsThatLookAlikeEachHaveTheirOwnGlyph) {
  const IconGlyph area = iconGlyph("tool.area"), rectangle = iconGlyph("tool.select.rectangle"),
                  fullScreen = iconGlyph("tool.fullScreen");
  for (const bool filled : {false, true}) {
    const std::set<char32_t> glyphs{area.codePoint(filled), rectangle.codePoint(filled), fullScreen.codePoint(filled)};
    EXPECT_EQ(glyphs.size(), 3u) << (filled ? "filled" : "light");
  }
}

// Runs over the presets the application creates rather than a list kept here, so a preset added
// later is covered without touching the test.
TEST(ToolVisualizerTest, EveryPresetHasANameAnIconAndAHelpPage) {
  const IconGlyph unknown = iconGlyph("unknown");
  for (const Tool& tool : DocumentDefaults::createToolPresets()) {
    const std::string kind(tool.typeValue());
    const QString english = toolLocalizedName(tool, nullptr);
    const QString inGerman = toolLocalizedName(tool, &german());
    EXPECT_FALSE(english.isEmpty()) << kind;
    // German reads its own words, except where the word is the same (PDF, Laser).
    EXPECT_FALSE(inGerman.isEmpty()) << kind;
    // Equality with the placeholder would mean that the icon name chosen for this tool has no
    // entry in the table.
    EXPECT_NE(toolIcon(tool), unknown) << kind;
    const QStringList help = toolHelp(tool);
    // This must be an ASSERT, as the code below indexes the list. A path of two parts is "tools"
    // and a page; a path of one part, such as "importing", has nothing more to check.
    ASSERT_FALSE(help.isEmpty()) << kind;
    if (help.size() == 2) {
      EXPECT_EQ(help[0], "tools");
      EXPECT_FALSE(help[1].isEmpty()) << kind;
    }
  }
  // Exact words show that the German catalogue is really read; the loop above would also pass if
  // English came back for both contexts.
  EXPECT_EQ(toolLocalizedName(PenTool(), &german()), "Stift");
  EXPECT_EQ(toolLocalizedName(EraserTool(), &german()), "Radierer");
  EXPECT_EQ(toolLocalizedName(FullScreenTool(), &german()), "Vollbild");
  EXPECT_EQ(toolLocalizedName(FullScreenTool(), nullptr), "Full Screen");
}

// Each row gives a tool with the name, caption and help path expected for it. The two eraser rows
// show that the mode changes the caption and the help page but not the name: path leads to
// "path_eraser", stroke to "eraser". Asset tools take their name from the import type and have an
// empty caption.
TEST(ToolVisualizerTest, NamesCaptionsAndHelpPaths) {
  struct Case {
    Tool tool;
    QString name, caption;
    QStringList help;
  };
  const std::vector<Case> cases{
      {EraserTool({.mode = EraserMode::path}), "Eraser", "Path", {"tools", "path_eraser"}},
      {EraserTool({.mode = EraserMode::stroke}), "Eraser", "Stroke", {"tools", "eraser"}},
      {ExportTool({.options = SvgExportOptions({.width = 10, .height = 10})}), "Export", "SVG", {"exporting"}},
      {ExportTool({.options = ImageExportOptions({.width = 10, .height = 10})}), "Export", "Image", {"exporting"}},
      {AssetTool({.importType = ImportType::svgText}), "SVG Text", "", {"importing"}},
      {AssetTool({.importType = ImportType::xopp}), "Xournal++", "", {"importing"}},
      {ImportTool({.elements = List<PadElement>(), .areas = List<Area>()}), "Import", "", {"importing"}},
      {BarcodeTool({.barcodeType = BarcodeType::dataMatrix}), "Barcode", "Data Matrix", {"tools", "barcode"}},
      {SpacerTool({.axis = Axis2D::vertical}), "Spacer", "Vertical", {"tools", "spacer"}},
      {SelectTool({.mode = SelectMode::lasso}), "Select", "Lasso", {"tools", "select"}},
      {EyeDropperTool(), "Eye dropper", "", {"tools", "eye_dropper"}},
      {FullScreenTool(), "Full Screen", "", {"tools", "full_screen"}},
  };
  for (const Case& c : cases) {
    const std::string kind(c.tool.typeValue());
    EXPECT_EQ(toolLocalizedName(c.tool, nullptr), c.name) << kind;
    EXPECT_EQ(toolLocalizedCaption(c.tool, nullptr), c.caption) << kind;
    EXPECT_EQ(toolHelp(c.tool), c.help) << kind;
  }
  // A shape tool takes both its caption and its icon from the shape it draws, here a triangle.
  const ShapeTool triangle({.property = ShapeProperty({.shape = TriangleShape()})});
  EXPECT_EQ(toolLocalizedCaption(triangle, nullptr), "Triangle");
  EXPECT_EQ(toolIcon(triangle), iconGlyph("tool.shape.triangle"));
}

// Three blanks count as no name and give "Pen", but the blanks around " Fine liner " are kept, so
// trimming may decide whether a name is blank and must not alter the result. A default pen has no
// name either and falls back to the localized word.
TEST(ToolVisualizerTest, TheUsersOwnNameWinsUnlessBlank) {
  EXPECT_EQ(toolDisplayName(PenTool({.name = "   "}), nullptr), "Pen");
  EXPECT_EQ(toolDisplayName(PenTool({.name = " Fine liner "}), nullptr), " Fine liner ");
  EXPECT_EQ(toolDisplayName(PenTool(), &german()), "Stift");
}

TEST(ToolVisualizerTest, PenIconsFollowTheChosenNameOrFallBackToThePen) {
  EXPECT_EQ(toolIcon(PenTool({.displayIcon = "pencil"})), displayIconGlyph(DisplayIcons::pencil));
  EXPECT_EQ(toolIcon(PenTool({.displayIcon = "highlighterCircle"})), displayIconGlyph(DisplayIcons::highlighterCircle));
  EXPECT_EQ(toolIcon(PenTool()), displayIconGlyph(DisplayIcons::pen));
  // "crayon" is not among the known icon names, so it ends at the same glyph as a pen with no icon
  // chosen.
  EXPECT_EQ(toolIcon(PenTool({.displayIcon = "crayon"})), displayIconGlyph(DisplayIcons::pen));
  EXPECT_EQ(recommendedDisplayIcons(PenTool()).size(), 5u);
  EXPECT_TRUE(recommendedDisplayIcons(LaserTool()).empty());
  // With no recommended icons there is nothing to fall back on, which leaves the placeholder.
  EXPECT_EQ(displayIconOf(LaserTool()), iconGlyph("unknown"));
  // The five glyphs differ, so the chooser shows five icons.
  std::set<char32_t> glyphs;
  for (DisplayIcons icon : recommendedDisplayIcons(PenTool())) glyphs.insert(displayIconGlyph(icon).light);
  EXPECT_EQ(glyphs.size(), 5u);
}

TEST(ToolVisualizerTest, OneNoteAndXournalShareAnIcon) {
  EXPECT_EQ(toolIcon(AssetTool({.importType = ImportType::oneNote})),
            toolIcon(AssetTool({.importType = ImportType::xopp})));
  EXPECT_NE(toolIcon(AssetTool({.importType = ImportType::image})),
            toolIcon(AssetTool({.importType = ImportType::pdf})));
  for (ImportType type : allImportTypeValues()) EXPECT_TRUE(isImportTypeAvailable(type));
}

// The last argument picks the wording, true for the eraser and false for the selection. The value
// read as "Not set" differs between them: full for the eraser, none_ for the selection. So none_
// gives "Not set" with false but "Don't erase shapes" with true.
TEST(EnumVisualizerTest, HitModesAreWordedForTheEraserOrTheSelection) {
  EXPECT_EQ(localizedName(HitElementMode::full, nullptr, true), "Not set");
  EXPECT_EQ(localizedName(HitElementMode::none_, nullptr, false), "Not set");
  EXPECT_EQ(localizedName(HitElementMode::none_, nullptr, true), "Don't erase shapes");
  EXPECT_EQ(localizedName(HitElementMode::touchEdges, nullptr, false), "Select when touching edges");
}

TEST(EnumVisualizerTest, LabelsOfEveryValue) {
  for (PatternTemplate value : allPatternTemplateValues()) {
    const QString label = localizedName(value, nullptr);
    // A label equal to the stored name would mean that the raw identifier reached the user, for
    // instance "ruledSimpleDark" in place of "Ruled simple dark".
    EXPECT_NE(label, QString::fromLatin1(jsonName(value).data())) << jsonName(value);
  }
  EXPECT_EQ(localizedName(PatternTemplate::ruledSimpleDark, nullptr), "Ruled simple dark");
  EXPECT_EQ(localizedName(TextDecorationStyle::double_, nullptr), "Double");
  EXPECT_EQ(localizedName(Arrangement::front, nullptr), "Bring to front");
  EXPECT_EQ(localizedName(AspectRatioPreset::portrait, nullptr), "Page portrait");
  EXPECT_EQ(localizedName(SyncMode::noMobile, nullptr), "No mobile");
  // Labels need not follow the enum's names: archive is worded as "Data".
  EXPECT_EQ(localizedName(AssetFileType::archive, nullptr), "Data");
  EXPECT_EQ(localizedName(AssetFileType::oneNotePackage, nullptr), "OneNote");
  // No constraints at all and default dynamic constraints are different cases with different
  // labels.
  EXPECT_EQ(constraintsLocalizedName(std::nullopt, nullptr), "None");
  EXPECT_EQ(constraintsLocalizedName(DynamicElementConstraints(), nullptr), "Dynamic");
  EXPECT_EQ(pathShapeLocalizedName(CircleShape(), &german()), "Kreis");
}

// Image and SVG elements must match the icons of their file types, while a shape element is shown
// by the icon of the shape it holds.
TEST(EnumVisualizerTest, ElementsAndFileTypesShareTheirIcons) {
  EXPECT_EQ(elementIcon(ImageElement({.source = "a", .width = 1, .height = 1})), assetFileTypeIcon(AssetFileType::image));
  EXPECT_EQ(elementIcon(SvgElement({.source = "a", .width = 1, .height = 1})), assetFileTypeIcon(AssetFileType::svg));
  EXPECT_EQ(elementIcon(ShapeElement({.property = ShapeProperty({.shape = LineShape()})})),
            iconGlyph("element.shape.line"));
  EXPECT_EQ(elementLocalizedName(ShapeElement(), nullptr), "Shape");
  for (const PadElement& element : {PadElement(PenElement()), PadElement(ShapeElement())})
    EXPECT_NE(elementIcon(element), iconGlyph("unknown"));
}

// The factors come as horizontal, then vertical. With 3 and 1.5, a width of 20 becomes 60 and a
// height of 10 becomes 15, and the aspect ratio follows as 2 * 3 / 1.5 = 4, which is again 60 /
// 15.
TEST(EnumVisualizerTest, ScalingConstraints) {
  const ElementConstraints dynamic = scaleConstraints(
      DynamicElementConstraints({.height = 10, .width = 20, .aspectRatio = 2, .includeArea = false}), 3, 1.5);
  const auto* d = dynamic.as<DynamicElementConstraints>();
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->aspectRatio(), 4);
  EXPECT_DOUBLE_EQ(d->width(), 60);
  EXPECT_DOUBLE_EQ(d->height(), 15);
  EXPECT_FALSE(d->includeArea());
  // An aspect ratio of 0 has to stay 0 under scaling.
  EXPECT_DOUBLE_EQ(scaleConstraints(DynamicElementConstraints(), 3, 1.5).as<DynamicElementConstraints>()->aspectRatio(),
                   0);
  // Without constraints the factors themselves are kept as scaled constraints, and the sign
  // survives, so -1 still records a mirrored element.
  const ElementConstraints mirrored = scaleConstraints(std::nullopt, -1, 1);
  ASSERT_TRUE(mirrored.is<ScaledElementConstraints>());
  EXPECT_EQ(mirrored.as<ScaledElementConstraints>()->scaleX(), -1);
  EXPECT_EQ(mirrored.as<ScaledElementConstraints>()->scaleY(), 1);
  const ElementConstraints fixed = scaleConstraints(FixedElementConstraints({.height = 4, .width = 5}), 2, 3);
  EXPECT_EQ(fixed.as<FixedElementConstraints>()->width(), 10);
  EXPECT_EQ(fixed.as<FixedElementConstraints>()->height(), 12);
}

TEST(EnumVisualizerTest, ASyncViewWithoutStatusIsLoading) {
  // The tertiary colour is left out on purpose: remoteLatest must then take the secondary colour,
  // green here. The other colours all differ, so a wrong choice cannot pass unnoticed.
  const SchemeColors scheme{.primary = Qt::blue, .secondary = Qt::green, .tertiary = std::nullopt,
                            .error = Qt::red, .onSurface = Qt::black};
  EXPECT_EQ(fileSyncStatusLocalizedName(std::nullopt, nullptr), "Loading...");
  EXPECT_EQ(fileSyncStatusColor(std::nullopt, scheme), QColor(Qt::black));
  EXPECT_EQ(fileSyncStatusIcon(std::nullopt), iconGlyph("sync.loading"));
  EXPECT_EQ(fileSyncStatusColor(FileSyncStatus::remoteLatest, scheme), QColor(Qt::green)) << "no tertiary";
  EXPECT_EQ(fileSyncStatusLocalizedName(FileSyncStatus::remoteLatest, nullptr), "Connection latest");
  EXPECT_EQ(fileSyncStatusColor(FileSyncStatus::conflict, scheme), QColor(Qt::red));
  for (FileSyncStatus status : allFileSyncStatusValues()) EXPECT_NE(fileSyncStatusIcon(status), iconGlyph("unknown"));
}

TEST(EnumVisualizerTest, ANewConnectionIsLocalOrDavAndStartsEmpty) {
  const std::vector<ExternalStorage> kinds = getSupportedStorages();
  // The size is asserted first because the indexes below rely on it. The order counts too: local
  // comes first, DAV second.
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(externalStorageLocalizedTypeName(kinds[0], nullptr), "Local");
  EXPECT_EQ(externalStorageLocalizedTypeName(kinds[1], nullptr), "DAV");
  for (const ExternalStorage& kind : kinds) {
    EXPECT_TRUE(kind.name().isEmpty());
    EXPECT_TRUE(kind.paths().empty());
  }
  ASSERT_TRUE(kinds[1].as<DavRemoteStorage>());
  EXPECT_TRUE(kinds[1].as<DavRemoteStorage>()->url().isEmpty());
  EXPECT_TRUE(kinds[1].as<DavRemoteStorage>()->username().isEmpty());
}

}  // namespace
}  // namespace quillet
