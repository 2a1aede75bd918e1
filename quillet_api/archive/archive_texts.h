#pragma once

// How the archive readers name an entry and a size in their errors.

#include <QString>

#include <cstdint>
#include <string>

namespace quillet::archive_texts {

inline std::string quoted(const QString& name) { return "\"" + name.toStdString() + "\""; }

inline std::string sizeText(std::uint64_t bytes) {
  if (bytes % (std::uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace quillet::archive_texts
