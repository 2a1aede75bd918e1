#pragma once

// Asking for a name that a validator of the names in use checks, with the
// widget kit's messages in the language of the asking widget.

#include <material_vireo/dialogs/name_dialog.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace quillet {

// The validator's three messages in the widget kit's language of the widget.
NameValidatorMessages nameValidatorMessages(const QWidget* context);

// The name dialog's check made from a validator of the naming rules.
std::function<TextCheck(const QString& initial)> nameDialogCheck(NameValidatorFactory validator);

// Asks for a name window-modally; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askName(QWidget* parent, NameDialogOptions options);

// The kit's name dialog starting at value; the typed name once it passes
// the check, none when cancelled. An empty button keeps the kit's "Create".
QCoro::Task<std::optional<QString>> askCheckedName(QWidget* parent, NameValidatorFactory validator, QString value,
                                                   QString button, QString objectName);

}  // namespace quillet
