/*
 * Tests the settings record by itself, with no store or cubit: its defaults, copies, equality,
 * hash and JSON form, and the lookups built on its fields. Records are made with designated
 * initialisers or with the with...() copies, which leave their source as it was. The lookups for
 * connections, calibrations and stars answer an unknown key or an unusable value with std::nullopt
 * or false, not with an error.
 */
#include <application/cubits/settings/quillet_settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

// The base path goes in under the empty key, and getBasePath() gives it back. With an empty name
// the identifier is built from the path, such as local:/base; otherwise the name itself is the
// identifier.
LocalStorage local(QString name, QString base) {
  return LocalStorage({.name = std::move(name), .paths = {{QString(), std::move(base)}}});
}

TEST(QuilletSettingsTest, DefaultsAndCopies) {
  const QuilletSettings settings;
  EXPECT_EQ(settings.theme(), ThemeMode::system);
  EXPECT_EQ(settings.cameraControlsVisibility(), CameraControlsVisibility::mobile);
  EXPECT_EQ(settings.defaultFileName(), QStringLiteral("{date}"));
  EXPECT_EQ(settings.backupIntervalMinutes(), 1440);
  EXPECT_EQ(settings.inputConfiguration(), InputConfiguration());
  EXPECT_EQ(settings.modified([](auto&) {}), settings);
  // An unrelated change carries the backup time along, while std::nullopt is a real value that
  // clears it, not a sign to leave the field alone.
  const QuilletSettings backedUp = settings.withLastBackup(QDateTime::currentDateTimeUtc());
  EXPECT_TRUE(backedUp.withToolbarRows(2).lastBackup().has_value());
  EXPECT_FALSE(backedUp.withLastBackup(std::nullopt).lastBackup().has_value());
  EXPECT_EQ(settings.hash(), QuilletSettings().hash());
  EXPECT_TRUE(settings.toString().startsWith(QStringLiteral("QuilletSettings(theme: ThemeMode.system, ")));
  EXPECT_NE(settings.toString().indexOf(QStringLiteral(", fenrows: [], ")), -1);
}

TEST(QuilletSettingsTest, TheJsonFormHoldsEveryFieldButHistoryAndConnections) {
  const JsonValue json = JsonValue::parse(QuilletSettings().toJsonText());
  ASSERT_TRUE(json.isObject());
  // These 77 members plus the two left out make the 79 preference keys below, so a new stored
  // field changes both counts.
  EXPECT_EQ(json.toObject().size(), 77u);
  EXPECT_FALSE(json.toObject().contains(QStringLiteral("history")));
  EXPECT_FALSE(json.toObject().contains(QStringLiteral("connections")));
  EXPECT_EQ(json.toObject().entries().front().first, QStringLiteral("theme"));
  EXPECT_EQ(QuilletSettings::preferenceKeys().size(), 79u);
}

TEST(QuilletSettingsTest, EqualityIsDeep) {
  // Lists compare in order, so a, b differs from b, a. Maps compare by content: the two
  // calibration maps are filled in opposite order, yet they are equal and so must hash alike.
  const QuilletSettings ab({.flags = {QStringLiteral("a"), QStringLiteral("b")}});
  EXPECT_NE(ab, QuilletSettings({.flags = {QStringLiteral("b"), QStringLiteral("a")}}));
  EXPECT_EQ(ab, QuilletSettings({.flags = {QStringLiteral("a"), QStringLiteral("b")}}));
  const QuilletSettings xy({.displayCalibrations = {{QStringLiteral("x"), 1.0}, {QStringLiteral("y"), 2.0}}});
  const QuilletSettings yx({.displayCalibrations = {{QStringLiteral("y"), 2.0}, {QStringLiteral("x"), 1.0}}});
  EXPECT_EQ(xy, yx);
  EXPECT_EQ(xy.hash(), yx.hash());
  EXPECT_TRUE(ab.hasFlag(QStringLiteral("a")));
  EXPECT_FALSE(ab.hasFlag(QStringLiteral("A")));
}

