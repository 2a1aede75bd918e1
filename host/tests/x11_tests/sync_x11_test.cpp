// The real program with a WebDAV connection to a real server (rclone on
// loopback, user "u", password "p"), on the private X server of the
// real-window tests, where no keyring runs: the password is asked for at
// each start and kept for the run. And two programs on one data folder.

#include <host/tests/x11_tests/x11_test_support.h>
#include <tov_file_system/tests/dav_server.h>

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace quillet::x11_test;
using quillet::shownWindows;
using quillet::test_support::DavServer;
using quillet::test_support::DavServerKind;

constexpr char kConnection[] = "Loopback";

// The connection as the add dialog makes it, its documents kept offline.
QString connectionRecord(const QString& url) {
  const QJsonObject record{
      {"name", kConnection},
      {"paths", QJsonObject{{"documents", "Documents"}, {"templates", "Templates"}, {"packs", "Packs"}}},
      {"username", "u"},
      {"url", url},
      {"pinnedPaths", QJsonObject{{"documents", QJsonArray{"/"}}}},
      {"type", "dav"}};
  return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// Changes some preferences and keeps the rest, as the program left them.
void changePreferences(const QString& home, const QJsonObject& changes) {
  QFile file(home + "/.local/share/Tovari/Quillet/preferences.json");
  QJsonObject values;
  if (file.open(QIODevice::ReadOnly)) values = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  for (auto it = changes.begin(); it != changes.end(); ++it) values.insert(it.key(), it.value());
  writePreferences(home, values);
}

QString cachedDocument(const QString& data, const QString& path) {
  const QString folder = QString::fromLatin1(QByteArray(kConnection).toBase64(QByteArray::Base64UrlEncoding));
  return data + "/Remotes/" + folder + "/Documents" + path;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another device's save: written into the served folder, an hour or more
// ahead so that no server takes it for an older version.
bool saveOnServer(const DavServer& server, const QString& path, const QByteArray& bytes, int hoursAhead) {
  QFile file(server.root() + "/Documents" + path);
  QDir().mkpath(QFileInfo(file).absolutePath());
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
  file.close();
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.setFileTime(QDateTime::currentDateTime().addSecs(3600 * hoursAhead), QFileDevice::FileModificationTime);
}

// The start's question for the password of this run, answered.
bool givePassword(const char* password = "p") {
  const QByteArray prompt = waitForWindow(QStringLiteral("Password of .*"));
  if (prompt.isEmpty()) return false;
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(prompt), "type", "--delay", "20",
                  QString::fromLatin1(password)});
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(prompt), "key", "Return"});
  return windowGone(QStringLiteral("Password of .*"));
}

// A click where a dialog of the window may be in front: the main window is
// not made active first, which a modal dialog would never let happen.
void clickOver(const QuilletRun& quillet, QPoint inWindow) {
  const QPoint at = quillet.toScreen(inWindow);
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Waits until the region looks the same twice in a row and shows something:
// a dialog that slides or fades in is clicked only where it came to rest.
bool steady(const QRect& region) {
  QImage before;
  return waitFor([&] {
    const ScreenPart now(region);
    QImage look = now.isNull() ? QImage() : now.copy(region);
    const bool same = !look.isNull() && look == before && darkPixels(look, look.rect(), 120) > 20;
    before = std::move(look);
    return same;
  });
}

// The program's primary colour, as its filled and text buttons draw it.
bool isPrimary(QRgb pixel) {
  const QColor c(pixel);
  return c.red() > 170 && c.green() > 90 && c.green() < 170 && c.blue() < 90;
}

// The rightmost run of primary pixels in a row band of the region: the
// last text button of a row of them.
std::optional<QPoint> rightmostPrimary(const QRect& region) {
  const ScreenPart shot(region);
  std::optional<QPoint> found;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (isPrimary(shot.pixel(x, y)) && (!found || x > found->x())) found = QPoint(x, y);
  return found;
}

// The middle of the error-red pixels of a region: a conflict's sync icon.
std::optional<QPoint> redIcon(const QRect& region) {
  const ScreenPart shot(region);
  QRect found;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) found |= QRect(x, y, 1, 1);
    }
  if (found.isEmpty()) return std::nullopt;
  return found.center();
}

