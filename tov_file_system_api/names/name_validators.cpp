/*
 * Builds validators in two steps: a factory fixes the messages and existing names, then the
 * initial name gives the validator itself. The lambdas capture by value, so they may outlive the
 * caller's arguments, but later changes to the list of names don't reach them.
 */
#include <tov_file_system_api/names/name_validators.h>

#include <tov_file_system_api/names/file_names.h>

namespace quillet {

NameValidatorFactory defaultNameValidator(NameValidatorMessages messages, QStringList existingNames) {
  return [messages, existingNames](const std::optional<QString>& initialName) -> NameValidator {
    return [messages, existingNames, initialName](const std::optional<QString>& value) -> std::optional<QString> {
      if (!value || value->isEmpty()) return messages.shouldNotEmpty;
      // Without an initial name the first test is true for whatever was typed, so each existing
      // name is refused.
      if (value != initialName && existingNames.contains(*value)) return messages.alreadyExists;
      return std::nullopt;
    };
  };
}

NameValidatorFactory defaultFileNameValidator(NameValidatorMessages messages, QStringList existingNames) {
  const NameValidatorFactory names = defaultNameValidator(messages, std::move(existingNames));
  return [messages, names](const std::optional<QString>& initialName) -> NameValidator {
    return [messages, general = names(initialName)](const std::optional<QString>& value) -> std::optional<QString> {
      // Must run first: it refuses a missing value, which makes the dereference below valid.
      if (auto error = general(value)) return error;
      if (hasInvalidFileName(*value)) return messages.invalidName;
      return std::nullopt;
    };
  };
}

}  // namespace quillet
