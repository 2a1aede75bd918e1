/*
 * Builds what a new note starts from: metadata, toolbar, first page, whole documents, templates
 * and the core pack, along with the translated names of text styles. The larger builders stack on
 * the smaller ones: a document or template is an empty NoteData that receives metadata, then info
 * with tools, then a page. NoteData's setters return the changed value, so each result has to be
 * assigned back. Two function-local statics are shared state, the asset reader and the kept core
 * pack; replacing the reader drops the pack. Template thumbnails and the pack's base file both
 * come through readAsset.
 */
#include <application/models/document_defaults.h>

#include <application/i18n/app_localizations.h>
#include <application/models/default_tool_colors.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/texture/pattern_template.h>
#include <quillet_api/models/tool/tool.h>
#include <record_kit/core/unique_id.h>
#include <vireo_core/color/color_helper.h>

#include <QColor>
#include <QDateTime>
#include <QFile>

#include <mutex>
#include <stdexcept>

namespace quillet {

namespace {

// Empty until getCorePack has built the pack once. Callers get a reference to the one static
// object, so assigning or resetting through it changes what later calls see.
std::optional<NoteData>& keptCorePack() {
  static std::optional<NoteData> pack;
  return pack;
}

// An empty reader is the normal state and makes readAsset use the Qt resources.
DocumentDefaults::AssetReader& assetReader() {
  static DocumentDefaults::AssetReader reader;
  return reader;
}

// The presets for shapes differ only in the shape. Their opaque black is the exact value that
// updateToolDefaultColor recognises as replaceable.
ShapeTool shapePreset(PathShape shape) {
  return ShapeTool({.property = ShapeProperty({.strokeWidth = 5,
                                               .shape = std::move(shape),
                                               .paint = SolidElementPaint({.color = SRGBColor(0xFF000000)}),
                                               .strokeStyle = StrokeStyle::solid,
                                               .dashMultiplier = 1,
                                               .gapMultiplier = 1})});
}

NoteData emptyDocument(const FileMetadata& metadata) { return NoteData().setMetadata(metadata); }

// The switch has no default branch, so a compiler can warn when a new pattern lacks a name. The
// empty string after it is reached only by a value outside the enumerators listed.
QString localizedName(PatternTemplate value, const AppLocalizations& t) {
  switch (value) {
    case PatternTemplate::plain: return t.plain();
    case PatternTemplate::plainDark: return t.plainDark();
    case PatternTemplate::ruled: return t.ruled();
    case PatternTemplate::ruledDark: return t.ruledDark();
    case PatternTemplate::ruledSimple: return t.ruledSimple();
    case PatternTemplate::ruledSimpleDark: return t.ruledSimpleDark();
    case PatternTemplate::quad: return t.quad();
    case PatternTemplate::quadDark: return t.quadDark();
    case PatternTemplate::quadSimple: return t.quadSimple();
    case PatternTemplate::quadSimpleDark: return t.quadSimpleDark();
    case PatternTemplate::music: return t.music();
    case PatternTemplate::musicDark: return t.musicDark();
    case PatternTemplate::dotted: return t.dotted();
    case PatternTemplate::dottedDark: return t.dottedDark();
  }
  return QString();
}

// Sets the order in which getCoreTemplates offers the patterns, each light one followed by its
// dark twin. A new pattern needs an entry here as well as a name in localizedName, or it will not
// be offered.
constexpr PatternTemplate kPatternTemplates[] = {
    PatternTemplate::plain,       PatternTemplate::plainDark,       PatternTemplate::ruled, PatternTemplate::ruledDark,
    PatternTemplate::ruledSimple, PatternTemplate::ruledSimpleDark, PatternTemplate::quad,  PatternTemplate::quadDark,
    PatternTemplate::quadSimple,  PatternTemplate::quadSimpleDark,  PatternTemplate::music, PatternTemplate::musicDark,
    PatternTemplate::dotted,      PatternTemplate::dottedDark};

// The red line drawn over a red-lined template's base pattern.
Background redLine() {
  // The box colour has alpha 0, so the pattern underneath shows through and only the red strokes
  // are added.
  return TextureBackground({.texture = PatternTexture({.boxWidth = 1200,
                                                       .boxHeight = 0,
                                                       .boxXCount = 1,
                                                       .boxYCount = 1,
                                                       .boxXSpace = 0,
                                                       .boxYSpace = 0,
                                                       .boxXColor = SRGBColor(0xFFF44336),
                                                       .boxYColor = SRGBColor(0xFFF44336),
                                                       .boxColor = SRGBColor(0x00000000),
                                                       .boxXStroke = 1,
                                                       .boxYStroke = 0.5})});
}

Background patternBackground(PatternTemplate value) { return TextureBackground({.texture = texture(value)}); }

}  // namespace

FileMetadata DocumentDefaults::createMetadata(const QString& name, NoteFileType type) {
  // Read once and used for both times, so a new file has identical creation and update times.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return FileMetadata({.fileVersion = FileMetadata::kCurrentFileVersion,
                       .type = type,
                       .createdAt = now,
                       .updatedAt = now,
                       .name = name});
}

