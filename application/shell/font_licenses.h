#pragma once

#include <QString>

#include <vector>

namespace quillet {

class LicenseRegistry;

// A font the interface draws with and the Debian package that installs it.
struct FontLicenseSource {
  QString packageName;
  QString debianPackage;
};

// The interface's fonts ("Roboto", "Noto Sans Arabic"), in the order shown.
const std::vector<FontLicenseSource>& fontLicenseSources();

// Registers one licence per font, each the package's copyright file under
// `documentationDirectory` ("<dir>/<package>/copyright"), read only when the
// licences are asked for; a file that cannot be read is logged and left out.
void registerFontLicenses(LicenseRegistry& registry, const QString& documentationDirectory);

// The fonts' licences from the system's package documentation, in the
// process-wide registry. Returns at once.
void setupLicenses();

}  // namespace quillet
