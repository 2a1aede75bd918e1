#pragma once

// Turning a title typed by the user into a file name that every back end
// accepts.

#include <QString>

#include <functional>
#include <optional>

namespace quillet {

// True when the name holds a character no back end accepts in a file name:
// \ / : * ? " < > | or a control character (U+0000 to U+001F, U+007F), or
// is "." or "..", which name folders and not a file.
bool hasInvalidFileName(const QString& name);

struct FileNameOptions {
  std::optional<QString> directory;
  // Appended to the name, in the application a file extension with its dot.
  std::optional<QString> suffix;
};

// The name (or, when it is empty, the unnamed name) with every forbidden
// character replaced by "_", the suffix appended, joined to the directory.
// Nothing else changes: no trimming, no case change.
QString convertNameToFile(const std::optional<QString>& name, const FileNameOptions& options,
                          const std::function<QString()>& unnamedName);

}  // namespace quillet
