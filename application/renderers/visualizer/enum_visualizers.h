#pragma once

// Model values as a user sees them: a localized label, an icon of the icon
// font, a colour of the scheme. Labels come from the catalogue installed
// around the given context (English where none is).

#include <application/cubits/settings/settings_enums.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/element/element_constraints.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/property/path_shape.h>
#include <quillet_api/models/property/property.h>
#include <quillet_api/models/text/text_style.h>
#include <quillet_api/models/texture/pattern_template.h>
#include <quillet_api/models/tool/hit_element_mode.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/protocol/element_events.h>
#include <tov_file_system/models/sync_records.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QColor>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QObject;

namespace quillet {

// The message of the catalogue around the context by its key; the key
// itself for a key the catalogue lacks, so a gap shows rather than nothing.
QString catalogueText(const QObject* context, std::string_view key);
// "circle", "rectangle", "line" or "triangle"; none for another kind.
const char* pathShapeKey(const PathShape& shape);

QString localizedName(Arrangement value, const QObject* context);
QString localizedName(AspectRatioPreset value, const QObject* context);
// The eraser's panel words the modes as erasing, the select tool's as selecting.
QString localizedName(HitElementMode value, const QObject* context, bool eraser);
QString localizedName(PatternTemplate value, const QObject* context);
QString localizedName(StrokeStyle value, const QObject* context);
QString localizedName(TextDecorationStyle value, const QObject* context);
QString localizedName(LabelMode value, const QObject* context);
QString localizedName(SyncMode value, const QObject* context);
// "" for a shape kind without a name.
QString pathShapeLocalizedName(const PathShape& shape, const QObject* context);
QString constraintsLocalizedName(const std::optional<ElementConstraints>& constraints, const QObject* context);
// Constraints after the element is scaled by (scaleX, scaleY); none becomes
// scaled constraints of that scale, so a mirrored element stays mirrored.
ElementConstraints scaleConstraints(const std::optional<ElementConstraints>& constraints, double scaleX,
                                    double scaleY);

QString elementLocalizedName(const PadElement& element, const QObject* context);
IconGlyph elementIcon(const PadElement& element);

QString localizedName(AssetFileType value, const QObject* context);
IconGlyph assetFileTypeIcon(AssetFileType value);

// A file's sync state; none is still loading.
QString fileSyncStatusLocalizedName(std::optional<FileSyncStatus> value, const QObject* context);
IconGlyph fileSyncStatusIcon(std::optional<FileSyncStatus> value);
// The colour roles of the scheme that sync states are shown in; a scheme
// without a tertiary colour shows the secondary one in its place.
struct SchemeColors {
  QColor primary;
  QColor secondary;
  std::optional<QColor> tertiary;
  QColor error;
  QColor onSurface;
};
QColor fileSyncStatusColor(std::optional<FileSyncStatus> value, const SchemeColors& scheme);

// The kinds a new connection can have, in the order they are offered, each
// with every field empty.
std::vector<ExternalStorage> getSupportedStorages();
// A connection's kind: "Local" or "DAV".
QString externalStorageLocalizedTypeName(const ExternalStorage& storage, const QObject* context);

}  // namespace quillet
