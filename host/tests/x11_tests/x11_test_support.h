// What the real-window tests share: the program started as a user starts
// it, waits on the screen, parts of it grabbed, and the saved notes read.
// Each test file of the real-window program includes this.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <async_state/tests/sanitized.h>
#include <host/tests/x11_tests/x11_windows.h>
#include <host/tests/x11_tests/zip_entries.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace quillet::x11_test {

using quillet::screenSize;
using quillet::shownWindows;
using quillet::windowGeometry;
using quillet::windowPid;
using quillet::WindowMatch;
using quillet::zipEntry;
using quillet::zipEntryNames;

// A ceiling for a loaded machine, not a timing: twice as long under the
// sanitizers, where the program starts several times slower.
inline constexpr int kWait = quillet::test_support::kSanitized ? 60000 : 30000;

// Looks every 100 ms, or first after firstPause ms and then twice as long
// each time up to 100. Some conditions take two looks in a row for a steady
// screen, which a look soon after the action can catch between two paints;
// a wait after each of many small moves (a pen traced point by point) asks
// for the quick start, where it held a whole period at every point.
inline bool waitFor(const std::function<bool()>& condition, unsigned long firstPause = 100) {
  QDeadlineTimer deadline(kWait);
  unsigned long pause = firstPause;
  while (!deadline.hasExpired()) {
    if (condition()) return true;
    QThread::msleep(pause);
    pause = std::min(2 * pause, 100ul);
  }
  return condition();
}

// What the program wrote, exactly.
inline QByteArray runRaw(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(kWait);
  return process.readAllStandardOutput();
}

inline QByteArray run(const QString& program, const QStringList& arguments) { return runRaw(program, arguments).trimmed(); }

// The X server's screen, through this process's own application object.
inline QScreen* theScreen() {
  static int argc = 1;
  static char name[] = "quillet_x11_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  return application->primaryScreen();
}

// The whole screen as the X server shows it, grabbed in this process.
inline QImage screenshot() {
  QScreen* screen = theScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A failing case keeps the screen as its first failure found it, in a file
// the output names: a wait that ran out says only that the look it waited
// for never came, the screen says what came instead.
class ScreenAtFailure : public testing::EmptyTestEventListener {
 public:
  // The case is named here: while a result is reported the test runner
  // holds the lock its own accessors take.
  void OnTestStart(const testing::TestInfo& info) override {
    name_ = QStringLiteral("%1.%2").arg(info.test_suite_name(), info.name());
  }
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (name_.isEmpty() || !result.failed()) return;
    const QString path = QDir::temp().filePath(name_ + QStringLiteral(".png"));
    name_.clear();
    if (screenshot().save(path)) std::cerr << "the screen at the failure: " << path.toStdString() << '\n';
  }

 private:
  QString name_;
};

[[maybe_unused]] inline const bool screenAtFailure = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ScreenAtFailure);
  return true;
}();

// A part of the screen grabbed alone, read in screen coordinates. The waits
// that look at a few points or one region poll this: a whole screen is 4 MB
// through the X connection and a fresh buffer each time, which under the
// sanitizers was about a quarter of these tests' CPU.
class ScreenPart {
 public:
  explicit ScreenPart(const QRect& region) {
    QScreen* screen = theScreen();
    if (!screen) return;
    const QRect part = region & QRect(QPoint(), screen->size());
    if (part.isEmpty()) return;
    image_ = screen->grabWindow(0, part.x(), part.y(), part.width(), part.height())
                 .toImage()
                 .convertToFormat(QImage::Format_RGB32);
    origin_ = part.topLeft();
  }
  bool isNull() const { return image_.isNull(); }
  QRect rect() const { return QRect(origin_, image_.size()); }
  QRgb pixel(QPoint at) const { return image_.pixel(at - origin_); }
  QRgb pixel(int x, int y) const { return pixel(QPoint(x, y)); }
  QImage copy(const QRect& region) const { return image_.copy(region.translated(-origin_)); }

 private:
  QImage image_;
  QPoint origin_;
};

