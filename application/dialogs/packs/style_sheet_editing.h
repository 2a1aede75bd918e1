#pragma once

// Where the pack editor's styles section hands one text style sheet over to
// the style sheet dialog.

#include <quillet_api/models/text/text_style_sheet.h>

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quillet {

class FontService;

// Edits the sheet stored under name; `saved` gets the name and sheet to
// store in its place, and is never called when the user cancels. The
// section removes the old entry and writes the new one. `otherNames` are
// the names of the pack's other sheets, which a new name must not take.
void editPackStyleSheet(QWidget* parent, const QString& name, const TextStyleSheet& sheet,
                        const QStringList& otherNames,
                        std::function<void(const QString& name, const TextStyleSheet& sheet)> saved,
                        FontService* fonts = nullptr);

}  // namespace quillet
