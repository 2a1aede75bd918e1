#pragma once

// Validators of the naming dialogs: given the name an item has now, they
// check what the user types and answer with an error message or none.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillet {

// The three messages the validators show, from the widget kit's message
// table of the user's locale; English by default.
struct NameValidatorMessages {
  QString shouldNotEmpty = QStringLiteral("This value should not be empty");
  QString alreadyExists = QStringLiteral("This element already exists");
  QString invalidName = QStringLiteral("Invalid name");
};

using NameValidator = std::function<std::optional<QString>(const std::optional<QString>& value)>;
// Takes the initial name and gives the validator for it.
using NameValidatorFactory = std::function<NameValidator(const std::optional<QString>& initialName)>;

// Refuses an empty value and, unless it is the initial name, one of the existing names.
NameValidatorFactory defaultNameValidator(NameValidatorMessages messages, QStringList existingNames = {});
// The same, and also names that cannot be file names.
NameValidatorFactory defaultFileNameValidator(NameValidatorMessages messages, QStringList existingNames = {});

}  // namespace quillet