// The application's own close button, found where the window is: the red
// cross at the right end of its title bar, as the screen shows it. The
// centre of that cross on the screen, or none while it is not to be seen.
inline std::optional<QPoint> closeButton(const QByteArray& window) {
  const QRect geometry = windowGeometry(window);
  if (geometry.width() < 200) return std::nullopt;
  // The right end of the title bar (56 pixels high), where the close button sits.
  const ScreenPart shot(QRect(geometry.right() - 72, geometry.top(), 72, 56));
  if (shot.isNull()) return std::nullopt;
  const QRect corner = shot.rect();
  QRect cross;
  for (int y = corner.top(); y <= corner.bottom(); ++y) {
    for (int x = corner.left(); x <= corner.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > c.green() + 50 && c.red() > c.blue() + 50) cross |= QRect(x, y, 1, 1);
    }
  }
  if (cross.isEmpty()) return std::nullopt;
  return cross.center();
}

// Clicks the window's close button once it shows.
inline bool clickClose(const QByteArray& window) {
  std::optional<QPoint> at;
  if (!waitFor([&] { return (at = closeButton(window)).has_value(); })) return false;
  run("xdotool", {"mousemove", QString::number(at->x()), QString::number(at->y()), "click", "1"});
  return true;
}

// How many of `points` (screen positions) are darker in `after` than in
// `before`, looking a few pixels around each for a thin stroke.
template <typename Shot>
int darkenedPoints(const QImage& before, const Shot& after, const std::vector<QPoint>& points) {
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

// The same, against the screen as it is now: only the points' surroundings
// are grabbed.
inline int darkenedPoints(const QImage& before, const std::vector<QPoint>& points) {
  QRect around;
  for (const QPoint& p : points) around |= QRect(p - QPoint(3, 3), QSize(7, 7));
  return darkenedPoints(before, ScreenPart(around), points);
}

// A run whose preferences choose no start page opens a new note, which is
// where these tests draw; a test of the home page names it. The autosave
// writes a second after an edit rather than three, so the cases that wait
// for it wait less; one that needs another delay names it.
inline void useTestPreferencesUnlessChosen(const QString& home) {
  const QString support = home + "/.local/share/Tovari/Quillet";
  QDir().mkpath(support);
  QFile prefs(support + "/preferences.json");
  QJsonObject values;
  if (prefs.open(QIODevice::ReadOnly)) values = QJsonDocument::fromJson(prefs.readAll()).object();
  prefs.close();
  const QJsonObject defaults{{"on_startup", "openNewNote"}, {"autosave_delay_seconds", 1}};
  bool added = false;
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    if (values.contains(it.key())) continue;
    values.insert(it.key(), it.value());
    added = true;
  }
  if (added && prefs.open(QIODevice::WriteOnly | QIODevice::Truncate)) prefs.write(QJsonDocument(values).toJson());
  prefs.close();
  // A test may start the program as another user (setpriv): what was made
  // here for it stays its to write.
  const auto everyone = QFileDevice::Permissions(0x7777);
  for (const QString& folder : {home + "/.local", home + "/.local/share", home + "/.local/share/Tovari", support})
    QFile::setPermissions(folder, everyone);
  QFile::setPermissions(prefs.fileName(), QFileDevice::Permissions(0x6666));
}