// Two versions of one note, both saved by the program itself: without a
// stroke and with one.
struct TwoVersions {
  QByteArray blank;
  QByteArray inked;
};

TwoVersions makeTwoVersions(const std::vector<QPoint>& stroke) {
  QTemporaryDir home, blankData, inkedData;
  TwoVersions made;
  made.blank = bytesOf(saveAnEmptyNote(home.path(), blankData.path()));
  made.inked = bytesOf(saveANote(home.path(), inkedData.path(), stroke));
  return made;
}

// A note changed on the server since this device last synced it opens with
// the change; saved here after another change there, it is a conflict that
// one click on its sync button never costs, and "Keep both" in the sync
// dialog ends with both versions on the server, the server's under the name.
TEST(SyncX11Test, ANoteChangedOnTheServerOpensChangedAndAConflictEndsWithBothVersionsKept) {
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  const TwoVersions versions = makeTwoVersions(stroke);
  ASSERT_FALSE(versions.blank.isEmpty());
  ASSERT_FALSE(versions.inked.isEmpty());
  DavServer server(DavServerKind::rclone);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  ASSERT_TRUE(saveOnServer(server, "/Week.qlet", versions.blank, -1));
  QTemporaryDir home, data;
  const QString cached = cachedDocument(data.path(), "/Week.qlet");
  writePreferences(home.path(), {{"on_startup", "openHomeScreen"},
                                 {"connections", QJsonArray{connectionRecord(server.url())}},
                                 {"default_remote", kConnection}});
  {
    // The first run keeps the note offline as it is.
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(givePassword());
    ASSERT_TRUE(quillet.waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return bytesOf(cached) == versions.blank; })) << logOf(home.path()).toStdString();
    ASSERT_TRUE(quillet.close());
  }
  // Another device draws the stroke; the next run opens the note at once.
  ASSERT_TRUE(saveOnServer(server, "/Week.qlet", versions.inked, 1));
  changePreferences(home.path(), {{"on_startup", "openLastNote"},
                                  {"history", QJsonArray{QString::fromUtf8(QJsonDocument(QJsonObject{
                                                  {"remote", kConnection}, {"path", "/Week.qlet"}})
                                                                               .toJson(QJsonDocument::Compact))}}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(givePassword());
  ASSERT_TRUE(quillet.waitUntilShown());
  const QPoint middle = stroke[stroke.size() / 2];
  EXPECT_TRUE(waitFor([&] { return inkAround(quillet, middle, {24, 24}) > 0; }))
      << "the note opens with the server's stroke";
  EXPECT_EQ(bytesOf(cached), versions.inked);

  // The other device changes it again while it is open here; a stroke and Ctrl+S.
  ASSERT_TRUE(saveOnServer(server, "/Week.qlet", versions.blank, 2));
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(line({300, 500}, {800, 560}, 25));
  quillet.keys("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return elementTypes(cached) == QStringList({"pen", "pen"}); }))
      << "saved here, into the cache";

  // Home, from the main menu under the app icon.
  quillet.click({31, 38});
  const QImage withMenu = screenshot();
  quillet.click({70, 100});
  const QRect tools(quillet.toScreen({400, 20}), QSize(600, 50));
  ASSERT_TRUE(waitFor([&] { return !sameIn(withMenu, tools); })) << "home shows";
  // The row's red sync button, twice, as a user does who sees nothing happen.
  const QRect rows(quillet.toScreen({660, 280}), QSize(100, 300));
  std::optional<QPoint> button;
  ASSERT_TRUE(waitFor([&] { return (button = redIcon(rows)).has_value(); })) << "the row shows the conflict";
  for (int press = 0; press < 2; ++press) {
    run("xdotool", quillet.activate() + QStringList{"mousemove", QString::number(button->x()),
                                                    QString::number(button->y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(cached); }));
  }
  // Whatever the button did, it never dropped the only copy of the stroke.
  EXPECT_EQ(elementTypes(cached), QStringList({"pen", "pen"}));

  // The sync dialog shows the conflict and keeps both.
  quillet.click({740, 188});
  const QRect dialog(quillet.toScreen({380, 240}), QSize(520, 330));
  std::optional<QPoint> keepBoth;
  ASSERT_TRUE(waitFor([&] { return (keepBoth = rightmostPrimary(dialog)).has_value(); }))
      << "the conflict's choices show";
  run("xdotool", {"mousemove", QString::number(keepBoth->x() - 6), QString::number(keepBoth->y()), "click", "1"});
  QStringList copies;
  EXPECT_TRUE(waitFor([&] {
    copies = QDir(server.root() + "/Documents").entryList({"Week (conflict *"}, QDir::Files);
    return copies.size() == 1 && elementTypes(server.root() + "/Documents/" + copies[0]) == QStringList({"pen", "pen"});
  })) << "this device's version is on the server beside the other: "
       << QDir(server.root() + "/Documents").entryList(QDir::Files).join(", ").toStdString() << " "
       << (copies.isEmpty() ? QString() : elementTypes(server.root() + "/Documents/" + copies[0]).join(",")).toStdString()
       << " cache: " << QDir(QFileInfo(cached).absolutePath()).entryList(QDir::Files).join(", ").toStdString() << "\n"
       << logOf(home.path()).right(3000).toStdString();
  EXPECT_EQ(bytesOf(server.root() + "/Documents/Week.qlet"), versions.blank) << "the server's keeps the name";
  EXPECT_TRUE(waitFor([&] { return bytesOf(cached) == versions.blank; }));
}

// Two starts on one data folder: the second brings the first forward, and
// the stroke drawn in the first is saved whole; a lock left by a program
// that no longer runs is taken over.
TEST(SyncX11Test, ASecondProgramOnTheSameDataFolderBringsTheFirstForwardAndLosesNothing) {
  QTemporaryDir home, data;
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  {
    QuilletRun first(home.path(), {"-p", data.path()});
    ASSERT_TRUE(first.waitUntilShown());
    ASSERT_TRUE(first.chooseTool("ctrl+2"));
    first.drag(stroke);
    QuilletRun second(home.path(), {"-p", data.path()});
    EXPECT_TRUE(second.exitsWithZero()) << "the second start ends, handing over to the first";
    EXPECT_EQ(shownWindows("^Tovari Quillet$").size(), 1);
    EXPECT_TRUE(waitFor([&] { return run("xdotool", {"getactivewindow"}) == first.window(); }))
        << "the first window is in front";
    first.keys("ctrl+s");
    QString note;
    EXPECT_TRUE(waitFor([&] {
      const QStringList files = qletFiles(data.filePath("Documents"));
      if (files.size() != 1) return false;
      note = files.front();
      return elementTypes(note) == QStringList{"pen"};
    })) << qletFiles(data.filePath("Documents")).join(", ").toStdString();
    // Left running: the run ends as if the program had crashed.
  }
  EXPECT_TRUE(QFileInfo::exists(data.filePath(".quillet.lock")));
  QuilletRun after(home.path(), {"-p", data.path()});
  EXPECT_TRUE(after.waitUntilShown()) << "the lock of a program that is gone is taken over";
  EXPECT_TRUE(after.close());
}

// A desktop without a keyring: the new connection's password is kept for
// the run, the connections page says so, the home chip shows the name
// whole, and the next start asks for the password again.
TEST(SyncX11Test, WithoutAKeyringAConnectionIsAddedForThisRunAndItsNameShowsWhole) {
  DavServer server(DavServerKind::rclone);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"on_startup", "openHomeScreen"}});
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    // The width of the connection chip, the first light grey run of the
    // files' bar, measured along a line above its text.
    const QRect chipRow(quillet.toScreen({400, 179}), QSize(500, 1));
    const auto chipWidth = [&] {
      const ScreenPart shot(chipRow);
      int left = -1;
      for (int x = chipRow.left(); x <= chipRow.right(); ++x) {
        const QColor c(shot.pixel(x, chipRow.top()));
        const bool chip = c.lightness() > 200 && c.lightness() < 238 && std::abs(c.red() - c.blue()) < 20;
        if (chip && left < 0) left = x;
        if (!chip && left >= 0) return x - left;
      }
      return 0;
    };
    const int localWidth = chipWidth();
    ASSERT_GT(localWidth, 0);

    // Settings, Connections, Add connection, WebDAV: each once the one
    // before has opened what it opens.
    quillet.click({1154, 118});
    ASSERT_TRUE(steady(QRect(quillet.toScreen({150, 140}), QSize(280, 460)))) << "the settings show their pages";
    clickOver(quillet, {254, 471});
    ASSERT_TRUE(waitFor([&] {
      return rightmostPrimary(QRect(quillet.toScreen({960, 640}), QSize(160, 32))).has_value();
    })) << "the connections page shows its add button";
    clickOver(quillet, {1037, 656});
    ASSERT_TRUE(steady(QRect(quillet.toScreen({20, 640}), QSize(200, 50)))) << "the kinds show";
    clickOver(quillet, {70, 672});
    const QByteArray window = quillet.window();
    const auto typeAt = [&](QPoint at, const QString& text) {
      clickOver(quillet, at);
      run("xdotool", {"type", "--delay", "20", text});
    };
    ASSERT_TRUE(steady(QRect(quillet.toScreen({400, 80}), QSize(480, 160)))) << "the add dialog shows";
    typeAt({635, 195}, server.url());
    typeAt({635, 284}, "u");
    typeAt({612, 364}, "p");
    clickOver(quillet, {818, 600});  // Connect
    // The details: the icon row stands where the connect stage has nothing.
    ASSERT_TRUE(waitFor([&] { return darkPixels(QRect(quillet.toScreen({420, 405}), QSize(90, 26)), 120) > 20; }))
        << "the details show";
    typeAt({635, 364}, kConnection);
    clickOver(quillet, {824, 600});  // Create
    // "No keyring is running": keep the password for this run.
    const QRect question(quillet.toScreen({490, 220}), QSize(320, 300));
    std::optional<QPoint> keep;
    ASSERT_TRUE(waitFor([&] { return (keep = rightmostPrimary(question)).has_value(); })) << "the question shows";
    run("xdotool", {"mousemove", QString::number(keep->x() - 20), QString::number(keep->y()), "click", "1"});
    QJsonArray stored;
    ASSERT_TRUE(waitFor([&] {
      QFile prefs(home.path() + "/.local/share/Tovari/Quillet/preferences.json");
      if (!prefs.open(QIODevice::ReadOnly)) return false;
      stored = QJsonDocument::fromJson(prefs.readAll()).object().value("connections").toArray();
      return stored.size() == 1;
    })) << "the connection is added";
    EXPECT_FALSE(stored[0].toString().contains("\"p\"")) << "no password in the preferences";
    clickOver(quillet, {175, 56});  // close the settings
    // The chip, now on the new connection, names it whole.
    quillet.click({705, 188});
    quillet.press("Down Return");
    EXPECT_TRUE(waitFor([&] { return chipWidth() > localWidth + 20; })) << localWidth << " " << chipWidth();
    EXPECT_TRUE(quillet.close());
  }
  QuilletRun again(home.path(), {"-p", data.path()});
  EXPECT_FALSE(waitForWindow(QStringLiteral("Password of .*")).isEmpty()) << "asked again at the next start";
}

}  // namespace
