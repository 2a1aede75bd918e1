// Files made to end or freeze the program, given to it as a user would:
// the three PDF files that once did (a content stream that inflates to a
// gigabyte, a looping page tree, a page tree 5,000 levels deep) opened from
// the command line, imported into a note and carried inside a note. The
// program answers with its window within the usual wait, says the file
// cannot be read, stays within a stated memory bound, closes on request and
// leaves the files as they were.

#include <host/tests/x11_tests/x11_test_support.h>
#include <pdf_inspector/tests/hostile_pdf.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillet::x11_test;

namespace {

constexpr const char* kUnreadable = "The PDF document is damaged or cannot be read";

// The program's own peak, with the page a gigabyte would need far above it;
// the sanitizers' bookkeeping roughly doubles what the program holds.
constexpr qint64 kPeakKiB = (quillet::test_support::kSanitized ? 2048 : 1024) * 1024;

struct HostilePdf {
  QString name;
  QByteArray bytes;
};

std::vector<HostilePdf> hostilePdfs() {
  using namespace quillet::test_support;
  const auto bytes = [](const std::string& pdf) { return QByteArray::fromStdString(pdf); };
  return {{"flate_bomb.pdf", bytes(flateBombPdf())},
          {"looping_kids.pdf", bytes(loopingKidsPdf())},
          {"deep_pages.pdf", bytes(deepPagesPdf())}};
}

QByteArray digestOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QString written(const QString& folder, const HostilePdf& pdf) {
  const QString path = folder + "/" + pdf.name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf.bytes) != pdf.bytes.size()) return {};
  return path;
}

// The rectangles on the screen that show the stand-in of an unreadable page:
// its light grey with the reason written across it in dark grey.
int placeholderPixels(const QImage& shot, const QRect& region) {
  int count = 0;
  const QRect area = region & shot.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += QColor(shot.pixel(x, y)) == QColor(0xEE, 0xEE, 0xEE);
  return count;
}

}  // namespace

TEST(HostileFilesX11Test, APdfThatWouldEndOrFreezeTheProgramOpensFromTheCommandLineAsAnErrorPage) {
  for (const HostilePdf& pdf : hostilePdfs()) {
    SCOPED_TRACE(pdf.name.toStdString());
    QTemporaryDir home, data, elsewhere;
    const QString path = written(elsewhere.path(), pdf);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = digestOf(path);

    QuilletRun quillet(home.path(), {"-p", data.path(), path});
    ASSERT_TRUE(quillet.waitUntilShown());
    EXPECT_TRUE(waitFor([&] {
      const QByteArray log = logOf(home.path());
      return log.contains("Error page: ") && log.contains(kUnreadable);
    })) << logOf(home.path()).toStdString();
    EXPECT_LT(peakMemoryKiB(quillet.pid()), kPeakKiB);
    EXPECT_TRUE(quillet.close());
    EXPECT_EQ(digestOf(path), before) << "the file is as it was";
    EXPECT_TRUE(qletFiles(data.path()).isEmpty()) << "no note was made of it";
  }
}

TEST(HostileFilesX11Test, ImportingAPdfThatWouldEndOrFreezeTheProgramSaysSoAndTheNoteStaysEditable) {
  QTemporaryDir home, data, elsewhere;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  std::vector<std::pair<QString, QByteArray>> files;
  for (const HostilePdf& pdf : hostilePdfs()) {
    const QString path = written(elsewhere.path(), pdf);
    ASSERT_FALSE(path.isEmpty());
    files.emplace_back(path, digestOf(path));
  }

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  for (const auto& [path, digest] : files) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(importFile(quillet, path));
    // The import's error, over the note; its one button closes it.
    const QByteArray error = waitForWindow("Error while importing");
    ASSERT_FALSE(error.isEmpty()) << logOf(home.path()).toStdString();
    run("xdotool", {"windowactivate", "--sync", error, "key", "Return"});
    ASSERT_TRUE(windowGone("Error while importing"));
    EXPECT_EQ(digestOf(path), digest) << "the file is as it was";
  }
  EXPECT_EQ(logOf(home.path()).count("A PDF document could not be imported"), 3) << logOf(home.path()).toStdString();

  // The note takes a stroke and keeps it.
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(line({300, 400}, {700, 450}, 20));
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return elementTypes(note) == QStringList{"pen"}; }))
      << elementTypes(note).join(", ").toStdString();
  EXPECT_LT(peakMemoryKiB(quillet.pid()), kPeakKiB);
  EXPECT_TRUE(quillet.close());
}