// The program started as a user starts it, with HOME in a temporary folder
// so its settings and logs are this test's own.
class QuilletRun {
 public:
  // `runAs` is a command that starts the program as another user (setpriv).
  QuilletRun(const QString& home, const QStringList& arguments, const QStringList& runAs = {}) {
    useTestPreferencesUnlessChosen(home);
    // The pointer stays where the case before left it, on the close button
    // perhaps, which is over this run's app bar: its hover look there would
    // change the bar under this case. It starts in the screen's far corner.
    const QSize screen = screenSize();
    run("xdotool", {"mousemove", QString::number(screen.width() - 1), QString::number(screen.height() - 1)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_DOCUMENTS_DIR");
    process_.setProcessEnvironment(environment);
    // What the program reports (a sanitizer's finding too) shows with the test's output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (runAs.isEmpty()) {
      process_.start(QStringLiteral(QUILLET_PROGRAM), arguments);
    } else {
      process_.start(runAs.front(), runAs.mid(1) + QStringList{QStringLiteral(QUILLET_PROGRAM)} + arguments);
    }
  }
  ~QuilletRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kWait);
    }
  }

  // Waits until the window is mapped and its page painted.
  bool waitUntilShown() {
    if (!waitUntilMapped()) return false;
    return waitFor([&] {
      const QPoint probe = toScreen({400, 400});
      const ScreenPart shot(QRect(probe, QSize(1, 1)));
      return !shot.isNull() && QColor(shot.pixel(probe)).lightness() > 200;
    });
  }

  // Waits until the window is mapped, whatever it shows.
  bool waitUntilMapped() {
    if (!process_.waitForStarted(kWait)) return false;
    // With two programs running, the window of this one: another
    // process's window is passed over.
    const qint64 pid = process_.processId();
    const bool mapped = waitFor([&] {
      window_.clear();
      for (const QByteArray& id : shownWindows("^Tovari Quillet$")) {
        const qint64 owner = windowPid(id);
        if (owner == 0 || owner == pid) {
          window_ = id;
          break;
        }
      }
      return !window_.isEmpty();
    });
    return mapped;
  }

  // Raises the window and gives it the keyboard, waiting until it has it:
  // the first command of an xdotool run that then types or points (one run
  // in place of two, as each run costs about 25 ms of CPU).
  QStringList activate() const { return {"windowactivate", "--sync", QString::fromLatin1(window_)}; }

  QPoint origin() const { return windowGeometry(window_).topLeft(); }
  QPoint toScreen(QPoint inWindow) const { return origin() + inWindow; }

  // One combination, or several separated by spaces, one after another.
  void keys(const QString& combinations) const {
    run("xdotool", activate() + QStringList{"key", "--clearmodifiers"} + combinations.split(' '));
  }

  // A tool's shortcut, and a wait until the app bar's tool buttons show
  // another tool chosen: a press or drag sent before that might reach the
  // tool chosen before (the key is the program's once it shows, as it is a
  // user's once they see it). Only for a tool not chosen already.
  bool chooseTool(const QString& combination) const {
    const QRect tools = QRect(360, 8, 640, 62).translated(origin());
    // The look to compare with is one the bar holds between two looks: a
    // change on its way (the undo button enabled by a stroke just drawn)
    // must not pass for the tool's.
    QImage before;
    const bool still = waitFor([&] {
      const ScreenPart now(tools);
      QImage look = now.isNull() ? QImage() : now.copy(tools);
      const bool same = !look.isNull() && look == before;
      before = std::move(look);
      return same;
    });
    if (!still) return false;
    keys(combination);
    return waitFor([&] {
      const ScreenPart now(tools);
      return !before.isNull() && !now.isNull() && now.copy(tools) != before;
    });
  }

  // Keys to whatever has the keyboard now, such as an open menu.
  void press(const QString& keys) const { run("xdotool", QStringList{"key"} + keys.split(' ')); }

  // Button 1 is the primary button, 3 the secondary.
  void click(QPoint inWindow, int button = 1) const {
    const QPoint at = toScreen(inWindow);
    run("xdotool", activate() + QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                                            QString::number(button)});
  }

  // Turns the wheel `notches` times (button 4 up, 5 down) at a window point,
  // holding `modifier` when one is named.
  void wheel(QPoint inWindow, int button, int notches, const QString& modifier = {}) const {
    const QPoint at = toScreen(inWindow);
    QStringList steps = activate() + QStringList{"mousemove", QString::number(at.x()), QString::number(at.y())};
    if (!modifier.isEmpty()) steps << "keydown" << modifier;
    for (int i = 0; i < notches; ++i) steps << "click" << QString::number(button);
    if (!modifier.isEmpty()) steps << "keyup" << modifier;
    run("xdotool", steps);
  }

  // Presses at the first point, moves through the others and lets go. One
  // xdotool run moves quickly and evenly, as a hand does.
  void drag(const std::vector<QPoint>& points) const {
    QStringList moves = activate();
    const QPoint origin = this->origin();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QPoint at = origin + points[i];
      moves << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
            << "0.01";
      if (i == 0)
        moves << "mousedown"
              << "1";
    }
    moves << "mouseup"
          << "1";
    run("xdotool", moves);
  }
  void release() const { run("xdotool", {"mouseup", "1"}); }

  // Presses at the first point and moves through the others one at a time,
  // each once the one before shows drawn on the screen: every move reaches
  // the program as a move of its own, however loaded the machine (a busy
  // program merges the moves that queue up). The pen stays down.
  bool trace(const std::vector<QPoint>& points) const {
    run("xdotool", {"windowactivate", "--sync", window_});
    const QPoint origin = this->origin();
    const QImage before = screenshot();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QPoint at = origin + points[i];
      if (i == 0) {
        run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"});
        continue;
      }
      run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
      // The stroke's end is drawn smoothed: it reaches the middle of the last
      // step once the move to its end arrived.
      const QPoint middle = (origin + points[i - 1] + at) / 2;
      if (!waitFor([&] { return darkenedPoints(before, {middle}) == 1; }, 5)) return false;
    }
    return true;
  }

  // The application's own close button, in its title bar. A document with
  // changes asks first; the answer is Discard (the second button).
  bool close() {
    if (!clickClose(window_)) return false;
    QByteArray dialog;
    waitFor([&] {
      if (process_.waitForFinished(100)) return true;
      dialog = shownWindows("^Are you sure").value(0);
      return !dialog.isEmpty();
    });
    if (!dialog.isEmpty()) run("xdotool", {"windowactivate", "--sync", dialog, "key", "Tab", "key", "space"});
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(kWait);
    return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

  // The window manager's close, as its title bar's button or a keyboard
  // command sends it.
  void closeByWindowManager() const { run("wmctrl", {"-i", "-c", QString::fromLatin1(window_)}); }
  // The question before the window closes, once it shows; empty when the
  // program ended without asking.
  QByteArray waitForQuestion() {
    QByteArray dialog;
    waitFor([&] {
      if (process_.state() == QProcess::NotRunning || process_.waitForFinished(100)) return true;
      dialog = shownWindows("^Are you sure").value(0);
      return !dialog.isEmpty();
    });
    return dialog;
  }
  // Keys to the question's window: the buttons are Save (the default),
  // Discard and Cancel, or after a failed save Discard and Cancel (the default).
  void answer(const QByteArray& dialog, const QStringList& keys) const {
    QStringList command{"windowactivate", "--sync", QString::fromLatin1(dialog)};
    for (const QString& key : keys) command << "key" << key;
    run("xdotool", command);
  }
  // Closes by the window manager and answers Save; the question that
  // follows a failed save, empty when none came.
  QByteArray saveOnClose() {
    closeByWindowManager();
    const QByteArray first = waitForQuestion();
    if (first.isEmpty()) return {};
    answer(first, {"Return"});
    QByteArray next;
    waitFor([&] {
      if (!isRunning()) return true;
      next = shownWindows("^Are you sure").value(0);
      return !next.isEmpty() && next != first;
    });
    return next == first ? QByteArray() : next;
  }
  bool exitsWithZero() {
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(kWait);
    return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }
  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  QByteArray window() const { return window_; }
  // The program's windows on the screen: the main one, and any popup or dialog open.
  int visibleWindows() const {
    return int(shownWindows(WindowMatch::Pid, QString::number(process_.processId())).size());
  }

 private:
  QProcess process_;
  QByteArray window_;
};

