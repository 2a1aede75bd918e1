// Starts the real program on the private X server of run_under_x.sh, as a
// user would, and checks its window by a screenshot of the screen.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A ceiling for a loaded machine, not a timing.
constexpr int kWait = 30000;

bool waitFor(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(kWait);
  while (!deadline.hasExpired()) {
    if (condition()) return true;
    QThread::msleep(100);
  }
  return condition();
}

QByteArray run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(kWait);
  return process.readAllStandardOutput().trimmed();
}

QImage screenshot() { return QImage::fromData(run(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG"); }

TEST(QuilletX11Test, StartsWithTheCommandLineFileShowsItsWindowAndEndsWhenClosed) {
  QTemporaryDir home, data;
  QDir(data.path()).mkpath("Documents/notes");
  QFile note(data.filePath("Documents/notes/week.qlet"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();

  QProcess quillet;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.remove("XDG_DATA_HOME");
  quillet.setProcessEnvironment(environment);
  quillet.start(QStringLiteral(QUILLET_PROGRAM), {"-p", data.path(), data.filePath("Documents/notes/week.qlet")});
  ASSERT_TRUE(quillet.waitForStarted(kWait));

  const QString log = home.path() + "/.local/share/Tovari/Quillet/logs.json";
  const auto logText = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  ASSERT_TRUE(waitFor([&] { return logText().contains("Open route named local"); })) << logText().toStdString();
  EXPECT_TRUE(logText().contains(R"("message":"App started")"));

  QByteArray window;
  ASSERT_TRUE(waitFor([&] {
    window = run("xdotool", {"search", "--onlyvisible", "--name", "^Tovari Quillet$"}).split('\n').value(0);
    return !window.isEmpty();
  }));
  // Painted: the page's light surface where the screen's root is black.
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    shot = screenshot();
    return !shot.isNull() && QColor(shot.pixel(400, 400)).lightness() > 200;
  }));
  EXPECT_LT(QColor(shot.pixel(400, 780)).lightness(), 30);  // below the window

  const auto windowWidth = [&] {
    int width = 0;
    for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", window}).split('\n')) {
      if (line.startsWith("WIDTH=")) width = line.mid(6).toInt();
    }
    return width;
  };
  const int startWidth = windowWidth();
  ASSERT_GT(startWidth, 300);

  // Without the system's title bar the window's own thin frame resizes it.
  run("xdotool", {"mousemove", "--window", window, "1", "300", "mousedown", "1"});
  QThread::msleep(200);
  run("xdotool", {"mousemove_relative", "--sync", "100", "0"});
  QThread::msleep(200);
  run("xdotool", {"mouseup", "1"});
  ASSERT_TRUE(waitFor([&] { return windowWidth() < startWidth - 50; })) << windowWidth();

  // The application's own close button, right in its title bar.
  const int width = windowWidth();
  run("xdotool", {"mousemove", "--window", window, QString::number(width - 29), "19", "click", "1"});
  ASSERT_TRUE(quillet.waitForFinished(kWait));
  EXPECT_EQ(quillet.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quillet.exitCode(), 0);
}

// The program started as a user starts it, with HOME in a temporary folder
// so its settings and logs are this test's own.
class QuilletRun {
 public:
  QuilletRun(const QString& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_DOCUMENTS_DIR");
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(QUILLET_PROGRAM), arguments);
  }
  ~QuilletRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kWait);
    }
  }

  // Waits until the window is mapped and its page painted.
  bool waitUntilShown() {
    if (!process_.waitForStarted(kWait)) return false;
    const bool mapped = waitFor([&] {
      window_ = run("xdotool", {"search", "--onlyvisible", "--name", "^Tovari Quillet$"}).split('\n').value(0);
      return !window_.isEmpty();
    });
    if (!mapped) return false;
    return waitFor([&] {
      const QImage shot = screenshot();
      return !shot.isNull() && QColor(shot.pixel(toScreen({400, 400}))).lightness() > 200;
    });
  }

  QPoint origin() const {
    int x = 0, y = 0;
    for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", window_}).split('\n')) {
      if (line.startsWith("X=")) x = line.mid(2).toInt();
      if (line.startsWith("Y=")) y = line.mid(2).toInt();
    }
    return {x, y};
  }
  QPoint toScreen(QPoint inWindow) const { return origin() + inWindow; }

  void keys(const QString& combination) const {
    run("xdotool", {"windowactivate", "--sync", window_});
    run("xdotool", {"key", "--clearmodifiers", combination});
  }

  // Presses at the first point, moves through the others and, when
  // `holdForMs` asks for it, stays still there before letting go. One xdotool
  // run moves quickly and evenly, as a hand does: a pause between two moves
  // counts as the pen resting.
  void drag(const std::vector<QPoint>& points, int holdForMs = 0) const {
    run("xdotool", {"windowactivate", "--sync", window_});
    QStringList moves;
    const QPoint origin = this->origin();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QPoint at = origin + points[i];
      moves << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
            << "0.01";
      if (i == 0)
        moves << "mousedown"
              << "1";
    }
    // Holding still is the gesture itself here, not a wait for a result.
    if (holdForMs > 0) moves << "sleep" << QString::number(holdForMs / 1000.0);
    moves << "mouseup"
          << "1";
    run("xdotool", moves);
  }

  // The application's own close button, right in its title bar. A document
  // with changes asks first; the answer is Discard (the second button).
  bool close() {
    int width = 0;
    for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", window_}).split('\n')) {
      if (line.startsWith("WIDTH=")) width = line.mid(6).toInt();
    }
    run("xdotool", {"mousemove", "--window", window_, QString::number(width - 29), "19", "click", "1"});
    QByteArray dialog;
    waitFor([&] {
      if (process_.waitForFinished(100)) return true;
      dialog = run("xdotool", {"search", "--onlyvisible", "--name", "^Are you sure"}).split('\n').value(0);
      return !dialog.isEmpty();
    });
    if (!dialog.isEmpty()) run("xdotool", {"windowactivate", "--sync", dialog, "key", "Tab", "key", "space"});
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(kWait);
    return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

 private:
  QProcess process_;
  QByteArray window_;
};