TEST(QuilletSettingsTest, ConnectionsAreFoundByIdentifier) {
  const DavRemoteStorage dav({.username = QStringLiteral("me"), .url = QStringLiteral("https://dav.example")});
  // The two unnamed folders get the identifiers local:/base and local:, while the two named twin
  // share one. For a shared identifier the first in the list wins, which gives /first.
  const QuilletSettings settings(
      {.connections = {local("", "/base"), local("", ""), dav, local("twin", "/first"), local("twin", "/second")}});
  EXPECT_EQ(settings.getRemote(std::nullopt), std::nullopt);  // defaultRemote "" is the local storage
  EXPECT_EQ(settings.getRemote(QString()), std::nullopt);
  EXPECT_EQ(settings.getRemote(QStringLiteral("local:/base"))->getBasePath(), QStringLiteral("/base"));
  EXPECT_TRUE(settings.hasRemote(QStringLiteral("local:")));
  EXPECT_TRUE(settings.hasRemote(QStringLiteral("dav:me@https://dav.example")));
  EXPECT_EQ(settings.getRemote(QStringLiteral("twin"))->getBasePath(), QStringLiteral("/first"));
  // Here std::nullopt asks for the default connection, now twin; it does not mean that there is
  // none.
  EXPECT_EQ(settings.withDefaultRemote(QStringLiteral("twin")).getRemote(std::nullopt)->getBasePath(),
            QStringLiteral("/first"));
  EXPECT_FALSE(settings.hasRemote(QStringLiteral("nowhere")));
}

TEST(QuilletSettingsTest, DisplayCalibrationsReadBackWithinBounds) {
  // A stored value is the zoom times perZoom, about 3.78, so a zoom of 2 is stored as about 7.56
  // and reads back as 2.
  const double perZoom = 96 / 25.4;
  struct Case {
    double stored;
    std::optional<double> zoom;
  };
  // Both bounds, 0.1 and 10, are included. NaN needs its own case because it is neither below nor
  // above a bound, so a check for too small or too large alone would let it pass.
  const Case cases[] = {{0.1 * perZoom, 0.1},
                        {10 * perZoom, 10.0},
                        {2 * perZoom, 2.0},
                        {10.0001 * perZoom, std::nullopt},
                        {0.0999 * perZoom, std::nullopt},
                        {-1, std::nullopt},
                        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                        {std::numeric_limits<double>::infinity(), std::nullopt}};
  for (const Case& c : cases) {
    const QuilletSettings settings({.displayCalibrations = {{QStringLiteral("d"), c.stored}}});
    const auto zoom = settings.getDisplayCalibration(QStringLiteral("d"));
    // Stops the test on a mismatch, so *c.zoom below is read only when it holds a value.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.stored;
    if (zoom) {
      EXPECT_NEAR(*zoom, *c.zoom, 1e-12);
    }
  }
  EXPECT_EQ(QuilletSettings().getDisplayCalibration(QStringLiteral("d")), std::nullopt);
}

TEST(QuilletSettingsTest, LocaleTagsKeepScriptsApartFromCountries) {
  // The expected tags list language, script and country in that order, so Hant has to land in the
  // second place and BR in the third.
  const auto locale = [](const char* tag) { return QuilletSettings({.localeTag = QString::fromLatin1(tag)}).locale(); };
  EXPECT_EQ(locale(""), std::nullopt);
  EXPECT_EQ(locale("de"), (LocaleTag{QStringLiteral("de"), {}, {}}));
  EXPECT_EQ(locale("pt-BR"), (LocaleTag{QStringLiteral("pt"), {}, QStringLiteral("BR")}));
  // Traditional Chinese: "Hant" is a script, not a country.
  EXPECT_EQ(locale("zh-Hant"), (LocaleTag{QStringLiteral("zh"), QStringLiteral("Hant"), {}}));
  EXPECT_EQ(locale("zh-Hant-TW"), (LocaleTag{QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}));
  // A trailing hyphen adds nothing: the result equals that of plain de.
  EXPECT_EQ(locale("de-"), (LocaleTag{QStringLiteral("de"), {}, {}}));
  EXPECT_EQ(locale("zh-Hant")->toTag(), QStringLiteral("zh-Hant"));
}

TEST(QuilletSettingsTest, StarsAreLookedUpInTheirStorage) {
  // These stars belong to the connection, under the same empty key that local() uses for its path.
  // The record's own starred list below answers for the empty remote.
  const LocalStorage withStars =
      local("stars", "/s").withStarred({{QString(), List<QString>{QStringLiteral("/a.qlet")}}});
  const QuilletSettings settings(
      {.connections = {withStars, local("plain", "/p")}, .starred = {QStringLiteral("/local.qlet")}});
  const auto at = [](const char* remote, const char* path) {
    return AssetLocation({.remote = QString::fromLatin1(remote), .path = QString::fromLatin1(path)});
  };
  EXPECT_TRUE(settings.isStarred(at("stars", "/a.qlet")));
  EXPECT_FALSE(settings.isStarred(at("stars", "a.qlet")));  // compared as stored
  EXPECT_FALSE(settings.isStarred(at("plain", "/a.qlet")));
  EXPECT_FALSE(settings.isStarred(at("gone", "/a.qlet")));
  EXPECT_TRUE(settings.isStarred(at("", "/local.qlet")));
  EXPECT_FALSE(settings.isStarred(at("", "/a.qlet")));
}

}  // namespace
}  // namespace quillet
