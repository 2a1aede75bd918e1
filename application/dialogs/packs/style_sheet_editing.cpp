/*
 * Passes the edit on to the style sheet dialog unchanged and adds no checks or state of its own;
 * the saved callback is moved along, not copied.
 */
#include <application/dialogs/packs/style_sheet_editing.h>

#include <application/dialogs/packs/styles/style_dialog.h>

namespace quillet {

void editPackStyleSheet(QWidget* parent, const QString& name, const TextStyleSheet& sheet,
                        const QStringList& otherNames,
                        std::function<void(const QString& name, const TextStyleSheet& sheet)> saved,
                        FontService* fonts) {
  openStyleDialog(parent, name, sheet, otherNames, std::move(saved), fonts);
}

}  // namespace quillet
