#pragma once

// Asking for a name that a validator of the names in use checks, with the
// widget kit's messages in the language of the asking widget.

#include <tov_file_system_api/names/name_validators.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace quillet {

NameValidatorMessages nameValidatorMessages(const QWidget* context);

// The kit's name dialog starting at value; the typed name once it passes
// the check, none when cancelled. An empty button keeps the kit's "Create".
QCoro::Task<std::optional<QString>> askCheckedName(QWidget* parent, NameValidatorFactory validator, QString value,
                                                   QString button, QString objectName);

}  // namespace quillet
