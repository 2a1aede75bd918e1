/*
 * Maps a tool to its texts, help path and icon glyph. Most kinds go through faceOf, which yields a
 * catalogue key and a help page. Kinds whose look depends on a mode, shape or import type are
 * handled before that lookup in the functions concerned. The same key serves for the name and,
 * behind the prefix "tool.", for the icon, so changing one affects both. Nothing here keeps state:
 * each answer is worked out from the tool, the enum value and the context passed in.
 */
#include <application/renderers/visualizer/tool_visualizer.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/models/export/export_options.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>

namespace quillet {

namespace {

// The kind's page of help and its message key, which are the same but for
// the eye dropper, full screen and the path eraser.
struct KindFace {
  // Null for AssetTool and FullScreenTool, whose names come from elsewhere; callers must deal with
  // these two before using it.
  const char* key;
  // Null for ExportTool, AssetTool and ImportTool, for which toolHelp returns a path of one part
  // without looking here.
  const char* help;
};

// The lambda is compiled once for each kind the tool can hold, and the branch is picked by type at
// compile time. Only the eraser's answer also depends on a value, its mode.
KindFace faceOf(const Tool& tool) {
  return tool.visit([](const auto& t) -> KindFace {
    using T = std::decay_t<decltype(t)>;
    // A kind that matches no branch reaches the static_assert at the end and stops the build. Its
    // condition depends on T, so it is checked only for such a kind. A new tool therefore needs a
    // line here before anything compiles.
    if constexpr (std::is_same_v<T, PolygonTool>) return {"polygon", "polygon"};
    else if constexpr (std::is_same_v<T, BarcodeTool>) return {"barcode", "barcode"};
    else if constexpr (std::is_same_v<T, EyeDropperTool>) return {"eyeDropper", "eye_dropper"};
    else if constexpr (std::is_same_v<T, GridTool>) return {"grid", "grid"};
    else if constexpr (std::is_same_v<T, RulerTool>) return {"ruler", "ruler"};
    else if constexpr (std::is_same_v<T, TextureTool>) return {"texture", "texture"};
    else if constexpr (std::is_same_v<T, ExportTool>) return {"export", nullptr};
    else if constexpr (std::is_same_v<T, AssetTool>) return {nullptr, nullptr};
    else if constexpr (std::is_same_v<T, FullScreenTool>) return {nullptr, "full_screen"};
    else if constexpr (std::is_same_v<T, SpacerTool>) return {"spacer", "spacer"};
    else if constexpr (std::is_same_v<T, PresentationTool>) return {"presentation", "presentation"};
    else if constexpr (std::is_same_v<T, StampTool>) return {"stamp", "stamp"};
    else if constexpr (std::is_same_v<T, TableTool>) return {"table", "table"};
    else if constexpr (std::is_same_v<T, ShapeTool>) return {"shape", "shape"};
    else if constexpr (std::is_same_v<T, LaserTool>) return {"laser", "laser"};
    else if constexpr (std::is_same_v<T, AreaTool>) return {"area", "area"};
    else if constexpr (std::is_same_v<T, CollectionTool>) return {"collection", "collection"};
    else if constexpr (std::is_same_v<T, EraserTool>)
      return {"eraser", t.mode() == EraserMode::path ? "path_eraser" : "eraser"};
    else if constexpr (std::is_same_v<T, PenTool>) return {"pen", "pen"};
    else if constexpr (std::is_same_v<T, LabelTool>) return {"label", "label"};
    else if constexpr (std::is_same_v<T, RedoTool>) return {"redo", "redo"};
    else if constexpr (std::is_same_v<T, UndoTool>) return {"undo", "undo"};
    else if constexpr (std::is_same_v<T, ImportTool>) return {"import", nullptr};
    else if constexpr (std::is_same_v<T, HandTool>) return {"hand", "hand"};
    else if constexpr (std::is_same_v<T, SelectTool>) return {"select", "select"};
    else static_assert(sizeof(T) == 0, "a tool kind without a face");
  });
}

// Joins prefix and name, for example "tool.shape." and "triangle" to "tool.shape.triangle". The
// name must not be null, as it is appended as a C string.
std::string iconKey(const char* prefix, const char* name) { return std::string(prefix) + name; }

// Indexed by the value of DisplayIcons, so the order has to match the enum exactly: penNib is 3
// and so is "penNib". The same words are stored in documents' tools and end the icon keys, so
// renaming one would orphan saved choices.
constexpr const char* displayIconNames[] = {"pen", "pencil", "pencilSimple", "penNib", "highlighterCircle"};

}  // namespace

// The asset and full screen cases must come first because faceOf has no key for them. An AssetTool
// with ImportType::svgText is thus called "SVG Text", not by a name for assets in general.
QString toolLocalizedName(const Tool& tool, const QObject* context) {
  if (const auto* asset = tool.as<AssetTool>()) return localizedName(asset->importType(), context);
  if (tool.is<FullScreenTool>()) return VireoLocalizations::of(context).fullScreen();
  return catalogueText(context, faceOf(tool).key);
}

// Names the option currently set in the tool, so the caption changes with it while the name stays
// the same. Export options of any type but SvgExportOptions read as "image".
QString toolLocalizedCaption(const Tool& tool, const QObject* context) {
  if (const auto* t = tool.as<BarcodeTool>()) return localizedName(t->barcodeType(), context);
  if (const auto* t = tool.as<ExportTool>())
    return catalogueText(context, t->options().is<SvgExportOptions>() ? "svg" : "image");
  if (const auto* t = tool.as<SpacerTool>()) return localizedName(t->axis(), context);
  if (const auto* t = tool.as<ShapeTool>()) return pathShapeLocalizedName(t->property().shape(), context);
  if (const auto* t = tool.as<EraserTool>()) return localizedName(t->mode(), context);
  if (const auto* t = tool.as<SelectTool>()) return localizedName(t->mode(), context);
  return {};
}

QString toolDisplayName(const Tool& tool, const QObject* context) {
  // Trimming serves only to test for a blank name; the text returned keeps its outer blanks.
  if (!tool.name().trimmed().isEmpty()) return tool.name();
  return toolLocalizedName(tool, context);
}

QStringList toolHelp(const Tool& tool) {
  // These three kinds leave early because their help entry in faceOf is null. What reaches the
  // last line has a page, for example "tools" and "path_eraser" for an eraser in path mode.
  if (tool.is<ExportTool>()) return {QStringLiteral("exporting")};
  if (tool.is<AssetTool>() || tool.is<ImportTool>()) return {QStringLiteral("importing")};
  return {QStringLiteral("tools"), QString::fromLatin1(faceOf(tool).help)};
}

IconGlyph toolIcon(const Tool& tool) {
  if (const auto* t = tool.as<BarcodeTool>()) {
    // There is no default branch: a value outside the three would leave the switch, match none of
    // the later tests and end at the general key "tool.barcode".
    switch (t->barcodeType()) {
      case BarcodeType::qrCode: return iconGlyph("tool.barcode.qrCode");
      case BarcodeType::dataMatrix: return iconGlyph("tool.barcode.dataMatrix");
      case BarcodeType::code128: return iconGlyph("tool.barcode.code128");
    }
  }
  if (const auto* t = tool.as<AssetTool>()) return importTypeIcon(t->importType());
  if (const auto* t = tool.as<SpacerTool>())
    return iconGlyph(t->axis() == Axis2D::vertical ? "tool.spacer.vertical" : "tool.spacer.horizontal");
  if (const auto* t = tool.as<ShapeTool>()) {
    // pathShapeKey can return null, which must not reach iconKey, so such a shape gets the
    // placeholder.
    const char* shape = pathShapeKey(t->property().shape());
    return shape ? iconGlyph(iconKey("tool.shape.", shape)) : iconGlyph("unknown");
  }
  if (const auto* t = tool.as<EraserTool>())
    return iconGlyph(t->mode() == EraserMode::path ? "tool.eraser.path" : "tool.eraser.stroke");
  // A pen is the one kind here whose icon the user chooses by name.
  if (tool.is<PenTool>()) return displayIconOf(tool);
  if (const auto* t = tool.as<LabelTool>())
    return iconGlyph(t->mode() == LabelMode::markdown ? "tool.label.markdown" : "tool.label.text");
  if (const auto* t = tool.as<SelectTool>())
    return iconGlyph(t->mode() == SelectMode::lasso ? "tool.select.lasso" : "tool.select.rectangle");
  if (tool.is<FullScreenTool>()) return iconGlyph("tool.fullScreen");
  // Reached by kinds with one fixed icon, such as "tool.laser". AssetTool and FullScreenTool have
  // returned above, so the key is not null.
  return iconGlyph(iconKey("tool.", faceOf(tool).key));
}

QString toolFallbackLetter(const Tool& tool) {
  // Taken from the type value rather than the localized name, so the letter does not change with
  // the language. The length is passed along, so the text needs no terminating zero, and an empty
  // one gives an empty string.
  const auto kind = tool.typeValue();
  return QString::fromUtf8(kind.data(), qsizetype(kind.size())).left(1);
}

// Matches the exact spelling, including case, and turns the position into the enum value:
// "pencilSimple" is found at 2. A name that is not in the table gives nullopt, which lets the
// caller choose a fallback.
std::optional<DisplayIcons> displayIconNamed(const QString& name) {
  for (size_t i = 0; i < std::size(displayIconNames); ++i)
    if (name == QLatin1String(displayIconNames[i])) return DisplayIcons(i);
  return std::nullopt;
}

// Inverse of displayIconNamed. The index is not checked, so the value must be one of the declared
// icons.
QString displayIconName(DisplayIcons icon) { return QString::fromLatin1(displayIconNames[size_t(icon)]); }

IconGlyph displayIconGlyph(DisplayIcons icon) { return iconGlyph(iconKey("tool.pen.", displayIconNames[size_t(icon)])); }

std::vector<DisplayIcons> recommendedDisplayIcons(const Tool& tool) {
  if (!tool.is<PenTool>()) return {};
  // The first entry is also the default that displayIconOf uses, so reordering the list changes
  // the icon of pens without a valid choice.
  return {DisplayIcons::pen, DisplayIcons::pencil, DisplayIcons::pencilSimple, DisplayIcons::penNib,
          DisplayIcons::highlighterCircle};
}

IconGlyph displayIconOf(const Tool& tool) {
  // The stored name is looked up whatever the kind of tool; the kind matters only for the fallback
  // below.
  if (const auto chosen = displayIconNamed(tool.displayIcon())) return displayIconGlyph(*chosen);
  const auto recommended = recommendedDisplayIcons(tool);
  return recommended.empty() ? iconGlyph("unknown") : displayIconGlyph(recommended.front());
}

// The switches in these functions have no default, which lets a compiler warn about a missing
// enumerator. The return after them covers values outside the enum.
QString localizedName(ToolCategory value, const QObject* context) {
  switch (value) {
    case ToolCategory::import: return catalogueText(context, "import");
    case ToolCategory::normal: return catalogueText(context, "normal");
    case ToolCategory::surface: return catalogueText(context, "surface");
    case ToolCategory::action: return catalogueText(context, "action");
    case ToolCategory::view: return catalogueText(context, "view");
  }
  return {};
}

// Also the source of an AssetTool's name. The file type shares the key "import" with the tool
// category, while OneNote and Xournal++ are product names and stay the same in each language.
QString localizedName(ImportType value, const QObject* context) {
  switch (value) {
    case ImportType::file: return catalogueText(context, "import");
    case ImportType::oneNote: return QStringLiteral("OneNote");
    case ImportType::image: return catalogueText(context, "image");
    case ImportType::camera: return catalogueText(context, "camera");
    case ImportType::svg: return catalogueText(context, "svg");
    case ImportType::svgText: return catalogueText(context, "svgText");
    case ImportType::pdf: return catalogueText(context, "pdf");
    case ImportType::document: return catalogueText(context, "document");
    case ImportType::markdown: return catalogueText(context, "markdown");
    case ImportType::xopp: return QStringLiteral("Xournal++");
  }
  return {};
}

IconGlyph importTypeIcon(ImportType value) {
  switch (value) {
    case ImportType::file: return iconGlyph("importType.file");
    // Both notebook formats fall through to one glyph, though their names differ.
    case ImportType::oneNote:
    case ImportType::xopp: return iconGlyph("importType.notebook");
    case ImportType::image: return iconGlyph("importType.image");
    case ImportType::camera: return iconGlyph("importType.camera");
    case ImportType::svg: return iconGlyph("importType.svg");
    case ImportType::svgText: return iconGlyph("importType.svgText");
    case ImportType::pdf: return iconGlyph("importType.pdf");
    case ImportType::document: return iconGlyph("importType.document");
    case ImportType::markdown: return iconGlyph("importType.markdown");
  }
  return iconGlyph("unknown");
}

bool isImportTypeAvailable(ImportType value) {
  (void)value;
  return true;
}

QString localizedName(BarcodeType value, const QObject* context) {
  switch (value) {
    case BarcodeType::qrCode: return catalogueText(context, "qrCode");
    case BarcodeType::dataMatrix: return catalogueText(context, "dataMatrix");
    case BarcodeType::code128: return catalogueText(context, "code128");
  }
  return {};
}

QString localizedName(EraserMode value, const QObject* context) {
  // Anything but path reads as stroke. The functions for SelectMode and Axis2D below divide their
  // values in the same way, matching the choices made in toolIcon.
  return catalogueText(context, value == EraserMode::path ? "path" : "stroke");
}

QString localizedName(SelectMode value, const QObject* context) {
  return catalogueText(context, value == SelectMode::lasso ? "lasso" : "rectangle");
}

QString localizedName(Axis2D value, const QObject* context) {
  return catalogueText(context, value == Axis2D::vertical ? "vertical" : "horizontal");
}

}  // namespace quillet