QStringList qletFiles(const QString& directory) {
  QStringList files;
  QDirIterator it(directory, {"*.qlet"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// The types of the elements on the pages of a saved note, read from the
// page documents inside its archive.
QStringList elementTypes(const QString& file) {
  QStringList types;
  for (const QByteArray& entry : run("unzip", {"-Z1", file}).split('\n')) {
    if (!entry.startsWith("QLET/pages/") || !entry.endsWith(".json")) continue;
    const QJsonObject page = QJsonDocument::fromJson(run("unzip", {"-p", file, QString::fromUtf8(entry)})).object();
    for (const QJsonValue& layer : page.value("layers").toArray()) {
      for (const QJsonValue& element : layer.toObject().value("content").toArray()) {
        types << element.toObject().value("type").toString();
      }
    }
  }
  return types;
}

// Points of a drawn line, close enough that each move is a stroke point.
std::vector<QPoint> line(QPoint from, QPoint to, int steps) {
  std::vector<QPoint> points;
  for (int i = 0; i <= steps; ++i) points.push_back(from + (to - from) * i / steps);
  return points;
}

// How many of `points` (screen positions) are darker in `after` than in
// `before`, looking a few pixels around each for a thin stroke.
int darkenedPoints(const QImage& before, const QImage& after, const std::vector<QPoint>& points) {
  int darkened = 0;
  for (const QPoint& p : points) {
    bool found = false;
    for (int dx = -3; dx <= 3 && !found; ++dx) {
      for (int dy = -3; dy <= 3 && !found; ++dy) {
        const QPoint q = p + QPoint(dx, dy);
        found = QColor(after.pixel(q)).lightness() + 60 < QColor(before.pixel(q)).lightness();
      }
    }
    darkened += found ? 1 : 0;
  }
  return darkened;
}

TEST(QuilletX11Test, APenStrokeIsSavedIntoTheChosenDataDirectoryAndComesBackAfterARestart) {
  QTemporaryDir home, data;
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  std::vector<QPoint> onScreen;
  QImage blank;
  QString saved;
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    blank = screenshot();
    for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));

    quillet.keys("ctrl+2");  // the pen
    quillet.drag(stroke);
    ASSERT_TRUE(waitFor([&] { return darkenedPoints(blank, screenshot(), onScreen) > 20; }));

    quillet.keys("ctrl+s");
    // -p names the data directory; the local documents sit in its Documents.
    ASSERT_TRUE(waitFor([&] {
      const QStringList files = qletFiles(data.filePath("Documents"));
      if (files.size() != 1) return false;
      saved = files.front();
      return elementTypes(saved) == QStringList{"pen"};
    })) << qletFiles(data.path()).join(", ").toStdString()
        << " " << elementTypes(saved).join(", ").toStdString();
    EXPECT_TRUE(qletFiles(home.path()).isEmpty());
    ASSERT_TRUE(quillet.close());
  }

  QuilletRun reopened(home.path(), {"-p", data.path(), saved});
  ASSERT_TRUE(reopened.waitUntilShown());
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, screenshot(), onScreen) > 20; }));
  EXPECT_TRUE(reopened.close());
  EXPECT_EQ(elementTypes(saved), QStringList{"pen"});
}