// "Open the last note" brings the note back at every start: a note that
// froze the program then froze every start.
TEST(HostileFilesX11Test, ANoteCarryingThemOpensWithEachPageAStandInAndStaysEditableAtEveryStart) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 620}, {800, 650}, 25));
  ASSERT_FALSE(note.isEmpty());
  QJsonArray elements;
  std::vector<std::pair<QString, QByteArray>> entries;
  const std::vector<HostilePdf> pdfs = hostilePdfs();
  for (std::size_t i = 0; i < pdfs.size(); ++i) {
    const QString source = "QLET/pdf/" + pdfs[i].name;
    elements.append(pictureElement("pdf", pdfs[i].name, {300.0 + 330 * double(i), 150}, 300, 300, source));
    entries.emplace_back(source, pdfs[i].bytes);
  }
  ASSERT_TRUE(addElements(note, scratch.path(), elements, entries));
  // The preferences as the run that saved the note left them (its recent
  // files among them), now opening the last note.
  QFile prefs(home.path() + "/.local/share/Tovari/Quillet/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  QJsonObject values = QJsonDocument::fromJson(prefs.readAll()).object();
  prefs.close();
  ASSERT_TRUE(values.contains("history"));
  values.insert("on_startup", "openLastNote");
  values.insert("autosave", false);
  writePreferences(home.path(), values);

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    // Each page's place: its stand-in, the reason written on it; the
    // stroke below them still draws.
    QImage shot;
    EXPECT_TRUE(waitFor([&] {
      shot = screenshot();
      const QRect canvas(quillet.toScreen({0, 80}), QSize(1280, 600));
      return placeholderPixels(shot, canvas) > 3 * 30000 &&
             darkPixels(shot, QRect(quillet.toScreen({300, 610}), QSize(500, 60))) > 0;
    })) << placeholderPixels(shot, QRect(quillet.toScreen({0, 80}), QSize(1280, 600)));
    EXPECT_EQ(logOf(home.path()).count("Failed to load PDF document QLET/pdf/"), 3) << logOf(home.path()).toStdString();
    EXPECT_TRUE(logOf(home.path()).contains(kUnreadable));
    EXPECT_LT(peakMemoryKiB(quillet.pid()), kPeakKiB);

    // The pen, as the note was left: its view comes back with it.
    quillet.drag(line({300, 560}, {800, 580}, 25));
    quillet.keys("ctrl+s");
    EXPECT_TRUE(waitFor([&] { return elementTypes(note).count("pen") == start + 1; }))
        << elementTypes(note).join(", ").toStdString();
    EXPECT_TRUE(quillet.close());
    for (const HostilePdf& pdf : pdfs)
      EXPECT_EQ(zipEntry(note, "QLET/pdf/" + pdf.name), pdf.bytes) << "kept byte for byte: " << pdf.name.toStdString();
  }
}

// A note of 1.4 MB whose one page holds two million tiny strokes: its page
// reads within the load budget, and what the editor then built of it took
// 3.3 GB. The page is refused as it is read, with its count, and kept.
TEST(HostileFilesX11Test, ARatioBombNoteIsRefusedWithItsReasonWithinTheLoadBudget) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  QString entry;
  for (const QByteArray& name : zipEntryNames(note))
    if (name.startsWith("QLET/pages/")) entry = QString::fromUtf8(name);
  ASSERT_FALSE(entry.isEmpty());
  // Strokes of two points from a few hundred places: a page of 188 MB that
  // packs 137 to 1, below the 200 to 1 that refuses an entry outright.
  QByteArray page = R"({"animations":[],"layers":[{"id":"l","name":"","content":[)";
  page.reserve(190 << 20);
  for (int i = 0; i < 2000000; ++i) {
    const int k = i % 300;
    if (i > 0) page += ',';
    page += QStringLiteral(R"({"type":"pen","points":[{"x":%1.0,"y":%2.0,"pressure":1.0},{"x":%3.0,"y":%4.0,"pressure":0.5}]})")
                .arg(k % 100)
                .arg(k / 100)
                .arg(k % 100 + 3)
                .arg(k / 100 + 4)
                .toLatin1();
  }
  page += R"(]}],"backgrounds":[],"waypoints":[],"areas":[],"extra":{}})";
  QDir(scratch.path()).mkpath(QFileInfo(entry).path());
  QFile out(scratch.filePath(entry));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(page) == page.size());
  out.close();
  QProcess zip;
  zip.setWorkingDirectory(scratch.path());
  zip.start("zip", {"-q", "-9", note, entry});
  ASSERT_TRUE(zip.waitForFinished(kWait) && zip.exitCode() == 0);
  ASSERT_LT(QFileInfo(note).size(), 2 << 20);

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] {
    return logOf(home.path()).contains(
        "Told the user: The page \\\"") && logOf(home.path()).contains("The page holds 2000000 elements, more than the 500000 a page may hold");
  })) << logOf(home.path()).toStdString();
  // The load budget, 2 GiB; the sanitizers' bookkeeping on top.
  EXPECT_LT(peakMemoryKiB(quillet.pid()), (quillet::test_support::kSanitized ? 3072 : 2048) * 1024);
  EXPECT_TRUE(quillet.close());
  EXPECT_TRUE(zipEntry(note, entry) == page) << "the page is kept as it was stored";
}
