// The system services against a real X server: the clipboard as other
// programs read and write it (xclip), the save dialog typed into (xdotool),
// the screen's density and the installed fonts (fc-list).

#include <tov_sysapi/api/export_file.h>
#include <tov_sysapi/drop/dropped_content_reader.h>
#include <tov_sysapi/native/qt_clipboard_manager.h>
#include <tov_sysapi/native/sysapi.h>
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// QApplication keeps references to argc and argv for as long as it lives, hence the statics. It is
// never deleted, and the tests share it, as a process may have only one.
QApplication& application() {
  static int argc = 1;
  static char name[] = "tov_sysapi_x11_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs a program while the event loop keeps serving the clipboard we own;
// its standard output, or none when it failed.
std::optional<QByteArray> runServing(const QString& program, const QStringList& arguments,
                                     const QByteArray& input = QByteArray()) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) return std::nullopt;
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  // Calling waitForFinished() would block the event loop, and a program asking for our own
  // clipboard would then wait for an answer that cannot come.
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
    process.kill();
    return std::nullopt;
  }
  // A successful run without output gives an empty array, which stays distinct from the none of a
  // failure.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

// The tests compare PNG bytes, not pixels, so they rely on one colour encoding to the same bytes
// each time.
QByteArray pngOf(QColor color) {
  QImage image(16, 12, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class SysapiX11Test : public ::testing::Test {
 protected:
  void SetUp() override { application(); }
};

TEST_F(SysapiX11Test, ACopiedPageReadsBackInOtherProgramsAsPng) {
  QtClipboardManager clipboard;
  const QByteArray png = pngOf(Qt::green);
  ASSERT_TRUE(clipboard.setContent({png, "image/png"}));
  const auto read = runServing("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, png);
  const auto targets = runServing("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
  ASSERT_TRUE(targets);
  EXPECT_TRUE(targets->contains("image/png")) << targets->toStdString();
}

TEST_F(SysapiX11Test, HtmlCopiedByAnotherProgramIsReadWithItsPicture) {
  const QByteArray html = "<html><body><p>see</p><img src=\"data:image/png;base64," + pngOf(Qt::blue).toBase64() +
                          "\"></body></html>";
  // xclip owns the selection until someone else takes it.
  QProcess owner;
  // With -quiet xclip stays in the foreground, so owner remains the process that holds the
  // selection and kill() below ends it.
  owner.start("xclip", {"-selection", "clipboard", "-t", "text/html", "-i", "-quiet"});
  ASSERT_TRUE(owner.waitForStarted(10000));
  owner.write(html);
  owner.closeWriteChannel();
  QtClipboardManager clipboard;
  std::optional<ClipboardContent> pasted;
  // Until xclip holds the clipboard, an earlier content may still be there.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // PNG is asked for first, so a picture left by an earlier test would win; the type check keeps
    // polling until the HTML is there.
    pasted = clipboard.getContent({"image/png", "text/html", "text/plain"});
    return pasted && pasted->type == "text/html";
  }, 10000));
  EXPECT_EQ(pasted->data, html);
  // The picture of the pasted HTML, as an import reads it.
  SystemDropItem item;
  item.contents.push_back({pasted->data, pasted->type});
  std::optional<SystemDropReadResult> result;
  // The coroutine reaches its captures through the lambda object, so the lambda is named and
  // outlives the wait; the same goes for the coroutines below.
  auto reading = [&]() -> QCoro::Task<> {
    auto task = readSystemDropItems({item});
    result = co_await task;
  };
  auto running = reading();
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
  ASSERT_EQ(result->contents.size(), 1u) << result->errors.join("; ").toStdString();
  EXPECT_EQ(result->contents[0].content, (DropContent{pngOf(Qt::blue), "image/png"}));
  // The process must end before its QProcess is destroyed, and without it the selection is free
  // for the next test.
  owner.kill();
  owner.waitForFinished();
}

// The save dialog as a user meets it: typed into, answered with Return.
bool typeIntoSaveDialog(const QString& title, const QString& text) {
  QByteArray window;
  // The title is matched from ^ to $, so a longer title does not count, and the first window found
  // is taken. The polling also runs the event loop, which the dialog needs in order to appear.
  if (!QTest::qWaitFor([&] {
        const auto found = runServing("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
        window = found ? found->split('\n').value(0) : QByteArray();
        return !window.isEmpty();
      }, 20000))
    return false;
  // With --sync the call waits until the window is active, so that the keys go to the dialog.
  runServing("xdotool", {"windowactivate", "--sync", QString::fromLatin1(window)});
  // The name field holds the suggested name, selected; typing replaces it.
  runServing("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
  runServing("xdotool", {"type", "--delay", "20", text});
  runServing("xdotool", {"key", "Return"});
  return true;
}

TEST_F(SysapiX11Test, AnExportGoesThroughTheSaveDialogWithItsExtension) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtSysapiPlugin plugin(&window);
  QTemporaryDir dir;
  // An ending that is not the wanted one counts as part of the name: Photo.JPG becomes
  // Photo.JPG.png.
  for (const auto& [typed, expected] : {std::pair<QString, QString>{"report", "report.png"},
                                        std::pair<QString, QString>{"Photo.JPG", "Photo.JPG.png"}}) {
    bool done = false;
    auto exporting = [&]() -> QCoro::Task<> {
      auto saving = exportFile({.bytes = pngOf(Qt::red), .fileName = "output", .title = "Export",
                                .mimeType = QString("image/png"), .fileExtension = QString("png")});
      co_await saving;
      done = true;
    };
    // A QCoro task starts at once and returns at its first suspension, so the dialog is on its way
    // while the typing goes on here.
    auto running = exporting();
    ASSERT_TRUE(typeIntoSaveDialog("Export", dir.filePath(typed)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    QFile saved(dir.filePath(expected));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << expected.toStdString();
    EXPECT_EQ(saved.readAll(), pngOf(Qt::red));
  }
}

TEST_F(SysapiX11Test, TheDisplayMetricsAreTheScreensDensity) {
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtSysapiPlugin plugin(&window);
  std::optional<DisplayMetrics> metrics;
  auto reading = [&]() -> QCoro::Task<> {
    auto task = SysAPI::getDisplayMetrics();
    metrics = co_await task;
  };
  auto running = reading();
  // Nothing runs the event loop between the start and this check, so the plug-in has to answer
  // within the call itself.
  ASSERT_TRUE(metrics);
  // Without the variable there is no known density to compare with, and the values are only
  // printed.
  const QByteArray dpi = qgetenv("QUILLET_XVFB_DPI");
  if (!dpi.isEmpty()) {
    EXPECT_NEAR(metrics->dpiX, dpi.toDouble(), 0.5);
    EXPECT_NEAR(metrics->dpiY, dpi.toDouble(), 0.5);
  }
  EXPECT_FALSE(metrics->displayId.isEmpty());
  std::printf("display metrics: %.2f x %.2f dpi, display %s\n", metrics->dpiX, metrics->dpiY,
              qPrintable(metrics->displayId));
}

TEST_F(SysapiX11Test, TheFontsListedAreTheScalableFamiliesFontconfigKnows) {
  const auto listed = runServing("fc-list", {":scalable=true", "family"});
  ASSERT_TRUE(listed);
  QSet<QString> expected;
  // One family may come with several names, separated by commas, and on more than one line; the
  // first name is kept and the set drops repeats.
  for (const QByteArray& line : listed->split('\n'))
    if (!line.isEmpty()) expected.insert(QString::fromUtf8(line).section(QLatin1Char(','), 0, 0));
  const QStringList fonts = SysAPI::getFonts();
  EXPECT_EQ(QSet<QString>(fonts.begin(), fonts.end()), expected);
  EXPECT_EQ(fonts.size(), expected.size()) << "each family once";
}

}  // namespace
}  // namespace quillet
