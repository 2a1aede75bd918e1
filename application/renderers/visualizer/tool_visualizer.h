#pragma once

// The face of every tool in the user interface: its localized name, the
// caption of its present option, the name shown (the user's own first), its
// help page and its icon. Names come from the catalogue installed around the
// given context (English where none is).

#include <application/renderers/visualizer/icon_glyph.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/placing_tools.h>
#include <quillet_api/models/tool/selection_tools.h>
#include <quillet_api/models/tool/tool.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QObject;

namespace quillet {

QString toolLocalizedName(const Tool& tool, const QObject* context);
// "" for tools without options worth naming.
QString toolLocalizedCaption(const Tool& tool, const QObject* context);
// The tool's own name unless it is blank (then the kind's name); a name
// with blanks around it is shown with them.
QString toolDisplayName(const Tool& tool, const QObject* context);
// The help page path: "tools" and the kind's page, "exporting" or "importing".
QStringList toolHelp(const Tool& tool);
IconGlyph toolIcon(const Tool& tool);
// The first letter to draw when the icon font is missing.
QString toolFallbackLetter(const Tool& tool);

// The icons a user may choose for a pen, stored by name in `displayIcon`.
enum class DisplayIcons { pen, pencil, pencilSimple, penNib, highlighterCircle };
std::optional<DisplayIcons> displayIconNamed(const QString& name);
QString displayIconName(DisplayIcons icon);
IconGlyph displayIconGlyph(DisplayIcons icon);
// The pen's five in order; none for other kinds.
std::vector<DisplayIcons> recommendedDisplayIcons(const Tool& tool);
// The chosen icon, else the first recommended one, else the placeholder.
IconGlyph displayIconOf(const Tool& tool);

QString localizedName(ToolCategory value, const QObject* context);
QString localizedName(ImportType value, const QObject* context);
QString localizedName(BarcodeType value, const QObject* context);
QString localizedName(EraserMode value, const QObject* context);
QString localizedName(SelectMode value, const QObject* context);
QString localizedName(Axis2D value, const QObject* context);
IconGlyph importTypeIcon(ImportType value);
// Every import type can be chosen on this system.
bool isImportTypeAvailable(ImportType value);

}  // namespace quillet