FileMetadata DocumentDefaults::createMetadata(const QString& name) {
  return createMetadata(name, NoteFileType::document);
}

// Gives each tool a fresh id on every call, so two documents do not share tool ids. Without a
// background the tools keep their built-in colours.
std::vector<Tool> DocumentDefaults::createTools(std::optional<SRGBColor> background) {
  std::vector<Tool> tools{SelectTool({.id = createUniqueId(), .mode = SelectMode::lasso}),
                          PenTool({.id = createUniqueId()}),
                          EraserTool({.id = createUniqueId(), .mode = EraserMode::path}),
                          UndoTool({.id = createUniqueId()}),
                          RedoTool({.id = createUniqueId()}),
                          HandTool({.id = createUniqueId()})};
  if (background) {
    // Of these six tools only the pen can change here, and only if the background is dark; the
    // others come back as they are.
    for (Tool& tool : tools) tool = updateToolDefaultColor(tool, *background);
  }
  return tools;
}

DocumentInfo DocumentDefaults::createInfo(std::optional<SRGBColor> background) {
  return DocumentInfo({.tools = List<Tool>(createTools(background))});
}

DocumentPage DocumentDefaults::createPage() {
  return DocumentPage({.backgrounds = {TextureBackground({.texture = texture(PatternTemplate::plain)})}});
}

// The position in this list becomes part of the asset name in getCorePack: the first HandTool is
// "core-0.json", PenTool "core-3.json" and TableTool "core-29.json". Inserting in the middle
// renames all presets after it, so append new ones if the names should stay. Unlike createTools,
// no ids are set here.
std::vector<Tool> DocumentDefaults::createToolPresets() {
  return {HandTool(),
          SelectTool({.mode = SelectMode::rectangle}),
          SelectTool({.mode = SelectMode::lasso}),
          PenTool(),
          LaserTool(),
          LabelTool(),
          EraserTool({.mode = EraserMode::stroke}),
          EraserTool({.mode = EraserMode::path}),
          AreaTool(),
          PresentationTool(),
          PolygonTool(),
          SpacerTool({.axis = Axis2D::horizontal}),
          SpacerTool({.axis = Axis2D::vertical}),
          StampTool(),
          shapePreset(CircleShape()),
          shapePreset(RectangleShape()),
          shapePreset(LineShape()),
          shapePreset(TriangleShape()),
          TextureTool({.texture = PatternTexture()}),
          UndoTool(),
          RedoTool(),
          FullScreenTool(),
          CollectionTool({.strokeWidth = 5}),
          EyeDropperTool(),
          RulerTool(),
          GridTool(),
          BarcodeTool({.barcodeType = BarcodeType::qrCode}),
          BarcodeTool({.barcodeType = BarcodeType::dataMatrix}),
          BarcodeTool({.barcodeType = BarcodeType::code128}),
          TableTool()};
}

NoteData DocumentDefaults::createDocument(const QString& name, bool createDefaultPage) {
  NoteData document = emptyDocument(createMetadata(name)).setInfo(createInfo());
  // setPage returns a pair whose first part is the changed document. With createDefaultPage false
  // the document has tools but no page.
  if (createDefaultPage) document = document.setPage(createPage(), QString()).first;
  return document;
}

