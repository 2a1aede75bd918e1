#pragma once

// How a file name and an extension are combined, for the file dialogs,
// saving and sharing alike.

#include <QString>

#include <optional>

namespace quillet {

// The extension trimmed and without leading dots, its case kept; refuses
// (InvalidArgumentError "Invalid file extension", naming "extension") an
// empty one and one holding a path, wildcard, quote, redirection, pipe,
// semicolon or control character.
QString normalizeFileExtension(const QString& extension);
// The name ending in "." and the extension: unchanged when it already does
// (compared without regard to case), else with them appended.
QString withFileExtension(const QString& fileName, const QString& extension);
// The given extension normalised; without one, the file name's own (after
// its last dot, when that is neither its first nor its last character).
std::optional<QString> resolveFileExtension(const std::optional<QString>& extension, const QString& fileName);

}  // namespace quillet
