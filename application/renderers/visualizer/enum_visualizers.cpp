/*
 * Turns model enums and variants into catalogue labels, icon glyphs and scheme colours, and
 * rescales element constraints. Labels pass through catalogueText, which resolves a message key in
 * the localizations around the context, while icons pass through iconGlyph under a dotted name.
 * Some keys serve both lookups, so changing such a string affects label and icon alike. The
 * functions here keep no state and can be called in any order.
 */
#include <application/renderers/visualizer/enum_visualizers.h>

#include <application/i18n/app_localizations.h>
#include <quillet_api/models/element/shape_element.h>

namespace quillet {

QString catalogueText(const QObject* context, std::string_view key) {
  // The length is passed explicitly because a string_view need not end in a null character.
  const QString k = QString::fromLatin1(key.data(), qsizetype(key.size()));
  const auto m = AppLocalizations::messageForKey(k);
  return m ? AppLocalizations::of(context).messageText(*m) : k;
}

// Feeds both pathShapeLocalizedName, as a message key, and elementIcon, as the end of an icon
// name. The result is a string literal that nobody frees, or nullptr, which callers must test
// before making a string of it.
const char* pathShapeKey(const PathShape& shape) {
  if (shape.is<CircleShape>()) return "circle";
  if (shape.is<RectangleShape>()) return "rectangle";
  if (shape.is<LineShape>()) return "line";
  if (shape.is<TriangleShape>()) return "triangle";
  return nullptr;
}

QString localizedName(Arrangement value, const QObject* context) {
  switch (value) {
    case Arrangement::forward: return catalogueText(context, "bringForward");
    case Arrangement::backward: return catalogueText(context, "sendBackward");
    case Arrangement::front: return catalogueText(context, "bringToFront");
    case Arrangement::back: return catalogueText(context, "sendToBack");
  }
  // Reached only by a value outside the enumerators listed above. With no default case, a compiler
  // can warn when a new enumerator is left out.
  return {};
}

QString localizedName(AspectRatioPreset value, const QObject* context) {
  switch (value) {
    case AspectRatioPreset::square: return catalogueText(context, "square");
    case AspectRatioPreset::portrait: return catalogueText(context, "pagePortrait");
    case AspectRatioPreset::landscape: return catalogueText(context, "pageLandscape");
  }
  return {};
}

// The same mode gets a different key per panel: touchEdges reads "eraseShapeModeTouchEdges" with
// eraser set and "selectElementModeTouchEdges" without it.
QString localizedName(HitElementMode value, const QObject* context, bool eraser) {
  switch (value) {
    case HitElementMode::none_: return catalogueText(context, eraser ? "eraseShapeModeNone" : "notSet");
    case HitElementMode::full: return catalogueText(context, eraser ? "notSet" : "fullSelection");
    case HitElementMode::touchEdges:
      return catalogueText(context, eraser ? "eraseShapeModeTouchEdges" : "selectElementModeTouchEdges");
    case HitElementMode::touchAnywhere:
      return catalogueText(context, eraser ? "eraseShapeModeTouchAnywhere" : "selectElementModeTouchAnywhere");
  }
  return {};
}

// These values are named by message keys equal to their own names.
QString localizedName(PatternTemplate value, const QObject* context) { return catalogueText(context, jsonName(value)); }
// A changed jsonName also changes the key looked up here; without a matching message the label
// becomes the raw name.
QString localizedName(StrokeStyle value, const QObject* context) { return catalogueText(context, jsonName(value)); }
QString localizedName(TextDecorationStyle value, const QObject* context) {
  return catalogueText(context, jsonName(value));
}
QString localizedName(LabelMode value, const QObject* context) { return catalogueText(context, jsonName(value)); }
QString localizedName(SyncMode value, const QObject* context) { return catalogueText(context, jsonName(value)); }

QString pathShapeLocalizedName(const PathShape& shape, const QObject* context) {
  const char* key = pathShapeKey(shape);
  // The null test has to come first, since building a string_view from a null pointer is
  // undefined.
  return key ? catalogueText(context, key) : QString();
}

QString constraintsLocalizedName(const std::optional<ElementConstraints>& constraints, const QObject* context) {
  if (!constraints) return catalogueText(context, "none");
  if (constraints->is<FixedElementConstraints>()) return catalogueText(context, "fixed");
  if (constraints->is<ScaledElementConstraints>()) return catalogueText(context, "scaled");
  return catalogueText(context, "dynamicContent");
}

ElementConstraints scaleConstraints(const std::optional<ElementConstraints>& constraints, double scaleX,
                                    double scaleY) {
  if (!constraints) return ScaledElementConstraints({.scaleX = scaleX, .scaleY = scaleY});
  // Scales accumulate: a stored scaleX of 2 scaled by 1.5 becomes 3.
  if (const auto* c = constraints->as<ScaledElementConstraints>())
    return c->withScaleX(c->scaleX() * scaleX).withScaleY(c->scaleY() * scaleY);
  // Fixed sizes are multiplied per axis: 100 wide and 50 high under (2, 0.5) becomes 200 wide and
  // 25 high.
  if (const auto* c = constraints->as<FixedElementConstraints>())
    return c->withHeight(c->height() * scaleY).withWidth(c->width() * scaleX);
  // Dereferenced without a test, so this relies on dynamic being the only kind left after the two
  // branches above. A further kind needs its own branch before this line.
  const auto& c = *constraints->as<DynamicElementConstraints>();
  // A ratio of 2 scaled by (3, 1.5) becomes 4. A ratio of 0 stays 0 even when scaleY is 0, where
  // the product would be NaN.
  const double ratio = c.aspectRatio() == 0 ? 0 : c.aspectRatio() * (scaleX / scaleY);
  return c.withHeight(c.height() * scaleY).withWidth(c.width() * scaleX).withAspectRatio(ratio);
}

QString elementLocalizedName(const PadElement& element, const QObject* context) {
  return catalogueText(context, element.typeValue());
}

// Shapes get a name per kind, such as "element.shape.circle", because the icon table has no plain
// entry for shapes. Other elements use their type value directly, as in "element.pen".
IconGlyph elementIcon(const PadElement& element) {
  if (const auto* shape = element.as<ShapeElement>()) {
    const char* key = pathShapeKey(shape->property().shape());
    return iconGlyph(key ? std::string("element.shape.") + key : std::string("unknown"));
  }
  return iconGlyph(std::string("element.") + std::string(element.typeValue()));
}

QString localizedName(AssetFileType value, const QObject* context) {
  switch (value) {
    case AssetFileType::note:
    case AssetFileType::textNote: return catalogueText(context, "note");
    case AssetFileType::image: return catalogueText(context, "image");
    case AssetFileType::markdown: return catalogueText(context, "markdown");
    case AssetFileType::pdf: return catalogueText(context, "pdf");
    case AssetFileType::svg: return catalogueText(context, "svg");
    // Product names skip the catalogue, so they read the same in every language.
    case AssetFileType::xopp: return QStringLiteral("Xournal++");
    case AssetFileType::oneNote:
    case AssetFileType::oneNotePackage: return QStringLiteral("OneNote");
    case AssetFileType::page: return catalogueText(context, "page");
    case AssetFileType::archive: return catalogueText(context, "data");
    case AssetFileType::rawText: return catalogueText(context, "text");
  }
  return {};
}

IconGlyph assetFileTypeIcon(AssetFileType value) {
  switch (value) {
    case AssetFileType::note:
    case AssetFileType::textNote: return iconGlyph("fileType.note");
    case AssetFileType::image: return iconGlyph("fileType.image");
    case AssetFileType::markdown: return iconGlyph("fileType.markdown");
    case AssetFileType::pdf: return iconGlyph("fileType.pdf");
    case AssetFileType::svg: return iconGlyph("fileType.svg");
    // These three share one notebook glyph, so the label is what separates the formats.
    case AssetFileType::xopp:
    case AssetFileType::oneNote:
    case AssetFileType::oneNotePackage: return iconGlyph("fileType.notebook");
    case AssetFileType::page: return iconGlyph("fileType.page");
    case AssetFileType::archive: return iconGlyph("fileType.archive");
    case AssetFileType::rawText: return iconGlyph("fileType.rawText");
  }
  return iconGlyph("unknown");
}

QString fileSyncStatusLocalizedName(std::optional<FileSyncStatus> value, const QObject* context) {
  if (!value) return catalogueText(context, "loading");
  switch (*value) {
    case FileSyncStatus::localLatest: return catalogueText(context, "localLatest");
    // This key differs from the enumerator's name, so the label cannot simply be looked up by that
    // name.
    case FileSyncStatus::remoteLatest: return catalogueText(context, "connectionLatest");
    case FileSyncStatus::synced: return catalogueText(context, "synced");
    case FileSyncStatus::conflict: return catalogueText(context, "conflict");
    case FileSyncStatus::offline: return catalogueText(context, "offline");
  }
  return {};
}

IconGlyph fileSyncStatusIcon(std::optional<FileSyncStatus> value) {
  if (!value) return iconGlyph("sync.loading");
  // The icon table must hold a "sync." entry for each status name; one without it shows the
  // placeholder glyph.
  return iconGlyph(std::string("sync.") + std::string(jsonName(*value)));
}

// Loading and offline share onSurface, so colour alone does not tell them apart; the icon and
// label do.
QColor fileSyncStatusColor(std::optional<FileSyncStatus> value, const SchemeColors& scheme) {
  if (!value) return scheme.onSurface;
  switch (*value) {
    case FileSyncStatus::localLatest: return scheme.secondary;
    case FileSyncStatus::remoteLatest: return scheme.tertiary.value_or(scheme.secondary);
    case FileSyncStatus::synced: return scheme.primary;
    case FileSyncStatus::conflict: return scheme.error;
    case FileSyncStatus::offline: return scheme.onSurface;
  }
  return scheme.onSurface;
}

std::vector<ExternalStorage> getSupportedStorages() {
  // The list is built anew on each call, so a caller may fill in its entries without affecting
  // later calls.
  return {ExternalStorage(LocalStorage(LocalStorage::Fields{})),
          ExternalStorage(DavRemoteStorage({.username = QString(), .url = QString()}))};
}

QString externalStorageLocalizedTypeName(const ExternalStorage& storage, const QObject* context) {
  // Whatever is not local is labelled as DAV, so a third storage kind would need its own branch
  // here.
  return storage.is<LocalStorage>() ? catalogueText(context, "local") : catalogueText(context, "dav");
}

}  // namespace quillet