TEST(QuilletX11Test, EachStartLogsItsOwnSessionAndKeepsTheThreeNewestOlderLogs) {
  QTemporaryDir home, data;
  const QDir logs(home.path() + "/.local/share/Tovari/Quillet");
  for (int start = 1; start <= 4; ++start) {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown()) << "start " << start;
    QFile current(logs.filePath("logs.json"));
    ASSERT_TRUE(waitFor([&] {
      if (!current.open(QIODevice::ReadOnly)) return false;
      const QByteArray text = current.readAll();
      current.close();
      // Only this run's entries: one start, nothing carried over.
      return text.count(R"("message":"App started")") == 1;
    })) << "start "
        << start;
    ASSERT_TRUE(quillet.close()) << "start " << start;
  }
  const QStringList archived = logs.entryList({"logs_*.json"}, QDir::Files);
  EXPECT_EQ(archived.size(), 3) << archived.join(", ").toStdString();
}

TEST(QuilletX11Test, TheLastNoteOfARemovedConnectionShowsTheErrorPage) {
  // "Open the last note" with the newest recent file in a connection that is gone.
  QTemporaryDir home, data;
  const QString support = home.path() + "/.local/share/Tovari/Quillet";
  QDir().mkpath(support);
  QFile preferences(support + "/preferences.json");
  ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
  preferences.write(R"({"on_startup": "openLastNote", "history": ["{\"remote\":\"gone\",\"path\":\"/a.qlet\"}"]})");
  preferences.close();

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const auto logText = [&] {
    QFile file(support + "/logs.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  ASSERT_TRUE(waitFor([&] { return logText().contains("Could not open the document"); })) << logText().toStdString();
  EXPECT_TRUE(logText().contains(R"(Storage connection \"gone\" is unavailable)")) << logText().toStdString();
  EXPECT_TRUE(qletFiles(data.path()).isEmpty());
  EXPECT_TRUE(quillet.close());
}

// Turns on shape detection for the note's pen, as its options would.
bool detectShapesWithThePen(const QString& file, const QString& scratch) {
  QJsonObject info = QJsonDocument::fromJson(run("unzip", {"-p", file, "QLET/info.json"})).object();
  QJsonArray tools = info.value("tools").toArray();
  bool found = false;
  for (QJsonValueRef tool : tools) {
    QJsonObject object = tool.toObject();
    if (object.value("type") != "pen") continue;
    object.insert("shapeDetectionEnabled", true);
    tool = object;
    found = true;
  }
  info.insert("tools", tools);
  QDir(scratch).mkpath("QLET");
  QFile out(scratch + "/QLET/info.json");
  if (!found || !out.open(QIODevice::WriteOnly)) return false;
  out.write(QJsonDocument(info).toJson(QJsonDocument::Compact));
  out.close();
  QProcess zip;
  zip.setWorkingDirectory(scratch);
  zip.start("zip", {"-q", file, "QLET/info.json"});
  return zip.waitForFinished(kWait) && zip.exitCode() == 0;
}

TEST(QuilletX11Test, ACircleDrawnAndHeldStillBecomesAShape) {
  QTemporaryDir home, data, scratch;
  QString note;
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    quillet.keys("ctrl+s");
    ASSERT_TRUE(waitFor([&] {
      const QStringList files = qletFiles(data.filePath("Documents"));
      if (files.isEmpty()) return false;
      note = files.front();
      return !QJsonDocument::fromJson(run("unzip", {"-p", note, "QLET/info.json"})).isNull();
    }));
    ASSERT_TRUE(quillet.close());
  }
  ASSERT_TRUE(detectShapesWithThePen(note, scratch.path()));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+2");
  // The recogniser looks at strokes of 64 moves or more.
  std::vector<QPoint> circle;
  for (int i = 0; i <= 80; ++i) {
    const double angle = i * 3.14159265358979 / 40;
    circle.push_back(QPoint(640, 400) + QPoint(int(150 * std::cos(angle)), int(150 * std::sin(angle))));
  }
  // Far longer than the pen's half a second of rest, so a loaded machine still sees it.
  quillet.drag(circle, 3000);
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return elementTypes(note) == QStringList{"shape"}; }))
      << elementTypes(note).join(", ").toStdString();
  EXPECT_TRUE(quillet.close());
}

}  // namespace
