#pragma once

#include <QString>

#include <optional>

namespace quillet {

// The data directory chosen on the command line for this run; none until
// start-up sets it. It wins over the stored `documentPath` and the default.
std::optional<QString> dataDirectoryOverride();
void setDataDirectoryOverride(std::optional<QString> directory);

// The override, else `documentPath` when not empty, else the user's documents
// folder followed by "/Tovari/Quillet"; "/" separated.
QString getQuilletDirectory(const QString& documentPath);
// The local connection's documents: the data directory + "/Documents".
QString getQuilletDocumentsDirectory(const QString& documentPath);

}  // namespace quillet