NoteData DocumentDefaults::createTemplate(const QString& name, const std::optional<QByteArray>& thumbnail) {
  return createTemplate(name, thumbnail, std::vector<Background>());
}

// The first background decides the ink of the template's tools, so the order of `backgrounds`
// matters: a dark pattern in front turns the pen's default black to white. With an empty list no
// colour is passed on and the tools keep their defaults, but the page is still created, just
// without backgrounds.
NoteData DocumentDefaults::createTemplate(const QString& name, const std::optional<QByteArray>& thumbnail,
                                          const std::vector<Background>& backgrounds) {
  std::optional<SRGBColor> color;
  if (!backgrounds.empty()) {
    const auto* texture = std::get_if<TextureBackground>(&backgrounds.front().variant());
    // Only a texture has a box colour to judge. Other kinds of background count as white, which
    // leaves the default ink black.
    color = texture ? texture->texture().pattern().boxColor() : SRGBColor(0xFFFFFFFF);
  }
  NoteData document = emptyDocument(createMetadata(name, NoteFileType::template_)).setInfo(createInfo(color));
  document = document.setPage(DocumentPage({.backgrounds = List<Background>(backgrounds)}), QString()).first;
  if (thumbnail) document = document.setThumbnail(*thumbnail);
  return document;
}

NoteData DocumentDefaults::createPack() { return emptyDocument(createMetadata(QString(), NoteFileType::pack)); }

// The first call builds the pack and keeps it; later calls return a copy until resetCorePack
// empties the store. The body awaits nothing, so reading the asset and adding the presets happen
// in one go.
QCoro::Task<NoteData> DocumentDefaults::getCorePack() {
  if (keptCorePack()) {
    // A copy: the task's result is moved out, the kept pack must stay.
    NoteData kept = *keptCorePack();
    co_return kept;
  }
  // Throws if the asset is missing. Nothing has been kept at that point, so the next call tries
  // again from the start.
  NoteData pack = noteDataMigrator(readAsset(QStringLiteral("defaults/pack.tqlet")));
  const std::vector<Tool> presets = createToolPresets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // The names count from 0 and follow the order of createToolPresets. An asset already stored
    // under the same path would be addressed by this call too, so the "core-" names belong to
    // these presets.
    pack = pack.setAsset(QStringLiteral("QLET/tool-presets/core-%1.json").arg(i),
                         QByteArray::fromStdString(presets[i].toJsonText()));
  }
  // Stored only once all presets are in, so a failure halfway never leaves a partial pack for
  // later calls.
  keptCorePack() = pack;
  co_return pack;
}

// Without a background the result holds all 14 patterns followed by the 4 red-lined variants, 18
// templates in that order. With one, only templates whose base pattern has that background remain,
// and the list may be empty. A single missing thumbnail makes the whole call fail, since readAsset
// throws.
QCoro::Task<std::vector<NoteData>> DocumentDefaults::getCoreTemplates(const AppLocalizations& texts,
                                                                      std::optional<PatternBackground> background) {
  std::vector<NoteData> templates;
  // The function must be written as quillet::background because the parameter of the same name
  // hides it.
  const auto wanted = [&](PatternTemplate value) { return !background || quillet::background(value) == *background; };
  for (const PatternTemplate value : kPatternTemplates) {
    if (!wanted(value)) continue;
    templates.push_back(
        createTemplate(localizedName(value, texts), readAsset(asset(value)), {patternBackground(value)}));
  }
  struct RedLined {
    PatternTemplate base;
    const char* thumbnail;
    QString name;
  };
  const RedLined redLined[] = {
      {PatternTemplate::ruledSimple, "templates/red_lined_ruled.png", texts.redLinedRuled()},
      {PatternTemplate::ruledSimpleDark, "templates/red_lined_ruled_dark.png", texts.redLinedRuledDark()},
      {PatternTemplate::quadSimple, "templates/red_lined_quad.png", texts.redLinedQuad()},
      {PatternTemplate::quadSimpleDark, "templates/red_lined_quad_dark.png", texts.redLinedQuadDark()},
  };
  for (const RedLined& variant : redLined) {
    // The variant is judged by its base pattern, not by the red line. A background that matches
    // ruledSimple therefore lets through both the plain ruledSimple template and its red-lined
    // form.
    if (!wanted(variant.base)) continue;
    // The base pattern must come first: createTemplate takes the ink from the first background,
    // and the red line's transparent box colour says nothing about the page.
    templates.push_back(createTemplate(variant.name, readAsset(QString::fromLatin1(variant.thumbnail)),
                                       {patternBackground(variant.base), redLine()}));
  }
  co_return templates;
}