inline QStringList qletFiles(const QString& directory) {
  QStringList files;
  QDirIterator it(directory, {"*.qlet"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// The types of the elements on the pages of a saved note, read from the
// page documents inside its archive.
inline QStringList elementTypes(const QString& file) {
  QStringList types;
  for (const QByteArray& entry : zipEntryNames(file)) {
    if (!entry.startsWith("QLET/pages/") || !entry.endsWith(".json")) continue;
    const QJsonObject page = QJsonDocument::fromJson(zipEntry(file, QString::fromUtf8(entry))).object();
    for (const QJsonValue& layer : page.value("layers").toArray()) {
      for (const QJsonValue& element : layer.toObject().value("content").toArray()) {
        types << element.toObject().value("type").toString();
      }
    }
  }
  return types;
}

// Points of a drawn line, close enough that each move is a stroke point.
inline std::vector<QPoint> line(QPoint from, QPoint to, int steps) {
  std::vector<QPoint> points;
  for (int i = 0; i <= steps; ++i) points.push_back(from + (to - from) * i / steps);
  return points;
}

// The preferences a user's earlier choices left behind.
inline void writePreferences(const QString& home, const QJsonObject& values) {
  const QString support = home + "/.local/share/Tovari/Quillet";
  QDir().mkpath(support);
  QFile prefs(support + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(QJsonDocument(values).toJson());
}

inline QByteArray logOf(const QString& home) {
  QFile file(home + "/.local/share/Tovari/Quillet/logs.json");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The visible window of that exact title, or empty once the wait is over.
inline QByteArray shownWindow(const QString& title) {
  QByteArray window;
  waitFor([&] {
    window = shownWindows("^" + title + "$").value(0);
    return !window.isEmpty();
  });
  return window;
}

// Writes one entry of the note anew, through a scratch folder.
inline bool replaceEntry(const QString& file, const QString& scratch, const QString& entry, const QJsonObject& json) {
  QDir(scratch).mkpath(QFileInfo(entry).path());
  QFile out(scratch + "/" + entry);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
  out.close();
  QProcess zip;
  zip.setWorkingDirectory(scratch);
  zip.start("zip", {"-q", file, entry});
  return zip.waitForFinished(kWait) && zip.exitCode() == 0;
}

// Writes the note's info entry anew.
inline bool replaceInfo(const QString& file, const QString& scratch, const QJsonObject& info) {
  return replaceEntry(file, scratch, "QLET/info.json", info);
}

// The note's info entry and its tool bar, as stored.
inline QJsonObject noteInfo(const QString& file) {
  return QJsonDocument::fromJson(zipEntry(file, "QLET/info.json")).object();
}

inline QJsonArray noteTools(const QString& file) { return noteInfo(file).value("tools").toArray(); }

// Writes the note's tool bar anew, the rest of its info as it was.
inline bool replaceTools(const QString& file, const QString& scratch, const QJsonArray& tools) {
  QJsonObject info = noteInfo(file);
  info.insert("tools", tools);
  return replaceInfo(file, scratch, info);
}

// The first two tools of a note the program saved (select and pen), for a
// tool bar made anew after them; empty when they are not those.
inline QJsonArray selectAndPen(const QString& file) {
  const QJsonArray old = noteTools(file);
  if (old.size() < 2 || old[1].toObject().value("type") != "pen") return {};
  return QJsonArray{old[0], old[1]};
}

// A new note the program saved on Ctrl+S, untouched; empty when it did not.
inline QString saveAnEmptyNote(const QString& home, const QString& data) {
  QuilletRun quillet(home, {"-p", data});
  if (!quillet.waitUntilShown()) return {};
  quillet.keys("ctrl+s");
  QString note;
  const bool saved = waitFor([&] {
    const QStringList files = qletFiles(data + "/Documents");
    if (files.isEmpty()) return false;
    note = files.front();
    return !noteInfo(note).isEmpty();
  });
  return quillet.close() && saved ? note : QString();
}

// Below this lightness a pixel is ink on the page.
inline constexpr int kInkLightness = 80;

// How many pixels of the region are darker than `below`: dark, as ink on
// the page is, by default.
template <typename Shot>
int darkPixels(const Shot& image, const QRect& region, int below = kInkLightness) {
  int dark = 0;
  const QRect area = region & image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (QColor(image.pixel(x, y)).lightness() < below) ++dark;
  return dark;
}

// On the screen as it is now.
inline int darkPixels(const QRect& region, int below = kInkLightness) { return darkPixels(ScreenPart(region), region, below); }

// How many pixels of the window's region are dark, and of the region of that
// size about a point of the window.
inline int inkIn(const QuilletRun& quillet, QRect region) {
  return darkPixels(region.translated(quillet.origin()));
}

// How many pixels of the window's region show something on the white page:
// not white, as a preview's grey stand-ins or its coloured pages are.
inline int shownPixels(const QuilletRun& quillet, QRect region) {
  return darkPixels(region.translated(quillet.origin()), 230);
}

inline int inkAround(const QuilletRun& quillet, QPoint centre, QSize size) {
  return inkIn(quillet, QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
}

// How many pixels of the screen's region have the selection frame's colour,
// an orange (its rotate handle's stem: the selection shows), dimmed too, as
// the page is while a context menu is open.
inline int framePixels(const QRect& region) {
  const ScreenPart shot(region);
  int frame = 0;
  const QRect area = region & shot.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > c.blue() + 60 && c.green() > c.blue() + 30) ++frame;
    }
  return frame;
}

// A note the program itself saved, with one stroke: drawn, Ctrl+S, closed.
inline QString saveANote(const QString& home, const QString& data, const std::vector<QPoint>& stroke) {
  QuilletRun quillet(home, {"-p", data});
  if (!quillet.waitUntilShown() || !quillet.chooseTool("ctrl+2")) return {};
  quillet.drag(stroke);
  quillet.keys("ctrl+s");
  QString note;
  waitFor([&] {
    const QStringList files = qletFiles(data + "/Documents");
    if (files.size() != 1) return false;
    note = files.front();
    return elementTypes(note) == QStringList{"pen"};
  });
  return quillet.close() ? note : QString();
}

// Copies of the page's first stroke spread over a band above it, written
// back into the note: a dense page (dense enough, from some thousands, that
// the program bakes it on all cores, not stroke by stroke).
inline bool thickenFirstStroke(const QString& note, const QString& scratch, int copies) {
  QString entry;
  for (const QByteArray& name : run("unzip", {"-Z1", note}).split('\n'))
    if (name.startsWith("QLET/pages/")) entry = QString::fromUtf8(name);
  if (entry.isEmpty()) return false;
  QJsonObject page = QJsonDocument::fromJson(runRaw("unzip", {"-p", note, entry})).object();
  QJsonArray layers = page.value("layers").toArray();
  if (layers.isEmpty()) return false;
  QJsonObject layer = layers[0].toObject();
  QJsonArray content = layer.value("content").toArray();
  if (content.size() != 1) return false;
  const QJsonObject stroke = content[0].toObject();
  for (int i = 0; i < copies; ++i) {
    QJsonObject copy = stroke;
    copy.insert("id", QStringLiteral("20261217-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')));
    const double dx = (i % 9) * 10 - 40, dy = -20 - (i / 9 % 45) * 4;
    QJsonArray points;
    for (const QJsonValue& value : stroke.value("points").toArray()) {
      QJsonObject point = value.toObject();
      point.insert("x", point.value("x").toDouble() + dx);
      point.insert("y", point.value("y").toDouble() + dy);
      points.append(point);
    }
    copy.insert("points", points);
    content.append(copy);
  }
  layer.insert("content", content);
  layers[0] = layer;
  page.insert("layers", layers);
  return replaceEntry(note, scratch, entry, page);
}

template <typename Shot>
bool sameIn(const QImage& a, const Shot& b, const QRect& region) {
  return !a.isNull() && !b.isNull() && a.copy(region) == b.copy(region);
}

// Against the screen as it is now.
inline bool sameIn(const QImage& a, const QRect& region) { return sameIn(a, ScreenPart(region), region); }

inline bool haveWmctrl() { return !QStandardPaths::findExecutable("wmctrl").isEmpty(); }

// Presses the keys one by one, each once the one before shows as more ink
// in the region (a space or a line end shows none), so no key waits in a
// busy queue. The first key that showed nothing, or empty when all did.
// A letter shows as more ink or as ink further right: a label repainted over
// its stored copy a moment after a save may show darker for a frame, so a
// count taken then can be more than that of the next letter.
inline QString typeEachSeen(const QuilletRun& quillet, const QStringList& keys, const QRect& region) {
  const auto look = [&] {
    const QRect area = region.translated(quillet.origin());
    const ScreenPart shot(area);
    int right = -1;
    const QRect inside = area & shot.rect();
    for (int x = inside.right(); x >= inside.left() && right < 0; --x)
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        if (QColor(shot.pixel(x, y)).lightness() < kInkLightness) {
          right = x;
          break;
        }
    return std::pair(darkPixels(shot, area), right);
  };
  std::pair<int, int> before = look();
  for (const QString& key : keys) {
    quillet.press(key);
    if (key != "space" && key != "Return" && !waitFor([&] {
          const auto [ink, right] = look();
          return ink > before.first || right > before.second + 1;
        }))
      return key;
    before = look();
  }
  return {};
}

// Puts a text label tool into the note's tool bar, second unless `at` says.
inline bool useLabelTool(const QString& file, const QString& scratch, int at = 1) {
  QJsonArray tools = noteTools(file);
  if (tools.size() < at) return false;
  tools.insert(at, QJsonObject{{"type", "label"}, {"id", "label"}, {"mode", "text"}, {"scale", 2.0}});
  return replaceTools(file, scratch, tools);
}

// A note the program saved, with a label tool second in its tool bar, under
// these preferences (autosave off unless they say); empty when that could
// not be made.
inline QString labelToolNote(const QString& home, const QString& data, const QString& scratch,
                             const QJsonObject& preferences = {{"autosave", false}}) {
  writePreferences(home, preferences);
  const QString note = saveAnEmptyNote(home, data);
  return !note.isEmpty() && useLabelTool(note, scratch) ? note : QString();
}

// The texts of the note's text labels, in page order.
inline QStringList labelTexts(const QString& file) {
  QStringList texts;
  for (const QByteArray& entry : zipEntryNames(file)) {
    if (!entry.startsWith("QLET/pages/")) continue;
    const QJsonObject page = QJsonDocument::fromJson(zipEntry(file, QString::fromUtf8(entry))).object();
    for (const QJsonValue& layer : page.value("layers").toArray()) {
      for (const QJsonValue& element : layer.toObject().value("content").toArray()) {
        if (element.toObject().value("type") != "text") continue;
        QString text;
        const QJsonObject paragraph = element.toObject().value("area").toObject().value("paragraph").toObject();
        for (const QJsonValue& span : paragraph.value("textSpans").toArray())
          text += span.toObject().value("text").toString();
        texts << text;
      }
    }
  }
  return texts;
}

// The elements on the pages of a saved note, as stored.
inline QJsonArray storedElements(const QString& file) {
  QJsonArray elements;
  for (const QByteArray& entry : zipEntryNames(file)) {
    if (!entry.startsWith("QLET/pages/") || !entry.endsWith(".json")) continue;
    const QJsonObject page = QJsonDocument::fromJson(zipEntry(file, QString::fromUtf8(entry))).object();
    for (const QJsonValue& layer : page.value("layers").toArray())
      for (const QJsonValue& element : layer.toObject().value("content").toArray()) elements.append(element);
  }
  return elements;
}

inline QPointF pointOf(const QJsonValue& value) {
  return QPointF(value.toObject().value("x").toDouble(), value.toObject().value("y").toDouble());
}

// The window of that name once it shows; empty when it does not.
inline QByteArray waitForWindow(const QString& name) {
  QByteArray window;
  waitFor([&] {
    window = shownWindows("^" + name + "$").value(0);
    return !window.isEmpty();
  });
  return window;
}

inline bool windowGone(const QString& name) {
  return waitFor([&] { return shownWindows("^" + name + "$").isEmpty(); });
}

// The main menu's button: the logo at the left end of the title bar, the
// one warm patch there. Its centre on the screen, or none.
inline std::optional<QPoint> mainMenuButton(const QByteArray& window) {
  const QRect geometry = windowGeometry(window);
  const QImage shot = screenshot();
  const QRect corner = QRect(geometry.left(), geometry.top(), 72, 56) & shot.rect();
  QRect logo;
  for (int y = corner.top(); y <= corner.bottom(); ++y) {
    for (int x = corner.left(); x <= corner.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > 120 && c.red() > c.blue() + 80) logo |= QRect(x, y, 1, 1);
    }
  }
  if (logo.isEmpty()) return std::nullopt;
  return logo.center();
}

inline void resizeWindow(const QuilletRun& quillet, int width, int height) {
  run("xdotool", {"windowsize", quillet.window(), QString::number(width), QString::number(height)});
}

// What the QR code on the screen says, read by zbarimg; empty while none reads.
inline QString screenQrCode() {
  QTemporaryDir scratch;
  const QString file = scratch.filePath("screen.png");
  if (!screenshot().save(file)) return {};
  return QString::fromUtf8(run("zbarimg", {"--raw", "-q", file}));
}

// Opens the collaboration dialog from the main menu, where it is the last entry.
inline QByteArray openCollaboration(const QuilletRun& quillet) {
  std::optional<QPoint> menu;
  if (!waitFor([&] { return (menu = mainMenuButton(quillet.window())).has_value(); })) return {};
  const QImage before = screenshot();
  quillet.click(*menu - quillet.origin());
  const QRect belowTheButton(menu->x(), menu->y() + 40, 200, 300);
  if (!waitFor([&] { return !sameIn(before, belowTheButton); })) return {};
  quillet.press("Up Return");
  return waitForWindow("Collaboration");
}

// A guest program joins a session from its link, through the main menu's
// collaboration dialog and its connect dialog; the note it started on is
// given up. What failed, or empty once the joined note is opened.
inline QString joinFromLink(QuilletRun& guest, const QString& guestHome, const QString& link) {
  const QByteArray start = openCollaboration(guest);
  if (start.isEmpty()) return QStringLiteral("the collaboration dialog did not open");
  // From the relay's field the next button is Connect; its field takes the link.
  guest.press("Tab space");
  if (!waitFor([&] {
        const QList<QByteArray> shown = shownWindows("^Collaboration$");
        return std::any_of(shown.begin(), shown.end(),
                           [&](const QByteArray& id) { return !id.isEmpty() && id != start; });
      }))
    return QStringLiteral("the connect dialog did not open");
  run("xdotool", {"type", "--delay", "5", link});
  guest.press("Return");
  // The new note the guest started on asks before the joined one takes its
  // place; nothing of it is kept.
  const QByteArray question = guest.waitForQuestion();
  if (!question.isEmpty()) guest.answer(question, {"Tab", "space"});
  if (!waitFor([&] { return logOf(guestHome).contains("Open route named connect"); }))
    return QStringLiteral("the joined note did not open: ") + QString::fromUtf8(logOf(guestHome));
  if (!windowGone("Collaboration")) return QStringLiteral("the collaboration dialog stayed");
  return {};
}

// Points of a window, on the screen.
inline std::vector<QPoint> onScreen(const QuilletRun& quillet, const std::vector<QPoint>& points) {
  std::vector<QPoint> out;
  for (const QPoint& p : points) out.push_back(quillet.toScreen(p));
  return out;
}

// The window manager may still place a window it has just mapped, so the
// move is asked again until it holds.
inline bool placeWindow(const QuilletRun& quillet, int x) {
  return waitFor([&] {
    run("xdotool", {"windowmove", quillet.window(), QString::number(x), "0"});
    resizeWindow(quillet, 640, 800);
    return windowGeometry(quillet.window()) == QRect(x, 0, 640, 800);
  });
}

// The add dialog, opened by the "+" after the six tools of a new note.
inline QByteArray openAddDialog(const QuilletRun& quillet) {
  quillet.click({844, 37});
  return waitForWindow("Add tool");
}

// Once a search leaves one tile, which shows centred below its section's
// title with nothing beside it, clicks it.
inline bool tapOnlyTile(const QByteArray& dialog) {
  const QRect at = windowGeometry(dialog);
  const QPoint tile(at.center().x(), at.top() + 177);
  const auto box = [&](int dx) { return QRect(tile.x() + dx - 70, tile.y() - 70, 140, 140); };
  if (!waitFor([&] {
        const QImage shot = screenshot();
        return darkPixels(shot, box(0)) > 50 && darkPixels(shot, box(-154)) == 0 && darkPixels(shot, box(154)) == 0;
      }))
    return false;
  run("xdotool", {"mousemove", QString::number(tile.x()), QString::number(tile.y()), "click", "1"});
  return true;
}

// Picks a file to import as a user does: the Import tile of the add dialog,
// then the path typed into the file dialog, whose name field has the focus
// when it opens.
inline bool importFile(const QuilletRun& quillet, const QString& path) {
  const QByteArray dialog = openAddDialog(quillet);
  if (dialog.isEmpty()) return false;
  run("xdotool", {"type", "--delay", "30", "import"});
  if (!tapOnlyTile(dialog)) return false;
  const QByteArray picker = waitForWindow("Import");
  if (picker.isEmpty()) return false;
  run("xdotool", {"windowactivate", "--sync", picker});
  run("xdotool", {"type", "--delay", "20", path});
  run("xdotool", {"key", "Return"});
  return true;
}

// Adds entries to a note's archive, through a scratch folder.
inline bool addEntries(const QString& note, const QString& scratch,
                       const std::vector<std::pair<QString, QByteArray>>& entries) {
  QStringList names;
  for (const auto& [name, bytes] : entries) {
    QDir(scratch).mkpath(QFileInfo(scratch + "/" + name).path());
    QFile file(scratch + "/" + name);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    names << name;
  }
  QProcess zip;
  zip.setWorkingDirectory(scratch);
  zip.start("zip", QStringList{"-q", note} + names);
  return zip.waitForFinished(kWait) && zip.exitCode() == 0;
}

// Adds elements to the first layer of the note's page, with the entries they
// name (their pictures, say), in one write.
inline bool addElements(const QString& note, const QString& scratch, const QJsonArray& elements,
                        std::vector<std::pair<QString, QByteArray>> entries = {}) {
  QString entry;
  for (const QByteArray& name : zipEntryNames(note))
    if (name.startsWith("QLET/pages/")) entry = QString::fromUtf8(name);
  if (entry.isEmpty()) return false;
  QJsonObject page = QJsonDocument::fromJson(zipEntry(note, entry)).object();
  QJsonArray layers = page.value("layers").toArray();
  if (layers.isEmpty()) return false;
  QJsonObject layer = layers[0].toObject();
  QJsonArray content = layer.value("content").toArray();
  for (const QJsonValue& element : elements) content.append(element);
  layer.insert("content", content);
  layers[0] = layer;
  page.insert("layers", layers);
  entries.emplace_back(entry, QJsonDocument(page).toJson(QJsonDocument::Compact));
  return addEntries(note, scratch, entries);
}

inline QJsonObject pictureElement(const QString& type, const QString& id, QPointF at, double w, double h,
                                  const QString& source) {
  return QJsonObject{{"type", type},     {"id", id},   {"position", QJsonObject{{"x", at.x()}, {"y", at.y()}}},
                     {"source", source}, {"width", w}, {"height", h}};
}

// The most memory the process has held so far (its resident peak), in KiB;
// 0 once it is gone.
inline qint64 peakMemoryKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

}  // namespace quillet::x11_test
