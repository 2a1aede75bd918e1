/*
 * Looks up an export preset by exact name; among duplicates the first one wins.
 */
#include <quillet_api/models/document/document_info.h>

namespace quillet {

std::optional<ExportPreset> DocumentInfo::getExportPreset(const QString& name) const {
  for (const auto& preset : exportPresets())
    if (preset.name() == name) return preset;
  return std::nullopt;
}

}  // namespace quillet