// The keys are bare style names, "h1" to "h6", "p", "blockquote" and "math", without the '$' that
// translate strips before its lookup.
std::map<QString, QString> DocumentDefaults::getParagraphTranslations(const AppLocalizations& texts) {
  std::map<QString, QString> names;
  for (int level = 1; level <= 6; ++level) names.emplace(QStringLiteral("h%1").arg(level), texts.headline(level));
  names.emplace(QStringLiteral("p"), texts.paragraph());
  names.emplace(QStringLiteral("blockquote"), texts.quote());
  names.emplace(QStringLiteral("math"), texts.math());
  return names;
}

std::map<QString, QString> DocumentDefaults::getSpanTranslations(const AppLocalizations& texts) {
  return {{QStringLiteral("a"), texts.link()},        {QStringLiteral("checkbox"), texts.checkbox()},
          {QStringLiteral("del"), texts.deleted()},   {QStringLiteral("em"), texts.emphasis()},
          {QStringLiteral("img"), texts.image()},     {QStringLiteral("listBullet"), texts.listBullet()},
          {QStringLiteral("strong"), texts.strong()}, {QStringLiteral("code"), texts.code()}};
}

QString DocumentDefaults::translateParagraph(const QString& name, const AppLocalizations& texts) {
  return translate(name, getParagraphTranslations(texts));
}

// Looks the name up among the span styles, not the paragraph ones: "strong" is translated here,
// while "h1" comes back as it is.
QString DocumentDefaults::translateBlock(const QString& name, const AppLocalizations& texts) {
  return translate(name, getSpanTranslations(texts));
}

// Turns a style name into its display text. A leading '$' is dropped before the lookup, so "$h1"
// and "h1" both give the headline text. An unknown name falls back to the key, so "$foo" shows as
// "foo".
QString DocumentDefaults::translate(const QString& name, const std::map<QString, QString>& names) {
  // An escaped name is taken literally: backslash, slash, "p" becomes "/p" and is not looked up.
  // This test has to come first, as the lookup below would return such a name with its backslash.
  if (name.startsWith(QStringLiteral("\\/"))) return name.mid(1);
  const QString key = name.startsWith(u'$') ? name.mid(1) : name;
  const auto found = names.find(key);
  return found == names.end() ? key : found->second;
}

// The kept pack was read through the previous reader, so it is dropped and the next getCorePack
// reads afresh. An empty reader brings the built-in resources back.
void DocumentDefaults::setAssetReader(AssetReader reader) {
  assetReader() = std::move(reader);
  resetCorePack();
}

// A custom reader replaces the resources entirely: its result is returned as it is, with no
// fallback to the built-in file. It receives the bare path, such as "defaults/pack.tqlet", without
// the resource prefix.
QByteArray DocumentDefaults::readAsset(const QString& path) {
  if (assetReader()) return assetReader()(path);
  QFile file(QStringLiteral(":/quillet/") + path);
  if (!file.open(QIODevice::ReadOnly)) {
    // Throwing keeps a missing asset apart from an empty one, which would come back as empty
    // bytes.
    throw std::runtime_error(QStringLiteral("Missing application asset %1").arg(path).toStdString());
  }
  return file.readAll();
}

// Copies already handed out by getCorePack are separate values and stay usable.
void DocumentDefaults::resetCorePack() { keptCorePack().reset(); }

}  // namespace quillet
