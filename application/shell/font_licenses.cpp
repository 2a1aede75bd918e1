#include <application/shell/font_licenses.h>

#include <application/logging/logger.h>
#include <material_vireo/licenses/license_registry.h>

#include <QFile>

namespace quillet {

const std::vector<FontLicenseSource>& fontLicenseSources() {
  static const std::vector<FontLicenseSource> sources = {
      {QStringLiteral("Roboto"), QStringLiteral("fonts-roboto-unhinted")},
      {QStringLiteral("Noto Sans Arabic"), QStringLiteral("fonts-noto-core")},
  };
  return sources;
}

void registerFontLicenses(LicenseRegistry& registry, const QString& documentationDirectory) {
  // The directory is captured by value because the callback can run long after this function and
  // its argument are gone.
  registry.addLicense([documentationDirectory] {
    std::vector<LicenseEntry> entries;
    for (const FontLicenseSource& source : fontLicenseSources()) {
      const QString path =
          documentationDirectory + QLatin1Char('/') + source.debianPackage + QStringLiteral("/copyright");
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        Logger::instance().warning(QStringLiteral("Could not read the licence of %1 at %2: %3")
                                       .arg(source.packageName, path, file.errorString()));
        // One unreadable file costs its own entry; the remaining fonts are still listed.
        continue;
      }
      entries.push_back({{source.packageName}, QString::fromUtf8(file.readAll())});
    }
    return entries;
  });
}

void setupLicenses() { registerFontLicenses(LicenseRegistry::global(), QStringLiteral("/usr/share/doc")); }

}  // namespace quillet
