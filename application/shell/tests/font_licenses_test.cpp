// The fonts' licences: read from the package documentation only when asked,
// in order, with their line breaks.

#include <application/shell/font_licenses.h>
#include <material_vireo/licenses/license_registry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Makes the missing parent folders first, so a test can name a deep path in an empty temporary
// folder. A failed open ends only this helper: the failure is recorded and the calling test runs
// on.
void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TEST(FontLicensesTest, TextsAreReadWhenAskedInOrderAndAnUnreadableOneIsLeftOut) {
  QTemporaryDir docs;
  LicenseRegistry registry;
  registerFontLicenses(registry, docs.path());
  // Registered after the fonts' sources, so its entry has to come last: the registry keeps the
  // order of registration across sources.
  registry.addLicense([] { return std::vector<LicenseEntry>{{{QStringLiteral("later")}, QStringLiteral("x")}}; });

  // Written after registering: nothing was read at start-up.
  writeText(docs.filePath(QStringLiteral("fonts-noto-core/copyright")), "Noto\n\n  OFL-1.1\r\nend");
  // Written second but expected first, so the order cannot come from when the files were made.
  writeText(docs.filePath(QStringLiteral("fonts-roboto-unhinted/copyright")), "Roboto\nApache-2.0\n");
  std::vector<LicenseEntry> entries = registry.licenses();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].packages, QStringList{QStringLiteral("Roboto")});
  EXPECT_EQ(entries[0].text, QStringLiteral("Roboto\nApache-2.0\n"));
  EXPECT_EQ(entries[1].packages, QStringList{QStringLiteral("Noto Sans Arabic")});
  EXPECT_EQ(entries[1].text, QStringLiteral("Noto\n\n  OFL-1.1\r\nend"));
  EXPECT_EQ(entries[2].packages, QStringList{QStringLiteral("later")});

  // Taken away after a read that succeeded: the next call has to go to the disk again, and the
  // lost text drops its whole entry, 3 becoming 2, instead of leaving one with an empty text.
  ASSERT_TRUE(QFile::remove(docs.filePath(QStringLiteral("fonts-roboto-unhinted/copyright"))));
  entries = registry.licenses();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].packages, QStringList{QStringLiteral("Noto Sans Arabic")});
}

TEST(FontLicensesTest, TheInstalledFontPackagesHoldTheTexts) {
  // The packages the build installs (scripts/install-deps) for these fonts.
  LicenseRegistry registry;
  // Reads the documentation of the machine the test runs on, so it fails where the font packages
  // are not installed.
  registerFontLicenses(registry, QStringLiteral("/usr/share/doc"));
  const std::vector<LicenseEntry> entries = registry.licenses();
  // An unreadable text is left out, so equal counts mean that each source gave its text.
  ASSERT_EQ(entries.size(), fontLicenseSources().size());
  EXPECT_TRUE(entries[0].text.contains(QStringLiteral("Apache-2.0")));
  EXPECT_TRUE(entries[1].text.contains(QStringLiteral("OFL-1.1")));
}

}  // namespace
}  // namespace quillet
