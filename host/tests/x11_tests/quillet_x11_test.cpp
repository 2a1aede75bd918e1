// Starts the real program on the private X server of run_under_x.sh, as a
// user would, and checks its window by a screenshot of the screen.
#include <QBuffer>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QJsonArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QSizeF>
#include <QScreen>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QThread>

#include <async_state/tests/sanitized.h>
#include <host/tests/x11_tests/x11_test_support.h>
#include <host/tests/x11_tests/x11_windows.h>
#include <host/tests/x11_tests/zip_entries.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace quillet::x11_test;

namespace {

using quillet::screenSize;
using quillet::shownWindows;
using quillet::windowGeometry;
using quillet::windowPid;
using quillet::WindowMatch;
using quillet::zipEntry;
using quillet::zipEntryNames;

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
  quillet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    window = shownWindows("^Tovari Quillet$").value(0);
    return !window.isEmpty();
  }));
  // Painted: the page's light surface where the screen's root is black.
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    shot = screenshot();
    return !shot.isNull() && QColor(shot.pixel(400, 400)).lightness() > 200;
  }));
  EXPECT_LT(QColor(shot.pixel(400, 780)).lightness(), 30);  // below the window

  const auto windowWidth = [&] { return windowGeometry(window).width(); };
  const int startWidth = windowWidth();
  ASSERT_GT(startWidth, 300);

  // Without the system's title bar the window's own thin frame resizes it.
  // The window manager follows the pointer once the program has asked it to;
  // moving on step by step until the width follows waits for that.
  run("xdotool", {"mousemove", "--window", window, "1", "300", "mousedown", "1"});
  const bool resized = waitFor([&] {
    run("xdotool", {"mousemove_relative", "--sync", "10", "0"});
    return windowWidth() < startWidth - 50;
  });
  run("xdotool", {"mouseup", "1"});
  ASSERT_TRUE(resized) << windowWidth();

  ASSERT_TRUE(clickClose(window));
  ASSERT_TRUE(quillet.waitForFinished(kWait));
  EXPECT_EQ(quillet.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quillet.exitCode(), 0);
}

TEST(QuilletX11Test, APenStrokeIsSavedIntoTheChosenDataDirectoryAndComesBackAfterARestart) {
  QTemporaryDir home, data;
  // Only Ctrl+S writes: without autosave the check below can fail.
  writePreferences(home.path(), {{"autosave", false}});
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
    ASSERT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) > 20; }));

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
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) > 20; }));
  EXPECT_TRUE(reopened.close());
  EXPECT_EQ(elementTypes(saved), QStringList{"pen"});
}

// The shortcut store as the key recorder leaves it after Ctrl+Shift+Z was
// recorded for redo: one JSON text under the registry's preference key.
void recordRedoShortcut(const QString& home) {
  const QString bindings = R"({"undo":{"keyId":90,"control":true,"shift":false,"alt":false,"meta":false},)"
                           R"("redo":{"keyId":90,"control":true,"shift":true,"alt":false,"meta":false}})";
  writePreferences(home, {{"chordkit_shortcuts", bindings}});
}

// A stroke just drawn shows on the screen and is the one element of the one
// autosaved document.
bool strokeShownAndSaved(const QImage& blank, const std::vector<QPoint>& onScreen, const QString& documents) {
  return waitFor([&] { return darkenedPoints(blank, onScreen) > 20; }) && waitFor([&] {
           const QStringList files = qletFiles(documents);
           return files.size() == 1 && elementTypes(files.front()) == QStringList{"pen"};
         });
}

TEST(QuilletX11Test, ARecordedRedoCombinationWorksAfterARestart) {
  QTemporaryDir home, data;
  recordRedoShortcut(home.path());
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QImage blank = screenshot();
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));

  quillet.keys("ctrl+2");  // the pen
  quillet.drag(stroke);
  // The stroke in progress shows before the pen is lifted; an undo sent then
  // would find nothing to take back. The autosaved stroke has been added.
  ASSERT_TRUE(strokeShownAndSaved(blank, onScreen, data.filePath("Documents")));
  quillet.keys("ctrl+z");
  ASSERT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) < 3; }));
  quillet.keys("ctrl+shift+z");
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) > 20; }));
  EXPECT_TRUE(quillet.close());
  // The stored binding is still the recorded one.
  QFile prefs(home.path() + "/.local/share/Tovari/Quillet/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  const QString stored = QJsonDocument::fromJson(prefs.readAll()).object().value("chordkit_shortcuts").toString();
  EXPECT_TRUE(stored.contains(R"("redo":{"keyId":90,"control":true,"shift":true)")) << stored.toStdString();
}

// The ink on the canvas of a screenshot: where it lies and how blurred it is.
// A column that crosses a stroke drawn at its zoom has one part-covered pixel
// at each edge at most; a picture baked at a smaller zoom and scaled up has
// soft edges of several.
struct Ink {
  int left = 0, right = -1, top = 0, bottom = -1;
  // Part-covered pixels per column that holds ink.
  double softness = 0;

  int width() const { return right - left + 1; }
};

template <typename Shot>
Ink inkOf(const Shot& shot, const QRect& region) {
  Ink ink;
  int columns = 0, soft = 0;
  ink.left = region.right() + 1;
  ink.top = region.bottom() + 1;
  for (int x = region.left(); x <= region.right(); ++x) {
    int dark = 0, part = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
      const int lightness = QColor(shot.pixel(x, y)).lightness();
      if (lightness <= 40) {
        ++dark;
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      } else if (lightness < 215) {
        ++part;
      }
    }
    if (dark == 0) continue;
    ++columns;
    soft += part;
    ink.left = std::min(ink.left, x);
    ink.right = std::max(ink.right, x);
  }
  ink.softness = columns > 0 ? double(soft) / columns : 0;
  return ink;
}

TEST(QuilletX11Test, WithTheZoomLockedNoInputZoomsAndAKeyZoomLeavesASharpStroke) {
  QTemporaryDir home, data;
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The canvas between the option bar and the zoom panel, in screen points.
  const QRect canvas(quillet.toScreen({100, 150}), quillet.toScreen({830, 600}));
  const QRect zoomField(quillet.toScreen({910, 645}), quillet.toScreen({1050, 710}));
  quillet.keys("ctrl+2");  // the pen
  quillet.drag(line({300, 300}, {700, 380}, 25));
  // The whole stroke, once two looks in a row agree: the live stroke shows
  // before its last samples.
  Ink drawn;
  ASSERT_TRUE(waitFor([&] {
    const Ink now = inkOf(ScreenPart(canvas), canvas);
    const bool settled = now.width() > 350 && now.left == drawn.left && now.right == drawn.right;
    drawn = now;
    return settled;
  }));
  const QImage before = screenshot();

  // The lock menu of the tool bar, its third entry: Collection, Layer, Zoom.
  const QRect menu(quillet.toScreen({850, 60}), quillet.toScreen({1000, 320}));
  const auto toggleZoomLock = [&] {
    const QImage closed = screenshot().copy(menu);
    quillet.click({907, 37});
    if (!waitFor([&] { return ScreenPart(menu).copy(menu) != closed; })) return false;
    quillet.press("Down Down Down Return");
    return true;
  };
  ASSERT_TRUE(toggleZoomLock()) << "the lock menu did not open";
  // The locked zoom row looks disabled: its value is compared in that look.
  QImage lockedField;
  ASSERT_TRUE(waitFor([&] {
    QImage now = ScreenPart(zoomField).copy(zoomField);
    const bool steady = now == lockedField && now != before.copy(zoomField);
    lockedField = std::move(now);
    return steady;
  })) << "the zoom row looks locked";
  quillet.wheel({500, 400}, 4, 3, "ctrl");
  quillet.keys("ctrl+plus ctrl+plus ctrl+minus");
  // A plain wheel pans: once the stroke moved down, every input before it was taken.
  quillet.wheel({500, 400}, 4, 2);
  Ink panned;
  ASSERT_TRUE(waitFor([&] {
    panned = inkOf(ScreenPart(canvas), canvas);
    return panned.top > drawn.top + 20;
  }));
  EXPECT_EQ(panned.left, drawn.left);
  EXPECT_EQ(panned.right, drawn.right);
  EXPECT_TRUE(screenshot().copy(zoomField) == lockedField) << "the zoom panel shows another zoom";

  // Unlocked, five steps of 10 % zoom; the stroke is then drawn anew at 150 %.
  ASSERT_TRUE(toggleZoomLock()) << "the lock menu did not open";
  quillet.keys("ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus");
  Ink zoomed;
  EXPECT_TRUE(waitFor([&] {
    zoomed = inkOf(ScreenPart(canvas), canvas);
    return zoomed.width() > drawn.width() * 1.4 && zoomed.softness < 2.2;
  })) << "width "
      << zoomed.width() << " of " << drawn.width() << ", softness " << zoomed.softness;
  EXPECT_TRUE(quillet.close());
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
  ASSERT_TRUE(waitFor([&] { return logText().contains("Error page: "); })) << logText().toStdString();
  EXPECT_TRUE(logText().contains(R"(Storage connection \"gone\" is unavailable)")) << logText().toStdString();
  EXPECT_TRUE(qletFiles(data.path()).isEmpty());
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, APackCreatedFromThePackManagerIsStoredInTheDataDirectory) {
  QTemporaryDir home, data;
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The shortcut opens the manager over the note; Enter there creates a
  // pack, the editor starts in its name field and Enter saves it.
  quillet.keys("ctrl+alt+p");
  const QByteArray manager = shownWindow("Packs");
  ASSERT_FALSE(manager.isEmpty());
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(manager)});
  run("xdotool", {"key", "Return"});
  const QByteArray editor = shownWindow("Create pack");
  ASSERT_FALSE(editor.isEmpty());
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(editor)});
  run("xdotool", {"type", "--delay", "20", "Shapes"});
  run("xdotool", {"key", "Return"});
  const QString stored = data.path() + "/Packs/Shapes.qlet";
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(stored); })) << logOf(home.path()).toStdString();
  EXPECT_TRUE(zipEntry(stored, "META-INF/quillet.json").contains("\"Shapes\""));
  run("xdotool", {"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return shownWindows("^Packs$").isEmpty(); }));
  EXPECT_TRUE(quillet.close());
}

// Turns on shape detection for the note's pen, as its options would, with
// a rest of `restSeconds` before a stroke becomes a shape.
bool detectShapesWithThePen(const QString& file, const QString& scratch, double restSeconds) {
  QJsonArray tools = noteTools(file);
  bool found = false;
  for (QJsonValueRef tool : tools) {
    QJsonObject object = tool.toObject();
    if (object.value("type") != "pen") continue;
    object.insert("shapeDetectionEnabled", true);
    object.insert("shapeDetectionTime", restSeconds);
    tool = object;
    found = true;
  }
  return found && replaceTools(file, scratch, tools);
}

TEST(QuilletX11Test, ACircleDrawnAndHeldStillBecomesAShape) {
  QTemporaryDir home, data, scratch;
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  // A rest far longer than the wait between two moves of trace(), so only
  // the rest at the end counts.
  ASSERT_TRUE(detectShapesWithThePen(note, scratch.path(), 3));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+2");
  // The recogniser looks at strokes of 64 moves or more.
  std::vector<QPoint> circle;
  for (int i = 0; i <= 72; ++i) {
    const double angle = i * 3.14159265358979 / 36;
    circle.push_back(QPoint(640, 400) + QPoint(int(150 * std::cos(angle)), int(150 * std::sin(angle))));
  }
  ASSERT_TRUE(quillet.trace(circle));
  // The pen stays down until the rest has made the stroke a shape, which
  // the autosave writes: however slowly a loaded machine gets there.
  EXPECT_TRUE(waitFor([&] { return elementTypes(note) == QStringList{"shape"}; }))
      << elementTypes(note).join(", ").toStdString();
  quillet.release();
  EXPECT_TRUE(quillet.close());
}

// A right click that picks a pen stroke. The select tool picks a stroke
// where its centre line runs, within half a pixel, however wide the stroke
// shows, and the one point surely on that line is where the drag pressed:
// a loaded machine merges the moves after it, and the line then runs
// between the points that were kept (a click on the middle of the ink
// missed about once in ten loaded runs).
void rightClickStrokeAt(const QuilletRun& quillet, QPoint pressedInWindow) { quillet.click(pressedInWindow, 3); }

// The region of the app bar where two screenshots differ.
QRect changedAppBar(const QImage& a, const QImage& b, QPoint origin) {
  QRect changed;
  for (int y = origin.y(); y < origin.y() + 70; ++y)
    for (int x = origin.x(); x < std::min(a.width(), b.width()); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  return changed;
}

// The app bar's pixels that changed from `before` to `changed` and are back
// to `before` in `after`.
QRect revertedInAppBar(const QImage& before, const QImage& changed, const QImage& after, QPoint origin) {
  QRect reverted;
  const int width = std::min({before.width(), changed.width(), after.width()});
  for (int y = origin.y(); y < origin.y() + 70; ++y)
    for (int x = origin.x(); x < width; ++x)
      if (before.pixel(x, y) != changed.pixel(x, y) && after.pixel(x, y) == before.pixel(x, y))
        reverted |= QRect(x, y, 1, 1);
  return reverted;
}

TEST(QuilletX11Test, SaveInTheQuestionTheWindowManagerCloseAsksWritesAndExitsZero) {
  if (!haveWmctrl()) GTEST_SKIP() << "wmctrl is not installed";
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QImage blank = screenshot();
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));
  quillet.keys("ctrl+2");
  quillet.drag(stroke);
  // Closed as soon as the ink shows: the stroke's end may still be on its
  // way into the document, and the question must count it.
  ASSERT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) > 20; }));
  EXPECT_TRUE(qletFiles(data.path()).isEmpty()) << "nothing written without autosave";

  quillet.closeByWindowManager();
  const QByteArray question = quillet.waitForQuestion();
  ASSERT_FALSE(question.isEmpty()) << "an edited note asks before it closes";
  quillet.answer(question, {"Return"});  // Save
  ASSERT_TRUE(quillet.exitsWithZero());
  const QStringList files = qletFiles(data.filePath("Documents"));
  ASSERT_EQ(files.size(), 1) << qletFiles(data.path()).join(", ").toStdString();
  EXPECT_EQ(elementTypes(files.front()), QStringList{"pen"});
}

TEST(QuilletX11Test, TheAppBarShowsUnsavedAfterAStrokeAndSavedAfterCtrlS) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QImage beforePen = screenshot();
  quillet.keys("ctrl+2");
  // The pen is chosen and its bar shown before the saved look is taken: a
  // steady screen alone may still be the one from before the key arrived.
  QImage saved;
  ASSERT_TRUE(waitFor([&] {
    const QImage a = screenshot();
    saved = screenshot();
    return !a.isNull() && a == saved && a != beforePen;
  }));
  const QPoint origin = quillet.origin();
  quillet.drag(line({300, 320}, {800, 420}, 25));
  // The save button takes its unsaved look; the undo button, which can now
  // step back, changes too and stays so after the save.
  QImage unsaved;
  ASSERT_TRUE(waitFor([&] {
    const QImage a = screenshot();
    unsaved = screenshot();
    return a == unsaved && changedAppBar(saved, unsaved, origin).isValid();
  }));
  quillet.keys("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return qletFiles(data.filePath("Documents")).size() == 1; }));
  // What the save turned back is the save button alone, in its saved look.
  QRect button;
  EXPECT_TRUE(waitFor([&] {
    const QImage after = screenshot();
    button = revertedInAppBar(saved, unsaved, after, origin);
    return button.isValid() && button.width() < 60 && button.height() < 60 && sameIn(saved, after, button);
  })) << button.x()
      << "," << button.y() << " " << button.width() << "x" << button.height();
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, AFileNamedThatIsNotThereIsSaidAndDrawingSavesItUnderThatName) {
  QTemporaryDir home, data, elsewhere;
  const QString named = elsewhere.filePath("Plans.qlet");
  QuilletRun quillet(home.path(), {"-p", data.path(), named});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(waitFor([&] { return logOf(home.path()).contains("was not found"); }))
      << logOf(home.path()).toStdString();
  EXPECT_TRUE(logOf(home.path()).contains(named.toUtf8())) << logOf(home.path()).toStdString();
  EXPECT_FALSE(QFile::exists(named));
  quillet.keys("ctrl+2");
  quillet.drag(line({300, 320}, {800, 420}, 25));
  // Autosave writes it where the user said, under the name given, and nowhere else.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(named) && elementTypes(named) == QStringList{"pen"}; }));
  EXPECT_TRUE(qletFiles(data.path()).isEmpty()) << qletFiles(data.path()).join(", ").toStdString();
  const QJsonObject metadata = QJsonDocument::fromJson(zipEntry(named, "META-INF/quillet.json")).object();
  EXPECT_EQ(metadata.value("name").toString(), "Plans");
  EXPECT_TRUE(quillet.close());
}

// A data folder the program may read but not write: its user's own rights
// taken away, or, run as root (whom rights do not stop), the program run as
// another user.
struct ReadOnlyData {
  QStringList runAs;
  QString data;
  // The rights come back, so the temporary folders can go.
  ~ReadOnlyData() {
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!data.isEmpty())
      for (const QString& folder : {data, data + "/Documents"}) QFile::setPermissions(folder, all);
  }
  bool prepare(const QString& home, const QString& data) {
    this->data = data;
    if (geteuid() == 0) {
      if (QStandardPaths::findExecutable("setpriv").isEmpty()) return false;
      QFile::setPermissions(home, QFileDevice::Permissions(0x7777));
      for (const QString& folder : {data, data + "/Documents"})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
      // The program keeps what it writes to its user alone: the other user
      // is let read the notes.
      for (const QString& note : qletFiles(data))
        QFile::setPermissions(note, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
      runAs = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      return true;
    }
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
    return QFile::setPermissions(data + "/Documents", readable) && QFile::setPermissions(data, readable);
  }
};

TEST(QuilletX11Test, AReadOnlyDataFolderStillOpensTheNoteAndSaysWhatCannotBeKept) {
  if (!haveWmctrl()) GTEST_SKIP() << "wmctrl is not installed";
  QTemporaryDir home, data, otherHome;
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  const QString note = saveANote(home.path(), data.path(), stroke);
  ASSERT_FALSE(note.isEmpty());
  QDir(data.filePath("DocumentStates")).removeRecursively();
  QFile stored(note);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray bytes = stored.readAll();
  stored.close();
  ReadOnlyData readOnly;
  if (!readOnly.prepare(otherHome.path(), data.path())) GTEST_SKIP() << "setpriv is not installed";

  QuilletRun quillet(otherHome.path(), {"-p", data.path(), note}, readOnly.runAs);
  ASSERT_TRUE(quillet.waitUntilShown());
  // The note is shown, not an error page: its stroke is on the canvas (where
  // depends on the camera, which no view state brings back), and the user
  // hears what is not kept.
  const QRect canvas(quillet.toScreen({100, 150}), QSize(1000, 400));
  EXPECT_TRUE(waitFor([&] { return darkPixels(canvas) > 100; }));
  ASSERT_TRUE(waitFor([&] { return logOf(otherHome.path()).contains("will not be kept"); }))
      << logOf(otherHome.path()).toStdString();
  EXPECT_FALSE(logOf(otherHome.path()).contains("Error page")) << logOf(otherHome.path()).toStdString();

  // An edit cannot be saved: the autosave says why on screen.
  quillet.keys("ctrl+2");
  quillet.drag(line({300, 500}, {800, 560}, 25));
  ASSERT_TRUE(waitFor([&] { return logOf(otherHome.path()).contains("The document could not be saved"); }))
      << logOf(otherHome.path()).toStdString();

  // Close, Save: the save fails, the question says why and offers Discard or
  // Cancel; Cancel (the default) keeps the window, Discard closes it.
  QByteArray failed = quillet.saveOnClose();
  ASSERT_FALSE(failed.isEmpty()) << "a failed save asks again";
  quillet.answer(failed, {"Return"});
  ASSERT_TRUE(waitFor([&] {
    return shownWindows("^Are you sure").isEmpty();
  }));
  EXPECT_TRUE(quillet.isRunning()) << "Cancel keeps the window";
  failed = quillet.saveOnClose();
  ASSERT_FALSE(failed.isEmpty());
  quillet.answer(failed, {"shift+Tab", "space"});  // Discard
  EXPECT_TRUE(quillet.exitsWithZero());
  QFile after(note);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes) << "nothing was written over the note";
}

TEST(QuilletX11Test, ADamagedPageIsShownAsSuchAndOutlivesAStrokeAndTheAutosave) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 320}, {800, 420}, 25));
  ASSERT_FALSE(note.isEmpty());
  // The first page's entry cut in half, as an interrupted write of another program leaves it.
  QString entry;
  for (const QByteArray& name : zipEntryNames(note))
    if (name.startsWith("QLET/pages/")) entry = QString::fromUtf8(name);
  ASSERT_FALSE(entry.isEmpty());
  const QByteArray page = zipEntry(note, entry);
  const QByteArray damaged = page.left(page.size() / 2);
  QDir(scratch.path()).mkpath(QFileInfo(entry).path());
  QFile cut(scratch.filePath(entry));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(damaged);
  cut.close();
  QProcess zip;
  zip.setWorkingDirectory(scratch.path());
  zip.start("zip", {"-q", note, entry});
  ASSERT_TRUE(zip.waitForFinished(kWait) && zip.exitCode() == 0);
  ASSERT_EQ(zipEntry(note, entry), damaged);

  // Autosave at once, so a stroke would be written before the window goes.
  writePreferences(home.path(), {{"delayed_autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] { return logOf(home.path()).contains("could not be read"); }))
      << logOf(home.path()).toStdString();
  EXPECT_TRUE(waitFor([&] { return logOf(home.path()).contains("Told the user: The page"); }))
      << logOf(home.path()).toStdString();
  quillet.keys("ctrl+2");
  quillet.drag(line({300, 500}, {800, 560}, 25));
  // Closing waits for every save still running: past the autosave.
  EXPECT_TRUE(quillet.close());
  EXPECT_EQ(zipEntry(note, entry), damaged) << "the damaged entry, byte for byte";
}

TEST(QuilletX11Test, ADensePageShowsBakedAndAStrokeDrawnOnItShowsAndIsSaved) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 420}, {800, 440}, 25));
  ASSERT_FALSE(note.isEmpty());
  constexpr int kCopies = 4000;
  ASSERT_TRUE(thickenFirstStroke(note, scratch.path(), kCopies));

  writePreferences(home.path(), {{"delayed_autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The band of copies, inside the strokes' reach whatever their width.
  const QRect band(320, 260, 460, 120);
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, band) > band.width() * band.height() * 8 / 10; }))
      << inkIn(quillet, band);
  quillet.keys("ctrl+2");
  quillet.drag(line({300, 600}, {800, 640}, 25));
  EXPECT_TRUE(waitFor([&] { return inkAround(quillet, {550, 620}, {40, 40}) > 20; }));
  EXPECT_TRUE(waitFor([&] { return elementTypes(note).size() == kCopies + 2; })) << elementTypes(note).size();
  EXPECT_GT(inkIn(quillet, band), band.width() * band.height() * 8 / 10) << "the page is still shown";
  EXPECT_TRUE(quillet.close());
}

// The media type of a copied selection on the system clipboard, read by
// another program.
QByteArray clipboardSelection() {
  return run("xclip", {"-selection", "clipboard", "-t", "application/x-quillet-page", "-o"});
}

TEST(QuilletX11Test, TwoStrokesAreSelectedMovedTurnedUndoneCutAndPastedBack) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const auto inkIn = [&](const QRect& inWindow) {
    return darkPixels(QRect(quillet.toScreen(inWindow.topLeft()), inWindow.size()));
  };
  // Two slanted strokes; the checks look at their middle parts, clear of the
  // selection box's frame and handles.
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));  // the pen
  quillet.drag(line({300, 320}, {450, 360}, 15));
  quillet.drag(line({300, 400}, {450, 440}, 15));
  const QRect first(341, 328, 68, 24), second(341, 408, 68, 24);
  ASSERT_TRUE(waitFor([&] { return inkIn(first) > 15 && inkIn(second) > 15; }));

  // The first tool selects by lasso: a loop around both strokes. The box
  // shows, its rotate handle's stem above its top centre (clear of the
  // loop), before the box is taken.
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  quillet.drag(
      {{270, 280}, {370, 270}, {480, 280}, {490, 370}, {480, 470}, {370, 480}, {270, 470}, {260, 370}, {270, 285}});
  const QRect stem(372, 285, 7, 30);
  ASSERT_TRUE(waitFor([&] { return framePixels(stem.translated(quillet.origin())) > 10; })) << "the box shows";
  // Moved by its box 150 pixels to the right.
  quillet.drag(line({375, 380}, {525, 380}, 15));
  const QRect movedFirst = first.translated(150, 0), movedSecond = second.translated(150, 0);
  ASSERT_TRUE(waitFor([&] { return inkIn(first) == 0 && inkIn(movedFirst) > 15 && inkIn(movedSecond) > 15; }))
      << inkIn(first) << " " << inkIn(movedFirst);

  // The rotate handle, 60 pixels above the box's top centre, swung a quarter
  // turn about the box's centre (525, 380): the strokes stand upright.
  std::vector<QPoint> arc;
  for (int i = 0; i <= 15; ++i) {
    const double a = -std::numbers::pi / 2 + (std::numbers::pi / 2) * i / 15;
    arc.emplace_back(525 + int(std::lround(120 * std::cos(a))), 380 + int(std::lround(120 * std::sin(a))));
  }
  quillet.drag(arc);
  // Where the lower halves of the turned strokes lie, and the right half of
  // where the first one was: no turned stroke crosses it.
  const QRect turnedFirst(553, 370, 24, 44), turnedSecond(473, 370, 24, 44);
  const QRect movedFirstRight(515, 328, 44, 24);
  ASSERT_TRUE(waitFor([&] {
    return inkIn(movedFirstRight) == 0 && inkIn(turnedFirst) > 10 && inkIn(turnedSecond) > 10;
  })) << inkIn(movedFirstRight)
      << " " << inkIn(turnedFirst) << " " << inkIn(turnedSecond);

  // Each drag is one undo step: two take the strokes back where they were drawn.
  quillet.keys("ctrl+z");
  ASSERT_TRUE(waitFor([&] { return inkIn(turnedFirst) == 0 && inkIn(movedFirstRight) > 10; }));
  quillet.keys("ctrl+z");
  ASSERT_TRUE(waitFor([&] { return inkIn(movedFirst) == 0 && inkIn(first) > 15 && inkIn(second) > 15; }));

  // Cut: the strokes leave the page and another program reads them from
  // the clipboard; pasted at the pointer they come back.
  quillet.keys("ctrl+x");
  ASSERT_TRUE(waitFor([&] { return inkIn(first) == 0 && inkIn(second) == 0; }));
  const QByteArray copied = clipboardSelection();
  // Both strokes, each in "layers" and in "content".
  EXPECT_EQ(copied.count("\"points\""), 4) << copied.toStdString();
  const QPoint at = quillet.toScreen({300, 320});
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
  quillet.keys("ctrl+v");
  ASSERT_TRUE(waitFor(
      [&] { return inkIn(first.adjusted(-10, -10, 10, 10)) > 15 && inkIn(second.adjusted(-10, -10, 10, 10)) > 15; }));

  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    const QStringList files = qletFiles(data.filePath("Documents"));
    return files.size() == 1 && elementTypes(files.front()) == QStringList({"pen", "pen"});
  }));
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, ARightClickedStrokeIsDeletedFromItsContextMenu) {
  QTemporaryDir home, data;
  // By default the right button reaches the pen; here it stays with the tool.
  writePreferences(home.path(), {{"autosave", false}, {"input_configuration", R"({"rightMouse": -2})"}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // Two pen strokes far enough apart for the menu to open between them.
  const QRect first(341, 328, 68, 24), second(341, 608, 68, 24);
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  for (const QRect& middle : {first, second})
    quillet.drag(line(middle.topLeft() - QPoint(41, 8), middle.bottomRight() + QPoint(41, 8), 15));
  const auto inkIn = [&](const QRect& inWindow) {
    return darkPixels(QRect(quillet.toScreen(inWindow.topLeft()), inWindow.size()));
  };
  ASSERT_TRUE(waitFor([&] { return inkIn(first) > 15 && inkIn(second) > 15; }));

  // With the select tool a right click on the first stroke selects it and
  // opens the menu below the pointer, where the page was blank (below the
  // stroke and its selection frame).
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  const QRect menuText(315, 385, 120, 130);
  ASSERT_EQ(inkIn(menuText), 0);
  rightClickStrokeAt(quillet, first.topLeft() - QPoint(41, 8));
  ASSERT_TRUE(waitFor([&] { return inkIn(menuText) > 20; }));
  // Cut, Copy, Duplicate, Delete.
  quillet.press("Down Down Down Down Return");
  ASSERT_TRUE(waitFor([&] { return inkIn(menuText) == 0 && inkIn(first) == 0; })) << inkIn(first);
  EXPECT_GT(inkIn(second), 15);

  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    const QStringList files = qletFiles(data.filePath("Documents"));
    return files.size() == 1 && elementTypes(files.front()) == QStringList({"pen"});
  }));
  EXPECT_TRUE(quillet.close());
}

}  // namespace

// A note the program saved, whose tool bar then becomes: select, pen, an
// eraser that cuts strokes, one that removes them, a laser whose trail is
// gone a second after drawing, and a spacer that moves things down.
bool useErasingTools(const QString& file, const QString& scratch) {
  QJsonArray tools = selectAndPen(file);
  if (tools.isEmpty()) return false;
  tools.append(QJsonObject{{"type", "eraser"}, {"id", "cut"}, {"mode", "stroke"}, {"strokeWidth", 8}});
  tools.append(QJsonObject{{"type", "eraser"}, {"id", "remove"}, {"mode", "path"}, {"strokeWidth", 8}});
  tools.append(QJsonObject{{"type", "laser"}, {"id", "laser"}, {"duration", 0.5}, {"hideDuration", 0.5}});
  tools.append(QJsonObject{{"type", "spacer"}, {"id", "spacer"}, {"axis", "vertical"}});
  return replaceTools(file, scratch, tools);
}

TEST(QuilletX11Test, OneFastEraserMoveCutsOrRemovesAStrokeTheLaserFadesAndTheSpacerOpensSpace) {
  QTemporaryDir home, data, scratch;
  // Only Ctrl+S writes, so each check below reads what that save wrote.
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveANote(home.path(), data.path(), line({300, 300}, {900, 300}, 30));
  ASSERT_FALSE(note.isEmpty());
  ASSERT_TRUE(useErasingTools(note, scratch.path()));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {600, 300}, {20, 20}) > 0; })) << "the stored stroke shows";
  quillet.keys("ctrl+2");
  quillet.drag(line({300, 500}, {900, 500}, 30));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {600, 500}, {600, 20}) > 100; }));

  // The cutting eraser (radius 8), in one move from above the upper stroke to below it.
  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.drag({{600, 240}, {600, 380}});
  EXPECT_TRUE(waitFor([&] {
    return inkAround(quillet, {600, 300}, {8, 20}) == 0 && inkAround(quillet, {400, 300}, {20, 20}) > 0 &&
           inkAround(quillet, {800, 300}, {20, 20}) > 0;
  })) << "the stroke is cut where the eraser crossed it and stays on both sides";

  // The removing eraser, crossing the lower stroke in one move.
  ASSERT_TRUE(quillet.chooseTool("ctrl+4"));
  quillet.drag({{450, 420}, {450, 580}});
  EXPECT_TRUE(waitFor([&] {
    return inkAround(quillet, {600, 500}, {640, 24}) == 0;
  })) << "the whole lower stroke is gone";
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    return elementTypes(note) == (QStringList{"pen", "pen"});
  })) << elementTypes(note).join(", ").toStdString();

  // The laser draws in red and its trail fades away on its own.
  ASSERT_TRUE(quillet.chooseTool("ctrl+5"));
  const std::vector<QPoint> pointer = line({300, 450}, {900, 450}, 30);
  const auto redAlong = [&] {
    const QImage shot = screenshot();
    int red = 0;
    for (const QPoint& p : pointer) {
      const QColor c(shot.pixel(quillet.toScreen(p)));
      red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
    }
    return red;
  };
  quillet.drag(pointer);
  EXPECT_TRUE(waitFor([&] { return redAlong() > 10; })) << "the trail shows";
  EXPECT_TRUE(waitFor([&] { return redAlong() == 0; })) << "and is gone after its time";

  // The spacer dragged down from above the pieces of the upper stroke moves them down.
  ASSERT_TRUE(quillet.chooseTool("ctrl+6"));
  quillet.drag(line({200, 260}, {200, 360}, 10));
  EXPECT_TRUE(waitFor([&] {
    return inkAround(quillet, {400, 300}, {20, 20}) == 0 && inkAround(quillet, {400, 400}, {20, 20}) > 0 &&
           inkAround(quillet, {800, 400}, {20, 20}) > 0;
  })) << "the pieces moved 100 down";
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return elementTypes(note) == (QStringList{"pen", "pen"}); }));
  EXPECT_TRUE(quillet.close());
}

// The top-left corners of the image elements of a saved note, in page order.
std::vector<QPointF> imagePositions(const QString& file) {
  std::vector<QPointF> positions;
  for (const QByteArray& entry : zipEntryNames(file)) {
    if (!entry.startsWith("QLET/pages/") || !entry.endsWith(".json")) continue;
    const QJsonObject page = QJsonDocument::fromJson(zipEntry(file, QString::fromUtf8(entry))).object();
    for (const QJsonValue& layer : page.value("layers").toArray())
      for (const QJsonValue& value : layer.toObject().value("content").toArray()) {
        const QJsonObject element = value.toObject();
        if (element.value("type") != "image") continue;
        const QJsonObject at = element.value("position").toObject();
        positions.emplace_back(at.value("x").toDouble(), at.value("y").toDouble());
      }
  }
  return positions;
}

// Types the text into the dialog of that title, whose field has the focus
// when it opens, and confirms it; false when it does not come or stays.
bool typeIntoDialog(const QString& title, const QString& text) {
  const QString name = "^" + title + "$";
  QByteArray dialog;
  if (!waitFor([&] {
        dialog = shownWindows(name).value(0);
        return !dialog.isEmpty();
      }))
    return false;
  run("xdotool", {"windowactivate", "--sync", dialog});
  run("xdotool", {"type", "--delay", "20", text});
  run("xdotool", {"key", "Return"});
  return waitFor([&] { return shownWindows(name).isEmpty(); });
}

// Picks the file in the import dialog that a tap of the asset tool opens.
bool chooseInImportDialog(const QString& path) { return typeIntoDialog("Image", path); }

TEST(QuilletX11Test, AnImageImportedWithTheAssetToolLandsWhereTheTapWas) {
  QTemporaryDir home, data, scratch;
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  // The asset tool for images, as the seventh tool of the bar.
  QJsonArray tools = noteTools(note);
  tools.append(QJsonObject{{"type", "asset"}, {"importType", "image"}});
  ASSERT_EQ(tools.size(), 7);
  ASSERT_TRUE(replaceTools(note, scratch.path(), tools));
  const QString picture = scratch.filePath("red.png");
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(picture));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The note is open, not still loading: a tap on the loading screen is
  // taken once the editor is laid out, where the page lies elsewhere.
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(370, 20, 560, 45)) > 100; }));
  ASSERT_TRUE(quillet.chooseTool("ctrl+7"));
  const QPoint first(600, 420);
  const QPoint second = first + QPoint(150, 90);
  quillet.click(first);
  ASSERT_TRUE(chooseInImportDialog(picture));
  ASSERT_TRUE(waitFor([&] { return imagePositions(note).size() == 1; })) << elementTypes(note).join(", ").toStdString();
  quillet.click(second);
  ASSERT_TRUE(chooseInImportDialog(picture));
  ASSERT_TRUE(waitFor([&] { return imagePositions(note).size() == 2; }));
  // Each landed at its own tap: the second as far from the first as the taps were.
  const std::vector<QPointF> at = imagePositions(note);
  EXPECT_NEAR(at[1].x() - at[0].x(), 150, 0.5);
  EXPECT_NEAR(at[1].y() - at[0].y(), 90, 0.5);
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, ALabelIsTypedContinuedBelowWithCtrlEnterSavedAndShownAfterARestart) {
  QTemporaryDir home, data, scratch;
  const QString note = labelToolNote(home.path(), data.path(), scratch.path());
  ASSERT_FALSE(note.isEmpty());

  {
    QuilletRun quillet(home.path(), {"-p", data.path(), note});
    ASSERT_TRUE(quillet.waitUntilShown());
    quillet.keys("ctrl+2");
    quillet.click({400, 400});
    const QRect label(390, 385, 500, 60);
    // Plain keys only: xdotool maps a letter the keyboard lacks (such as ö)
    // onto a spare key just for the moment of the press, and a loaded
    // machine reads the key after the mapping is gone. Other scripts are
    // typed through input-method events in the label handler's tests.
    ASSERT_EQ(typeEachSeen(quillet, {"H", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, label), QString());
    quillet.press("ctrl+Return");
    quillet.press("s e c o n d");
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(390, 420, 300, 60)) > 0; })) << "the next label shows below";
    // Another tool ends the editing, which sends the label to the document
    // (the editor's shortcuts rest while a label is edited, so its button);
    // a save asked before the label got there is asked again.
    quillet.click({498, 37});
    const QStringList expected{QStringLiteral("Hello world\n"), "second"};
    EXPECT_TRUE(waitFor([&] {
      if (labelTexts(note) == expected) return true;
      quillet.keys("ctrl+s");
      return false;
    })) << labelTexts(note).join(" | ").toStdString();
    EXPECT_TRUE(quillet.close());
  }
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, QRect(390, 385, 300, 100)) > 50; })) << "the labels show again";
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, CtrlKFindsAnUnsavedLabelAndEnterMovesTheCanvasToIt) {
  QTemporaryDir home, data, scratch;
  const QString note = labelToolNote(home.path(), data.path(), scratch.path());
  ASSERT_FALSE(note.isEmpty());

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+2");
  quillet.click({600, 500});
  const QRect label(590, 485, 300, 60);
  for (const QString& key : QStringList{"n", "e", "e", "d", "l", "e"}) {
    const int before = inkIn(quillet, label);
    quillet.press(key);
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > before; })) << key.toStdString();
  }
  // Another tool ends the editing: the label is in the document, not in the file.
  quillet.click({498, 37});
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > 50; }));
  EXPECT_TRUE(labelTexts(note).isEmpty());

  // The search opens as a popup window of its own; once it is there, the
  // keys the main window gets go to its field.
  const int windows = quillet.visibleWindows();
  quillet.keys("ctrl+k");
  ASSERT_TRUE(waitFor([&] { return quillet.visibleWindows() > windows; }));
  quillet.press("n e e d l e");
  // The list comes after the debounce; Enter before it opens the first result once it is there.
  quillet.press("Return");
  // The camera moves to the label's place: it leaves where it was drawn.
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, label) < 10; })) << "the label stays where it was";
  EXPECT_TRUE(labelTexts(note).isEmpty());
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"needle"}; }));
  EXPECT_TRUE(quillet.close());
}

namespace {

// A note the program saved, whose tool bar then becomes: select, pen, a
// rectangle, a rectangle drawn from its centre, the polygon and a stamp of
// one 40 by 20 rectangle.
bool usePlacingTools(const QString& file, const QString& scratch) {
  QJsonArray tools = selectAndPen(file);
  if (tools.isEmpty()) return false;
  const QJsonObject rectangle{{"type", "shape"}, {"strokeWidth", 4}, {"shape", QJsonObject{{"type", "rectangle"}}}};
  const QJsonObject box{{"type", "shape"},
                        {"id", "box"},
                        {"firstPosition", QJsonObject{{"x", 0}, {"y", 0}}},
                        {"secondPosition", QJsonObject{{"x", 40}, {"y", 20}}},
                        {"property", rectangle}};
  tools.append(QJsonObject{{"type", "shape"}, {"id", "square"}, {"property", rectangle}});
  tools.append(QJsonObject{{"type", "shape"}, {"id", "centred"}, {"property", rectangle}, {"drawFromCenter", true}});
  tools.append(QJsonObject{
      {"type", "polygon"}, {"id", "polygon"}, {"property", QJsonObject{{"type", "polygon"}, {"strokeWidth", 4}}}});
  tools.append(
      QJsonObject{{"type", "stamp"},
                  {"id", "stamp"},
                  {"component", QJsonObject{{"name", "Box"}, {"item", QJsonObject{{"elements", QJsonArray{box}}}}}}});
  return replaceTools(file, scratch, tools);
}

}  // namespace

TEST(QuilletX11Test, AMarkdownLabelIsWrittenAndItsFormulaTypeset) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  QJsonArray tools = noteTools(note);
  ASSERT_FALSE(tools.isEmpty());
  tools.insert(1, QJsonObject{{"type", "label"}, {"id", "label"}, {"mode", "markdown"}, {"scale", 2.0}});
  ASSERT_TRUE(replaceTools(note, scratch.path(), tools));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+2");
  quillet.click({400, 400});
  const QRect label(390, 385, 600, 160);
  int ink = inkIn(quillet, label);
  for (const QString& key : QStringList{"numbersign", "space", "T", "o", "p", "Return", "Return", "dollar", "x",
                                        "asciicircum", "2", "dollar"}) {
    quillet.press(key);
    if (key != "space" && key != "Return") {
      ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > ink; })) << key.toStdString();
    }
    ink = inkIn(quillet, label);
  }
  const QImage editing = screenshot();
  // Another tool ends the editing: the heading loses its "#", the formula
  // its dollars and caret.
  quillet.click({498, 37});  // the select tool, first of the bar
  QString text;
  EXPECT_TRUE(waitFor([&] {
    for (const QJsonValue& element : storedElements(note))
      if (element.toObject().value("type") == "markdown") text = element.toObject().value("text").toString();
    if (!text.isEmpty()) return true;
    quillet.keys("ctrl+s");
    return false;
  }));
  EXPECT_EQ(text, "# Top\n\n$x^2$");
  // The formula's line, typeset once the engine is up.
  const QRect formulaLine(QPoint(395, 435), QSize(200, 60));
  QImage shown;
  EXPECT_TRUE(waitFor([&] {
    shown = screenshot();
    return shown.copy(formulaLine.translated(quillet.origin())) != editing.copy(formulaLine.translated(quillet.origin())) &&
           darkPixels(shown, formulaLine.translated(quillet.origin())) > 20;
  }));
  const QString kept = qEnvironmentVariable("QUILLET_X11_SCREENSHOT");
  if (!kept.isEmpty()) {
    editing.save(kept + ".editing.png");
    shown.save(kept);
  }
  EXPECT_TRUE(quillet.close());
}

// A note of the placing tests: saved with one short stroke low on the
// page, then given the tool bar `tools` makes of it; empty when a step fails.
QString placingNote(const QString& home, const QString& data, const QString& scratch,
                    const std::function<bool(const QString& note, const QString& scratch)>& tools) {
  const QString note = saveANote(home, data, line({200, 700}, {260, 700}, 6));
  if (note.isEmpty() || !tools(note, scratch)) return {};
  return note;
}
// Whether the program shows that note, its stroke drawn.
bool showsPlacingNote(QuilletRun& quillet) {
  return quillet.waitUntilShown() && waitFor([&] { return inkAround(quillet, {230, 700}, {20, 20}) > 0; });
}

TEST(QuilletX11Test, ASquareWithShiftACentredShapeABezierPolygonAndAStampLandAsDrawn) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = placingNote(home.path(), data.path(), scratch.path(), usePlacingTools);
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(showsPlacingNote(quillet)) << "the stored stroke shows";

  // Shift keeps a square of the drag's larger side.
  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  run("xdotool", {"keydown", "shift"});
  quillet.drag(line({300, 150}, {420, 210}, 12));
  run("xdotool", {"keyup", "shift"});
  ASSERT_TRUE(waitFor([&] {
    return inkAround(quillet, {300, 210}, {8, 40}) > 0 && inkAround(quillet, {360, 270}, {40, 8}) > 0;
  })) << "the square's left and bottom sides show";

  // A tool drawing from the centre: the press point is the middle.
  ASSERT_TRUE(quillet.chooseTool("ctrl+4"));
  quillet.drag(line({700, 200}, {760, 240}, 6));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {640, 200}, {8, 40}) > 0; })) << "the left side, mirrored";

  // A polygon: two points, handles pulled out of the second and one of them
  // dragged, a third point; choosing the next tool finishes it.
  ASSERT_TRUE(quillet.chooseTool("ctrl+5"));
  quillet.click({300, 400});
  quillet.click({450, 400});
  quillet.drag(line({520, 470}, {500, 460}, 4));
  quillet.drag(line({400, 340}, {420, 320}, 4));
  quillet.click({450, 550});
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {450, 480}, {60, 20}) > 0; })) << "the polygon's last side shows";

  // The stamp: fitted to a drag, then at its own size where clicked.
  ASSERT_TRUE(quillet.chooseTool("ctrl+6"));
  quillet.drag(line({800, 450}, {900, 500}, 10));
  quillet.click({1000, 450});
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {1000, 460}, {8, 20}) > 0; })) << "the clicked stamp shows";

  quillet.keys("ctrl+s");
  QJsonArray elements;
  ASSERT_TRUE(waitFor([&] {
    elements = storedElements(note);
    return elements.size() == 6;
  })) << elementTypes(note).join(", ").toStdString();
  QStringList types;
  for (const QJsonValue& e : elements) types << e.toObject().value("type").toString();
  EXPECT_EQ(types, (QStringList{"pen", "shape", "shape", "polygon", "shape", "shape"}));

  auto size = [&](int i) {
    const QJsonObject e = elements[i].toObject();
    return pointOf(e.value("secondPosition")) - pointOf(e.value("firstPosition"));
  };
  EXPECT_EQ(size(1), QPointF(120, 120)) << "a square";
  EXPECT_EQ(size(2), QPointF(120, 80)) << "twice the drag, about the press point";
  EXPECT_EQ(size(4), QPointF(100, 50)) << "the stamp fitted to the drag";
  EXPECT_EQ(size(5), QPointF(40, 20)) << "the stamp at its own size";

  const QJsonArray points = elements[3].toObject().value("points").toArray();
  ASSERT_EQ(points.size(), 3);
  const QJsonObject curved = points[1].toObject();
  const QPointF at(curved.value("x").toDouble(), curved.value("y").toDouble());
  const QPointF in = pointOf(curved.value("handleIn")) - at, out = pointOf(curved.value("handleOut")) - at;
  EXPECT_EQ(out, QPointF(-30, -80)) << "the dragged handle";
  EXPECT_EQ(in, -out) << "and its mirror";
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, ABarcodeIsAskedForPlacedByAClickAndADragAndReadsBackFromTheSavedNote) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = placingNote(home.path(), data.path(), scratch.path(), [](const QString& file, const QString& dir) {
    QJsonArray tools = selectAndPen(file);
    tools.append(QJsonObject{{"type", "barcode"}, {"id", "code"}, {"barcodeType", "qrCode"}});
    return tools.size() == 3 && replaceTools(file, dir, tools);
  });
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(showsPlacingNote(quillet)) << "the stored stroke shows";

  const QString text = QStringLiteral("Quillet X11 barcode");
  quillet.keys("ctrl+3");
  ASSERT_TRUE(typeIntoDialog("Enter the text", text));
  // A click centres the code at its own size; a drag fits it, square.
  quillet.click({400, 350});
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {400, 350}, {200, 200}) > 500; })) << "the clicked code shows";
  quillet.drag(line({700, 150}, {900, 230}, 10));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {800, 250}, {180, 180}) > 500; })) << "the dragged code shows";

  quillet.keys("ctrl+s");
  QJsonArray elements;
  ASSERT_TRUE(waitFor([&] {
    elements = storedElements(note);
    return elements.size() == 3;
  })) << elementTypes(note).join(", ").toStdString();
  QStringList types;
  for (const QJsonValue& e : elements) types << e.toObject().value("type").toString();
  EXPECT_EQ(types, (QStringList{"pen", "svg", "svg"}));
  auto size = [&](int i) {
    const QJsonObject e = elements[i].toObject();
    return QSizeF(e.value("width").toDouble(), e.value("height").toDouble());
  };
  EXPECT_EQ(size(1), QSizeF(256, 256)) << "the code's own size";
  EXPECT_EQ(size(2), QSizeF(200, 200)) << "fitted to the drag in the code's proportions";
  EXPECT_TRUE(quillet.close());

  // The stored picture reads back to the text.
  const QString source = elements[1].toObject().value("source").toString();
  ASSERT_TRUE(source.endsWith(".svg")) << source.left(80).toStdString();
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
  if (zbar.isEmpty() || rsvg.isEmpty()) GTEST_SKIP() << "zbarimg or rsvg-convert is not installed";
  const QString svg = scratch.filePath("code.svg"), png = scratch.filePath("code.png");
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(zipEntry(note, source));
  file.close();
  run(rsvg, {"-w", "512", "-h", "512", "-o", png, svg});
  EXPECT_EQ(QString::fromUtf8(run(zbar, {"-q", "--raw", png})), text);
}

TEST(QuilletX11Test, APolygonOpenedFromItsContextMenuIsEditedInPlace) {
  QTemporaryDir home, data, scratch;
  // By default the right button reaches the pen; here it stays with the tool.
  writePreferences(home.path(), {{"autosave", false}, {"input_configuration", R"({"rightMouse": -2})"}});
  const QString note = placingNote(home.path(), data.path(), scratch.path(), usePlacingTools);
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(showsPlacingNote(quillet)) << "the stored stroke shows";

  // Three points; choosing the select tool finishes the polygon.
  ASSERT_TRUE(quillet.chooseTool("ctrl+5"));
  quillet.click({300, 400});
  quillet.click({450, 400});
  quillet.click({450, 550});
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {450, 475}, {10, 60}) > 0; })) << "the polygon shows";

  // Its menu: Cut, Copy, Duplicate, Delete, Arrange, Operations, Edit. The
  // right click selects it: its box's rotate handle stands above its top.
  const QPoint at = quillet.toScreen({375, 400});
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {440, 500}, {100, 150}) > 20; })) << "the menu opens";
  const QRect stem = QRect(372, 350, 7, 40).translated(quillet.origin());
  ASSERT_TRUE(waitFor([&] { return framePixels(stem) > 10; })) << "the box shows";
  // Editing its points takes the box away, the drag after it moves a point.
  quillet.press("Down Down Down Down Down Down Down Return");
  ASSERT_TRUE(waitFor([&] { return framePixels(stem) == 0; })) << "the edit begins";
  // The last point, current, is dragged away; the next press ends the edit.
  quillet.drag(line({450, 550}, {550, 600}, 10));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {500, 500}, {20, 20}) > 0; })) << "the moved side shows";
  quillet.click({900, 150});

  quillet.keys("ctrl+s");
  QJsonArray elements;
  ASSERT_TRUE(waitFor([&] {
    elements = storedElements(note);
    return elements.size() == 2 && elements[1].toObject().value("points").toArray().size() == 3 &&
           pointOf(elements[1].toObject().value("points").toArray()[2]) -
                   pointOf(elements[1].toObject().value("points").toArray()[0]) ==
               QPointF(250, 200);
  })) << elementTypes(note).join(", ").toStdString();
  EXPECT_EQ(elements[1].toObject().value("type").toString(), "polygon") << "changed in place, not copied";
  EXPECT_TRUE(quillet.close());
}

// How many pixels of the screen are close to the colour.
int pixelsNear(const QImage& image, QColor colour, int tolerance = 40) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      count +=
          std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          tolerance;
    }
  return count;
}

// A note with a PNG image, an SVG picture, a PDF page and an SVG whose file
// is damaged: the three show in their colours, the damaged one as a
// placeholder, and the rest of the page (a pen stroke) still draws.
TEST(QuilletX11Test, ImagesSvgAndPdfPagesShowAndABrokenOneLeavesTheRest) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 600}, {800, 640}, 25));
  ASSERT_FALSE(note.isEmpty());

  QImage red(120, 80, QImage::Format_RGB32);
  red.fill(QColor(230, 20, 20));
  QByteArray png;
  QBuffer pngBuffer(&png);
  pngBuffer.open(QIODevice::WriteOnly);
  red.save(&pngBuffer, "PNG");
  const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">)"
                         R"(<style>rect { fill: #14c814 }</style><rect width="120" height="80"/></svg>)";
  QByteArray pdf;
  QBuffer pdfBuffer(&pdf);
  pdfBuffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&pdfBuffer);
    writer.setPageSize(QPageSize(QSizeF(150, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 150, 100), QColor(20, 40, 220));
  }

  ASSERT_TRUE(addElements(note, scratch.path(),
                          {pictureElement("image", "img", {450, 180}, 120, 80, "QLET/images/red.png"),
                           pictureElement("svg", "svg", {620, 180}, 120, 80, "QLET/images/green.svg"),
                           pictureElement("pdf", "pdf", {790, 180}, 200, 400.0 / 3, "QLET/pdf/blue.pdf"),
                           pictureElement("svg", "broken", {1030, 180}, 120, 80, "QLET/images/broken.svg")},
                          {{"QLET/images/red.png", png},
                           {"QLET/images/green.svg", svg},
                           {"QLET/images/broken.svg", "<svg><rect"},
                           {"QLET/pdf/blue.pdf", pdf}}));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  // Each picture covers thousands of pixels once drawn; the stroke still shows.
  QImage shot;
  EXPECT_TRUE(waitFor([&] {
    shot = screenshot();
    return pixelsNear(shot, QColor(230, 20, 20)) > 5000 && pixelsNear(shot, QColor(20, 200, 20)) > 5000 &&
           pixelsNear(shot, QColor(20, 40, 220)) > 10000 &&
           darkPixels(shot, QRect(quillet.toScreen({300, 590}), QSize(500, 60))) > 0;
  })) << "red "
      << pixelsNear(shot, QColor(230, 20, 20)) << ", green " << pixelsNear(shot, QColor(20, 200, 20)) << ", blue "
      << pixelsNear(shot, QColor(20, 40, 220));
  const QString kept = qEnvironmentVariable("QUILLET_X11_SCREENSHOT");
  if (!kept.isEmpty()) shot.save(kept);
  // The log's file is written by its own thread, a moment after the entry.
  EXPECT_TRUE(waitFor(
      [&] { return logOf(home.path()).contains("Failed to set up the renderer of the \\\"svg\\\" element broken"); }))
      << logOf(home.path()).toStdString();
  EXPECT_TRUE(quillet.close());
}

// A Markdown label with headings, lists, a table, code, a link and an
// inline and a display formula, as a note stores it; zoomed in about 8x,
// its text and formulas are drawn anew, as crisp as at 1x.
TEST(QuilletX11Test, ARichMarkdownLabelShowsAndStaysSharpZoomedIn) {
  QTemporaryDir home, data, scratch;
  // A short stroke far below gives the note its page.
  const QString note = saveANote(home.path(), data.path(), line({700, 640}, {760, 640}, 5));
  ASSERT_FALSE(note.isEmpty());
  const QString source = QStringLiteral(
      "# Markdown label\n\n## Lists\n\n- one **bold** and *italic*\n- two with `code` and "
      "[a link](https://example.org)\n  1. nested first\n  2. nested second\n\n- [x] done\n- [ ] to do\n\n"
      "Inline $e^{i\\pi} + 1 = 0$ in a line, ~~struck~~.\n\n$\\int_0^1 x^2\\,dx = \\frac{1}{3}$\n\n"
      "| Name | Value |\n|---|---|\n| a | 1 |\n| b | 2 |\n");
  QString entry;
  for (const QByteArray& name : zipEntryNames(note))
    if (name.startsWith("QLET/pages/")) entry = QString::fromUtf8(name);
  ASSERT_FALSE(entry.isEmpty());
  QJsonObject page = QJsonDocument::fromJson(zipEntry(note, entry)).object();
  QJsonArray layers = page.value("layers").toArray();
  ASSERT_FALSE(layers.isEmpty());
  QJsonObject layer = layers[0].toObject();
  QJsonArray content = layer.value("content").toArray();
  content.append(QJsonObject{{"type", "markdown"},
                             {"id", "md"},
                             {"position", QJsonObject{{"x", 120.0}, {"y", 110.0}}},
                             {"scale", 1.0},
                             {"text", source}});
  layer.insert("content", content);
  layers[0] = layer;
  page.insert("layers", layers);
  ASSERT_TRUE(addEntries(note, scratch.path(), {{entry, QJsonDocument(page).toJson(QJsonDocument::Compact)}}));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QRect labelArea(quillet.toScreen({110, 100}), QSize(560, 560));
  // Shown once two looks in a row agree (the formulas come a moment later).
  QImage shot, previous;
  EXPECT_TRUE(waitFor([&] {
    shot = screenshot();
    const bool settled = darkPixels(shot, labelArea) > 2000 && shot == previous;
    previous = shot;
    return settled;
  })) << darkPixels(shot, labelArea);
  const QString kept = qEnvironmentVariable("QUILLET_X11_SCREENSHOT");
  if (!kept.isEmpty()) shot.save(kept + ".markdown.png");

  // The display formula stands right above the table, whose top border is
  // the first long dark row; 9 notches of the wheel with Ctrl about it zoom
  // in about 7.5 times.
  const Ink before = inkOf(shot, labelArea);
  ASSERT_GT(before.width(), 100);
  int tableTop = -1;
  for (int y = labelArea.top(); y <= labelArea.bottom() && tableTop < 0; ++y) {
    int grey = 0;
    for (int x = labelArea.left(); x <= labelArea.right(); ++x) grey += qGray(shot.pixel(x, y)) < 160;
    if (grey > 200) tableTop = y;
  }
  ASSERT_GT(tableTop, 0);
  quillet.wheel(QPoint(before.left + 30, tableTop - 18) - quillet.origin(), 4, 9, "ctrl");
  const QRect view(quillet.toScreen({100, 150}), quillet.toScreen({830, 600}));
  // Drawn anew, the way from ink to paper along a row is a pixel or two
  // however large the glyphs grew; a picture of 1x blown up 7.5 times
  // would fade over about seven. The blown-up picture may show first, while
  // the sharp one is drawn: waited for until it is replaced.
  int edges = 0, edgePixels = 0;
  const auto measureEdges = [&] {
    edges = edgePixels = 0;
    for (int y = view.top(); y <= view.bottom(); ++y) {
      int run = -1;
      for (int x = view.left(); x <= view.right(); ++x) {
        const int lightness = QColor(shot.pixel(x, y)).lightness();
        if (lightness <= 40) {
          run = 0;
        } else if (lightness < 215) {
          if (run >= 0) ++run;
        } else {
          if (run > 0) ++edges, edgePixels += run;
          run = -1;
        }
      }
    }
  };
  Ink zoomed;
  EXPECT_TRUE(waitFor([&] {
    shot = screenshot();
    zoomed = inkOf(shot, view);
    const bool settled = shot == previous && zoomed.width() > 200;
    previous = shot;
    if (!settled) return false;
    measureEdges();
    return edges > 50 && double(edgePixels) / edges < 3;
  }));
  if (!kept.isEmpty()) shot.save(kept + ".markdown-zoomed.png");
  ASSERT_GT(edges, 50);
  EXPECT_LT(double(edgePixels) / edges, 3) << "text and formulas blown up instead of drawn anew";
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, AFileDraggedFromAnotherProgramHighlightsTheCanvasAndLandsWhereDropped) {
  QTemporaryDir home, data, scratch;
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  const QString picture = scratch.filePath("red.png");
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(picture));
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());

  // A file manager's drag, from another program's window.
  QProcess source;
  source.start(QStringLiteral(QUILLET_DRAG_SOURCE), {picture});
  ASSERT_TRUE(source.waitForStarted(kWait));
  QByteArray sourceWindow;
  ASSERT_TRUE(waitFor([&] {
    sourceWindow = shownWindows("^quillet-drag-source$").value(0);
    return !sourceWindow.isEmpty();
  }));
  const QPoint from = windowGeometry(sourceWindow).center();
  const QPoint to = quillet.toScreen({640, 420});
  run("xdotool", {"windowactivate", "--sync", sourceWindow});
  QStringList moves{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
  for (int step = 1; step <= 20; ++step) {
    const QPoint at = from + (to - from) * step / 20;
    moves << "sleep" << "0.05" << "mousemove" << QString::number(at.x()) << QString::number(at.y());
  }
  run("xdotool", moves);
  // While the drag hovers, the canvas shows the drop highlight: its border
  // in the primary colour along the canvas's edge.
  const QImage hovering = screenshot();
  const QString kept = qEnvironmentVariable("QUILLET_X11_SCREENSHOT");
  if (!kept.isEmpty()) hovering.save(kept);
  run("xdotool", {"mousemove", QString::number(to.x() + 5), QString::number(to.y() + 5), "sleep", "0.5", "mouseup", "1"});
  ASSERT_TRUE(waitFor([&] {
    source.waitForReadyRead(100);
    return source.peek(64).contains('\n');
  }));
  EXPECT_EQ(source.readAllStandardOutput().trimmed(), "copied") << "the canvas took the drop as a copy";
  // The dropped file was read and imported as a picture, which the autosave
  // keeps.
  ASSERT_TRUE(waitFor([&] { return imagePositions(note).size() == 1; }))
      << elementTypes(note).join(", ").toStdString() << logOf(home.path()).toStdString();
  source.kill();
  source.waitForFinished(kWait);
  EXPECT_TRUE(quillet.close());
}

// Pixels of a screen rectangle with something drawn on the white page.
template <typename Shot>
int paintedPixels(const Shot& shot, const QRect& inScreen) {
  int count = 0;
  const QRect area = inScreen & shot.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (QColor(shot.pixel(x, y)).lightness() < 200) ++count;
  return count;
}

TEST(QuilletX11Test, PastedHtmlWithAPictureImportsThePicture) {
  QTemporaryDir home, data, scratch;
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  // What a browser copies of a page: HTML only, the picture inside it.
  QFile html(scratch.filePath("copied.html"));
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.write("<html><body><p>A picture</p><img src=\"data:image/png;base64," + png.toBase64() + "\"></body></html>");
  html.close();
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  // An empty clipboard is said to be so.
  ASSERT_TRUE(run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}).isEmpty());
  quillet.keys("ctrl+v");
  EXPECT_TRUE(waitFor([&] {
    return logOf(home.path()).contains("The clipboard holds nothing that can be imported");
  })) << logOf(home.path()).toStdString();

  // Another program holds the clipboard while the test runs.
  QProcess owner;
  owner.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "text/html", "-i", html.fileName()});
  ASSERT_TRUE(owner.waitForStarted(kWait));
  ASSERT_TRUE(waitFor([] { return run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}).contains("text/html"); }));
  quillet.keys("ctrl+v");
  // The picture's outline follows the pointer until a tap places it.
  const QPoint at(640, 420);
  int nudge = 0;
  ASSERT_TRUE(waitFor([&] {
    const QPoint to = quillet.toScreen(at + QPoint(++nudge % 2, 0));
    run("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y())});
    const QRect around(to - QPoint(100, 100), QSize(200, 200));
    return paintedPixels(ScreenPart(around), around) > 600;
  })) << logOf(home.path()).toStdString();
  quillet.click(at);
  // Placed and kept by the autosave.
  ASSERT_TRUE(waitFor([&] { return imagePositions(note).size() == 1; }))
      << elementTypes(note).join(", ").toStdString() << logOf(home.path()).toStdString();
  owner.kill();
  owner.waitForFinished(kWait);
  EXPECT_TRUE(quillet.close());
}

namespace {

// The experiment flags the preferences file holds.
QJsonArray preferenceFlags(const QString& home) {
  QFile prefs(home + "/.local/share/Tovari/Quillet/preferences.json");
  if (!prefs.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(prefs.readAll()).object().value("flags").toArray();
}

template <typename Shot>
int lightnessAt(const Shot& shot, int x, int y) {
  return QColor(shot.pixel(x, y)).lightness();
}

// How many pixels of the region differ clearly between two shots.
template <typename Shot>
int differingPixels(const QImage& a, const Shot& b, const QRect& region) {
  int differing = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      differing += std::abs(lightnessAt(a, x, y) - lightnessAt(b, x, y)) > 30 ? 1 : 0;
  return differing;
}
// Against the screen as it is now.
int differingPixels(const QImage& a, const QRect& region) { return differingPixels(a, ScreenPart(region), region); }

// The settings dialog over the program's window, as the screen shows it.
class SettingsOnScreen {
 public:
  explicit SettingsOnScreen(const QuilletRun& quillet) : quillet_(quillet) {}

  // The dialog's own window, over the program's (the window manager keeps
  // it on the screen), or none while it is not shown.
  QByteArray window() const {
    QByteArray largest;
    int area = 0;
    for (const QByteArray& id : shownWindows(WindowMatch::Class, "^Quillet$")) {
      if (id.isEmpty() || id == quillet_.window()) continue;
      const QRect geometry = windowGeometry(id);
      if (geometry.width() * geometry.height() > area) {
        largest = id;
        area = geometry.width() * geometry.height();
      }
    }
    return largest;
  }

  // Where the dialog puts its box: centred over its window, at most 1000 by
  // 800, leaving 40 and 24 pixels at the sides.
  QRect box() const {
    const QRect window = windowGeometry(this->window());
    const int width = std::min(1000, window.width() - 80);
    const int height = std::min(800, window.height() - 48);
    return QRect(window.left() + (window.width() - width) / 2, window.top() + (window.height() - height) / 2, width,
                 height);
  }

  // The dialog blurs and dims the window around its box.
  bool shown() const { return !window().isEmpty() && lightnessBeside() < 200; }
  bool gone() const { return window().isEmpty(); }

  // The search field's underline, the one long line across the box: its
  // row and ends on the screen, or none.
  std::optional<QLine> searchLine(const QImage& shot) const {
    const QRect box = this->box() & shot.rect();
    for (int y = box.top() + 28; y < box.center().y(); ++y) {
      const int surface = lightnessAt(shot, box.left() + 4, y);
      int start = -1;
      for (int x = box.left() + 4; x <= box.right() - 4; ++x) {
        const bool line = std::abs(lightnessAt(shot, x, y) - surface) > 40;
        if (line && start < 0) start = x;
        if (!line && start >= 0) {
          if (x - start >= 200) return QLine(start, y, x - 1, y);
          start = -1;
        }
      }
    }
    return std::nullopt;
  }

  // The search field once it stands still (the box slides in), if `wanted`
  // holds for it: the wide layout keeps it in the drawer at the box's left,
  // the narrow one runs it across the box.
  enum class Layout { any, wide, narrow };
  std::optional<QLine> waitForSearch(Layout layout = Layout::any) const {
    std::optional<QLine> before, now;
    const bool found = waitFor([&] {
      before = now;
      now = searchLine(screenshot());
      if (!now || now != before) return false;
      const bool wide = now->x2() < box().center().x();
      return layout == Layout::any || wide == (layout == Layout::wide);
    });
    return found ? now : std::nullopt;
  }

  // Types into the search field and waits for the list under it to change.
  std::optional<QLine> search(const QString& keys) const {
    const std::optional<QLine> field = waitForSearch();
    if (!field) return std::nullopt;
    const QImage before = screenshot();
    click(QPoint(field->center().x(), field->y1() - 20));
    quillet_.press(keys);
    const bool changed = waitFor([&] { return differingPixels(before, listUnder(*field)) > 200; });
    return changed ? field : std::nullopt;
  }

  // Opens the settings with Ctrl+Alt+S and searches once the search field
  // shows in `layout`.
  std::optional<QLine> openAndSearch(Layout layout, const QString& keys) const {
    quillet_.keys("ctrl+alt+s");
    if (!waitFor([&] { return shown(); }) || !waitForSearch(layout)) return std::nullopt;
    return search(keys);
  }

  // The top of the list under the search field.
  static QRect listUnder(const QLine& field) { return QRect(field.x1(), field.y1() + 6, 240, 120); }

  // Taps the first row of the list under the search field: the first page,
  // or the best hit. False when no row shows.
  bool tapFirstRow(const QLine& field) const {
    const QImage shot = screenshot();
    const QRect box = this->box();
    for (int y = field.y1() + 6; y < box.bottom() - 28; ++y) {
      const int surface = lightnessAt(shot, box.left() + 4, y);
      int ink = 0;
      for (int x = field.x1(); x < field.x1() + 240; ++x) ink += std::abs(lightnessAt(shot, x, y) - surface) > 80 ? 1 : 0;
      if (ink >= 3) {
        click(QPoint(field.x1() + 100, y + 6));
        return true;
      }
    }
    return false;
  }

 private:
  // A click at a point of the screen. Not through the program's window: the
  // window manager keeps a window that has a modal dialog over it inactive.
  static void click(QPoint at) {
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }

  // How light the window is beside the box, where only the note shows.
  int lightnessBeside() const {
    const QRect window = windowGeometry(this->window());
    const QRect box = this->box();
    const QImage shot = screenshot();
    const int x = (window.left() + box.left()) / 2;
    int sum = 0, samples = 0;
    for (int y = box.top() + 100; y < box.bottom() - 100; y += 10, ++samples) sum += lightnessAt(shot, x, y);
    return samples > 0 ? sum / samples : 0;
  }

  const QuilletRun& quillet_;
};

}  // namespace

TEST(QuilletX11Test, TheSettingsOpenFromTheMainMenuAndCtrlAltSAndChangeTheirLayoutAt800Pixels) {
  QTemporaryDir home, data;
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const SettingsOnScreen settings(quillet);

  std::optional<QPoint> menu;
  ASSERT_TRUE(waitFor([&] { return (menu = mainMenuButton(quillet.window())).has_value(); }));
  const QImage before = screenshot();
  quillet.click(*menu - quillet.origin());
  const QRect belowTheButton(menu->x(), menu->y() + 40, 200, 300);
  ASSERT_TRUE(waitFor([&] { return !sameIn(before, belowTheButton); })) << "the menu opens";
  // Settings is the fourth entry from the bottom, above Hide UI, Full Screen
  // and Collaboration.
  quillet.press("Up Up Up Up Return");
  ASSERT_TRUE(waitFor([&] { return settings.shown(); }));
  EXPECT_TRUE(settings.waitForSearch(SettingsOnScreen::Layout::wide)) << "a 1280 pixel window has the drawer";
  quillet.press("Escape");
  ASSERT_TRUE(waitFor([&] { return settings.gone(); }));

  quillet.keys("ctrl+alt+s");
  ASSERT_TRUE(waitFor([&] { return settings.shown(); }));
  ASSERT_TRUE(settings.waitForSearch(SettingsOnScreen::Layout::wide));
  // The dialog follows the window across its breakpoint, both ways.
  resizeWindow(quillet, 790, 700);
  EXPECT_TRUE(settings.waitForSearch(SettingsOnScreen::Layout::narrow)) << windowGeometry(quillet.window()).width();
  resizeWindow(quillet, 810, 700);
  EXPECT_TRUE(settings.waitForSearch(SettingsOnScreen::Layout::wide)) << windowGeometry(quillet.window()).width();
  EXPECT_TRUE(settings.shown());
  quillet.press("Escape");
  ASSERT_TRUE(waitFor([&] { return settings.gone(); }));
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, SmoothLandsOnItsSwitchEscapeStepsBackThenClosesAndTheFlagOutlivesARestart) {
  QTemporaryDir home, data;
  const QJsonArray smooth{QStringLiteral("smoothNavigation")};
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    // Narrow, a hit opens its page over the list.
    resizeWindow(quillet, 760, 700);
    ASSERT_TRUE(waitFor([&] { return windowGeometry(quillet.window()).width() == 760; }));
    const SettingsOnScreen settings(quillet);
    const std::optional<QLine> field = settings.openAndSearch(SettingsOnScreen::Layout::narrow, "s m o o t h");
    ASSERT_TRUE(field);
    ASSERT_TRUE(settings.tapFirstRow(*field));
    ASSERT_TRUE(waitFor([&] { return !settings.searchLine(screenshot()); })) << "the page covers the list";
    // The switch has the keyboard: Space turns the flag on.
    quillet.press("space");
    ASSERT_TRUE(waitFor([&] { return preferenceFlags(home.path()) == smooth; }))
        << QJsonDocument(preferenceFlags(home.path())).toJson().toStdString();
    quillet.press("Escape");
    EXPECT_TRUE(settings.waitForSearch(SettingsOnScreen::Layout::narrow)) << "back on the list";
    EXPECT_TRUE(settings.shown());
    quillet.press("Escape");
    ASSERT_TRUE(waitFor([&] { return settings.gone(); }));
    EXPECT_TRUE(quillet.close());
  }
  EXPECT_EQ(preferenceFlags(home.path()), smooth);

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_EQ(preferenceFlags(home.path()), smooth);
  // Wide, the hit's page shows beside the drawer; its switch, still on, has
  // the keyboard, and Space turns it off.
  const SettingsOnScreen settings(quillet);
  const std::optional<QLine> field = settings.openAndSearch(SettingsOnScreen::Layout::wide, "s m o o t h");
  ASSERT_TRUE(field);
  const QImage hits = screenshot();
  ASSERT_TRUE(settings.tapFirstRow(*field));
  ASSERT_TRUE(waitFor([&] { return differingPixels(hits, SettingsOnScreen::listUnder(*field)) > 200; }))
      << "the page list is back beside the page";
  quillet.press("space");
  EXPECT_TRUE(waitFor([&] { return preferenceFlags(home.path()).isEmpty(); }))
      << QJsonDocument(preferenceFlags(home.path())).toJson().toStdString();
  quillet.press("Escape");
  ASSERT_TRUE(waitFor([&] { return settings.gone(); }));
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, TheAddDialogFindsAPresetBySearchAndAddsItAsTheCurrentTool) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  ASSERT_EQ(noteTools(note).size(), 6);

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  QByteArray dialog = openAddDialog(quillet);
  ASSERT_FALSE(dialog.isEmpty());
  // Typing anywhere searches; only the pen is left, and tapping it adds it
  // and closes the dialog.
  run("xdotool", {"type", "--delay", "30", "pen"});
  ASSERT_TRUE(tapOnlyTile(dialog));
  ASSERT_TRUE(windowGone("Add tool"));

  // The select tool was current; a stroke now draws, so the pen is.
  const QImage before = screenshot();
  const std::vector<QPoint> stroke = line({300, 360}, {800, 460}, 25);
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));
  quillet.drag(stroke);
  ASSERT_TRUE(waitFor([&] { return darkenedPoints(before, onScreen) > 20; }));
  quillet.keys("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return elementTypes(note) == QStringList{"pen"}; }))
      << elementTypes(note).join(", ").toStdString();
  const QJsonArray tools = noteTools(note);
  ASSERT_EQ(tools.size(), 7);
  EXPECT_EQ(tools[6].toObject().value("type"), "pen") << "appended at the end of the tool bar";
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, AnImportedPdfTakesThePagesOfTheTypedRange) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  const QString pdf = scratch.filePath("ten.pdf");
  {
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < 10; ++page) {
      if (page > 0) writer.newPage();
      painter.fillRect(QRectF(0, 0, 200, 100), QColor::fromHsv(page * 36, 200, 220));
    }
  }

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(importFile(quillet, pdf));

  // The page chooser, titled by the count of chosen pages; its Select pages
  // button sits at the end of its header.
  const QByteArray pages = waitForWindow("10 pages");
  ASSERT_FALSE(pages.isEmpty());
  run("xdotool", {"windowactivate", "--sync", pages});
  const QPoint selectPages = windowGeometry(pages).topLeft() + QPoint(397, 99);
  run("xdotool", {"mousemove", QString::number(selectPages.x()), QString::number(selectPages.y()), "click", "1"});
  const QByteArray ranges = waitForWindow("Select pages");
  ASSERT_FALSE(ranges.isEmpty());
  // The range field has the focus, its text selected; Enter selects.
  run("xdotool", {"windowactivate", "--sync", ranges});
  run("xdotool", {"type", "--delay", "30", "1-3, 5"});
  run("xdotool", {"key", "Return"});
  const QByteArray four = waitForWindow("4 pages");
  ASSERT_FALSE(four.isEmpty());
  run("xdotool", {"windowactivate", "--sync", four, "key", "Return"});
  ASSERT_TRUE(windowGone("4 pages"));

  // The pages follow the pointer until a tap places them, once the import
  // has made them: under the sanitizers that can be a while after the
  // chooser closed, and a tap before places nothing. The preview follows
  // moves, so the pointer moves a little at each look.
  int look = 0;
  ASSERT_TRUE(waitFor([&] {
    const QPoint at = quillet.toScreen({500 + look++ % 2 * 4, 300});
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    return shownPixels(quillet, QRect(200, 100, 600, 400)) > 5000;
  }));
  quillet.click({500, 300});
  quillet.keys("ctrl+s");
  std::vector<int> imported;
  ASSERT_TRUE(waitFor([&] {
    imported.clear();
    for (const QJsonValue& element : storedElements(note))
      if (element.toObject().value("type") == "pdf") imported.push_back(element.toObject().value("page").toInt());
    return imported.size() == 4;
  })) << elementTypes(note).join(", ").toStdString();
  EXPECT_EQ(imported, (std::vector<int>{0, 1, 2, 4}));
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, AOneNoteSectionOnTheCommandLineOpensAsANoteOfItsPagesAndSavesSo) {
  QTemporaryDir home, data, elsewhere;
  writePreferences(home.path(), {{"autosave", false}});
  for (const char* name : {"four_paragraphs.one", "ink_drawing.one"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLET_ONENOTE_SAMPLES "/") + name, elsewhere.filePath(name)));
  {
    QuilletRun quillet(home.path(), {"-p", data.path(), elsewhere.filePath("four_paragraphs.one")});
    ASSERT_TRUE(quillet.waitUntilShown());
    quillet.keys("ctrl+s");
    ASSERT_TRUE(waitFor([&] { return qletFiles(data.filePath("Documents")).size() == 1; }));
    const QString saved = qletFiles(data.filePath("Documents")).value(0);
    EXPECT_TRUE(saved.endsWith("/four_paragraphs.qlet")) << saved.toStdString();
    const QString texts = labelTexts(saved).join(" | ");
    for (const char* text : {"Section2TextArea1", "Section2TextArea2", "Fun"})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << " in " << texts.toStdString();
    EXPECT_TRUE(quillet.close());
  }
  QuilletRun quillet(home.path(), {"-p", data.path(), elsewhere.filePath("ink_drawing.one")});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return qletFiles(data.filePath("Documents")).size() == 2; }));
  EXPECT_TRUE(elementTypes(data.filePath("Documents/ink_drawing.qlet")).contains("pen"));
  // The source files are left as they were.
  EXPECT_EQ(QFileInfo(elsewhere.filePath("ink_drawing.one")).size(),
            QFileInfo(QStringLiteral(QUILLET_ONENOTE_SAMPLES "/ink_drawing.one")).size());
  EXPECT_TRUE(quillet.close());
}

// A dense Xournal++ page on the command line: its layer is parsed in runs
// on the spare cores, and the page the import dialog takes in keeps every
// stroke, in order.
TEST(QuilletX11Test, ADenseXournalPageOnTheCommandLineIsImportedWithEveryStroke) {
  QTemporaryDir home, data, elsewhere;
  writePreferences(home.path(), {{"autosave", false}});
  constexpr int kStrokes = 6000;
  QByteArray xml =
      "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"test\" fileversion=\"4\">\n"
      "<page width=\"595\" height=\"842\">\n<background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>\n"
      "<layer>\n";
  // Each stroke's last point tells its place; the others keep to the top
  // left, clear of the spot that tells the window is shown.
  for (int s = 0; s < kStrokes; ++s) {
    const int x = 40 + (s % 100) * 2, y = 40 + s / 100;
    xml += "<stroke tool=\"pen\" color=\"#3333ccff\" width=\"1.41 0.8 0.9\">" + QByteArray::number(x) + ' ' +
           QByteArray::number(y) + ' ' + QByteArray::number(x + 2) + ' ' + QByteArray::number(y + 1) + ' ' +
           QByteArray::number(s) + " 1</stroke>\n";
  }
  xml += "</layer>\n</page>\n</xournal>\n";
  const QString plain = elsewhere.filePath("dense.xml");
  {
    QFile out(plain);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(xml) == xml.size());
  }
  const QByteArray gzipped = runRaw("gzip", {"-c", plain});
  const QString xopp = elsewhere.filePath("dense.xopp");
  {
    QFile out(xopp);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(gzipped) == gzipped.size());
  }

  // The import dialog dims the window until it is answered.
  QuilletRun quillet(home.path(), {"-p", data.path(), xopp});
  const QByteArray dialog = waitForWindow("Import");
  ASSERT_FALSE(dialog.isEmpty());
  run("xdotool", {"windowactivate", "--sync", dialog, "key", "Return"});
  ASSERT_TRUE(windowGone("Import"));
  ASSERT_TRUE(quillet.waitUntilShown());
  // The loading page's progress bar comes first, on a light page too; the
  // editor is there once its title shows.
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(60, 15, 200, 30)) > 20; }));
  quillet.keys("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return qletFiles(data.filePath("Documents")).size() == 1; }));
  const QString saved = qletFiles(data.filePath("Documents")).value(0);
  // Each stroke's last x, in the file's points (a unit is 0.75 pt).
  std::vector<long> places;
  for (const QJsonValue& element : storedElements(saved))
    if (element.toObject().value("type") == "pen")
      places.push_back(
          std::lround(element.toObject().value("points").toArray().last().toObject().value("x").toDouble(-1) * 0.75));
  ASSERT_EQ(places.size(), std::size_t(kStrokes));
  for (int s = 0; s < kStrokes; ++s) ASSERT_EQ(places[std::size_t(s)], s);
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, ALabelToolAddedFromTheAddDialogTypesALabel) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  QByteArray dialog = openAddDialog(quillet);
  ASSERT_FALSE(dialog.isEmpty());
  run("xdotool", {"type", "--delay", "30", "label"});
  ASSERT_TRUE(tapOnlyTile(dialog));
  ASSERT_TRUE(windowGone("Add tool"));

  // The new label tool is current: a click starts a label, keys type into it.
  quillet.click({400, 400});
  const QRect label(390, 385, 500, 60);
  int ink = inkIn(quillet, label);
  for (const QString& key : QStringList{"N", "o", "t", "e"}) {
    quillet.press(key);
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > ink; })) << key.toStdString();
    ink = inkIn(quillet, label);
  }
  // The first tool ends the editing and sends the label to the document.
  quillet.click({498, 37});
  EXPECT_TRUE(waitFor([&] {
    if (labelTexts(note) == QStringList{"Note"}) return true;
    quillet.keys("ctrl+s");
    return false;
  })) << labelTexts(note).join(" | ").toStdString();
  const QJsonArray tools = noteTools(note);
  ASSERT_EQ(tools.size(), 7);
  EXPECT_EQ(tools[6].toObject().value("type"), "label");
  EXPECT_TRUE(quillet.close());
}

// An undo changes what the file must hold: the autosave writes it as it
// writes an edit, so a document that shows as saved after an undo is the
// one on disk, without Ctrl+S. Quitting cannot be what wrote it: the file
// is read while the program still runs.
TEST(QuilletX11Test, AnUndoneStrokeLeavesTheFileOnDiskWithoutASave) {
  QTemporaryDir home, data;
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QImage blank = screenshot();
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));

  quillet.keys("ctrl+2");  // the pen
  quillet.drag(stroke);
  QString file;
  ASSERT_TRUE(waitFor([&] {
    const QStringList files = qletFiles(data.filePath("Documents"));
    if (files.size() != 1 || elementTypes(files.front()) != QStringList{"pen"}) return false;
    file = files.front();
    return true;
  }));
  quillet.keys("ctrl+z");
  ASSERT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) < 3; }));
  EXPECT_TRUE(waitFor([&] { return elementTypes(file).isEmpty(); })) << elementTypes(file).join(", ").toStdString();
  quillet.keys("ctrl+y");
  EXPECT_TRUE(waitFor([&] { return elementTypes(file) == QStringList{"pen"}; }));
  EXPECT_TRUE(quillet.close());
}

namespace {

// The areas of a saved note's pages, as stored.
QJsonArray storedAreas(const QString& file) {
  QJsonArray areas;
  for (const QByteArray& entry : zipEntryNames(file)) {
    if (!entry.startsWith("QLET/pages/") || !entry.endsWith(".json")) continue;
    const QJsonObject page = QJsonDocument::fromJson(zipEntry(file, QString::fromUtf8(entry))).object();
    for (const QJsonValue& area : page.value("areas").toArray()) areas.append(area);
  }
  return areas;
}

}  // namespace

TEST(QuilletX11Test, AnAreaDrawnAtARatioIsAsLargeAsTheDragAndMovesWithItsBox) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = placingNote(home.path(), data.path(), scratch.path(), [](const QString& file, const QString& dir) {
    QJsonArray tools = selectAndPen(file);
    tools.append(QJsonObject{{"type", "area"}, {"id", "area"}, {"constrainedAspectRatio", 2.0}});
    return tools.size() == 3 && replaceTools(file, dir, tools);
  });
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(showsPlacingNote(quillet));

  // 300 by 100 at a ratio of 2: 300 by 150, from where the press was.
  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.drag(line({300, 200}, {600, 300}, 15));
  quillet.keys("ctrl+s");
  QJsonObject drawn;
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray areas = storedAreas(note);
    if (areas.size() != 1) return false;
    drawn = areas[0].toObject();
    return true;
  }));
  EXPECT_EQ(drawn.value("name").toString(), "Area 1");
  EXPECT_EQ(drawn.value("width").toDouble(), 300);
  EXPECT_EQ(drawn.value("height").toDouble(), 150);
  const QPointF at = pointOf(drawn.value("position"));

  // A click selects it; a drag from inside its box moves it by the drag.
  quillet.click({450, 275});
  quillet.drag(line({450, 275}, {550, 325}, 10));
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    const QJsonArray areas = storedAreas(note);
    return areas.size() == 1 && pointOf(areas[0].toObject().value("position")) == at + QPointF(100, 50);
  })) << QJsonDocument(storedAreas(note)).toJson().toStdString();
  EXPECT_TRUE(quillet.close());
}

namespace {

// The text spans of the stored labels, each as its text and its weight
// index (-1 where the span sets none).
std::vector<std::pair<QString, int>> labelSpans(const QString& file) {
  std::vector<std::pair<QString, int>> spans;
  for (const QJsonValue& element : storedElements(file)) {
    if (element.toObject().value("type") != "text") continue;
    const QJsonObject paragraph = element.toObject().value("area").toObject().value("paragraph").toObject();
    for (const QJsonValue& span : paragraph.value("textSpans").toArray()) {
      const QJsonObject property = span.toObject().value("property").toObject();
      spans.emplace_back(span.toObject().value("text").toString(), property.value("fontWeight").toInt(-1));
    }
  }
  return spans;
}

// Puts a keyboard layout on the server for one test, so that xdotool finds
// a letter such as ö on a key of its own instead of mapping it for a moment.
struct KeyboardLayout {
  explicit KeyboardLayout(const QString& layout) { run("setxkbmap", {"-layout", layout}); }
  ~KeyboardLayout() { run("setxkbmap", {"-layout", "us"}); }
};

}  // namespace

// The bold button of the label bar of a rich-text label, in the window
// (after the style menu, which lists the built-in sheet's span styles).
constexpr QPoint kLabelBarBold(1177, 97);

TEST(QuilletX11Test, AWordOfALabelIsSelectedByKeysMadeBoldFromTheLabelBarAndStaysBoldAfterARestart) {
  QTemporaryDir home, data, scratch;
  const QString note = labelToolNote(home.path(), data.path(), scratch.path());
  ASSERT_FALSE(note.isEmpty());
  const KeyboardLayout german(QStringLiteral("de"));
  {
    QuilletRun quillet(home.path(), {"-p", data.path(), note});
    ASSERT_TRUE(quillet.waitUntilShown());
    quillet.keys("ctrl+2");
    quillet.click({400, 400});
    const QRect label(390, 385, 500, 60);
    ASSERT_EQ(typeEachSeen(quillet, {"H", "e", "l", "l", "o", "space", "w", "odiaeresis", "r", "l", "d"}, label),
              QString());
    // The last word selected by keys, then bold from the bar: the word
    // takes more ink, and the label stays open for more keys.
    quillet.press("ctrl+shift+Left");
    const int plain = inkIn(quillet, label);
    quillet.click(kLabelBarBold);
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > plain + 20; })) << "the word turns bold";
    // To the end, so the line break goes after the word, not over it.
    quillet.press("End");
    quillet.press("ctrl+Return");
    quillet.press("s e c o n d");
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(390, 420, 300, 60)) > 0; })) << "the next label shows below";
    quillet.click({498, 37});
    const QStringList expected{QStringLiteral("Hello wörld\n"), "second"};
    EXPECT_TRUE(waitFor([&] {
      if (labelTexts(note) == expected) return true;
      quillet.keys("ctrl+s");
      return false;
    })) << labelTexts(note).join(" | ").toStdString();
    // Keys typed at the end of a label leave a span each; what counts is
    // which text is bold.
    QString boldText, plainText;
    for (const auto& [text, weight] : labelSpans(note)) (weight == 6 ? boldText : plainText) += text;
    EXPECT_TRUE(boldText == QStringLiteral("wörld") || boldText == QStringLiteral("wörld\n")) << boldText.toStdString();
    EXPECT_TRUE(plainText.startsWith("Hello ") && plainText.endsWith("second")) << plainText.toStdString();
    EXPECT_TRUE(quillet.close());
  }
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, QRect(390, 385, 300, 100)) > 50; })) << "the labels show again";
  EXPECT_TRUE(quillet.close());
}

namespace {

// The note's tables as stored.
std::vector<QJsonObject> storedTables(const QString& note) {
  std::vector<QJsonObject> tables;
  for (const QJsonValue& element : storedElements(note))
    if (element.toObject().value("type") == "table") tables.push_back(element.toObject());
  return tables;
}

// Whether the stored weights differ from equal ones.
bool unevenSizes(const QJsonArray& sizes) {
  for (const QJsonValue& size : sizes)
    if (std::abs(size.toDouble() - sizes[0].toDouble()) > 1e-6) return true;
  return false;
}

}  // namespace

// Select, pen and a table tool of 3 rows by 4 columns: a drag draws the
// table, a drag of a column line resizes its columns, the context menu adds
// a row; each is one step that one undo takes back.
TEST(QuilletX11Test, ATableIsDrawnResizedByItsLineAndGivenARowEachOneUndoStep) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}, {"input_configuration", R"({"rightMouse": -2})"}});
  const QString note = placingNote(home.path(), data.path(), scratch.path(), [](const QString& file, const QString& dir) {
    QJsonArray tools = selectAndPen(file);
    if (tools.isEmpty()) return false;
    tools.append(QJsonObject{
        {"type", "table"}, {"id", "table"}, {"rows", 3}, {"columns", 4}, {"border", QJsonObject{{"width", 4}}}});
    return replaceTools(file, dir, tools);
  });
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(showsPlacingNote(quillet));

  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.drag(line({300, 200}, {700, 400}, 12));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {400, 300}, {3, 60}) > 10; })) << "the table shows";
  quillet.keys("ctrl+s");
  std::vector<QJsonObject> tables;
  // Saves until the one stored table is as asked.
  auto savedTable = [&](const std::function<bool(const QJsonObject&)>& is) {
    return waitFor([&] {
      quillet.keys("ctrl+s");
      tables = storedTables(note);
      return tables.size() == 1 && is(tables[0]);
    });
  };
  ASSERT_TRUE(waitFor([&] { return (tables = storedTables(note)).size() == 1; }));
  EXPECT_EQ(tables[0].value("rows").toInt(), 3);
  EXPECT_EQ(tables[0].value("columns").toInt(), 4);
  EXPECT_FALSE(unevenSizes(tables[0].value("columnSizes").toArray()));

  // The first inner column line, at a quarter of the width, dragged right.
  quillet.drag(line({400, 300}, {460, 300}, 12));
  ASSERT_TRUE(savedTable([](const QJsonObject& t) { return unevenSizes(t.value("columnSizes").toArray()); }))
      << "the columns are resized";
  quillet.keys("ctrl+z");
  ASSERT_TRUE(savedTable([](const QJsonObject& t) { return !unevenSizes(t.value("columnSizes").toArray()); }))
      << "one undo takes the whole drag back";

  // The first cell's menu: Insert row before, Insert row after, ...
  // The pointer rests on the cell first, so that its highlight is not
  // taken for the menu.
  const QPoint cell = quillet.toScreen({350, 230});
  const QRect below(cell, QSize(200, 200));
  const QImage plain = screenshot();
  run("xdotool", {"mousemove", QString::number(cell.x()), QString::number(cell.y())});
  ASSERT_TRUE(waitFor([&] { return !sameIn(plain, below); })) << "the cell is highlighted";
  const QImage hovered = screenshot();
  run("xdotool", {"click", "3"});
  ASSERT_TRUE(waitFor([&] { return !sameIn(hovered, below); })) << "the menu opens";
  quillet.press("Down Down Return");
  ASSERT_TRUE(savedTable([](const QJsonObject& t) { return t.value("rows").toInt() == 4; })) << "a row is added";
  quillet.keys("ctrl+z");
  EXPECT_TRUE(savedTable([](const QJsonObject& t) { return t.value("rows").toInt() == 3; }))
      << "one undo takes it back";
  EXPECT_TRUE(quillet.close());
}

TEST(QuilletX11Test, AHoldShortcutStoredAsSettingsFilesHoldItsKeyPansWhileTheKeyIsDown) {
  QTemporaryDir home, data;
  // The key E as settings files have always stored it (its lower-case
  // letter), held for the hand tool.
  writePreferences(home.path(), {{"input_configuration", R"({"holdShortcuts":[{"keyId":101,"mapping":-1}]})"}});
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QImage blank = screenshot();
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));

  quillet.keys("ctrl+2");  // the pen
  quillet.drag(stroke);
  ASSERT_TRUE(strokeShownAndSaved(blank, onScreen, data.filePath("Documents")));
  // With E held the same drag moves the canvas, and the stroke with it.
  run("xdotool", {"windowactivate", "--sync", quillet.window(), "keydown", "e"});
  quillet.drag(line({500, 600}, {500, 250}, 25));
  run("xdotool", {"keyup", "e"});
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen) < 3; }));
  const QStringList files = qletFiles(data.filePath("Documents"));
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(elementTypes(files.front()), QStringList{"pen"});
  EXPECT_TRUE(quillet.close());
}

namespace {

// The stroke widths of the pen strokes of a saved note, in page order.
QList<double> strokeWidths(const QString& file) {
  QList<double> widths;
  for (const QJsonValue& element : storedElements(file))
    if (element.toObject().value("type").toString() == "pen")
      widths << element.toObject().value("property").toObject().value("strokeWidth").toDouble();
  return widths;
}

// Types into the card's number field at a window point: the typed value is
// applied when Return ends the change.
void typeIntoField(const QuilletRun& quillet, QPoint field, const QString& value) {
  quillet.click(field);
  quillet.press("ctrl+a");
  run("xdotool", {"type", value});
  quillet.press("Return");
}

// The tests' relay as a process on 127.0.0.1; its address once it listens.
class RelayRun {
 public:
  RelayRun() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QUILLET_TEST_RELAY), {});
    if (process_.waitForStarted(kWait) && process_.waitForReadyRead(kWait))
      url_ = QString::fromUtf8(process_.readLine().trimmed());
  }
  ~RelayRun() {
    process_.kill();
    process_.waitForFinished(kWait);
  }
  const QString& url() const { return url_; }

 private:
  QProcess process_;
  QString url_;
};

}  // namespace

TEST(QuilletX11Test, AStrokesCardChangesItsWidthInOneUndoStepAndThePenToolsCardWidensTheNextStroke) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}, {"input_configuration", R"({"rightMouse": -2})"}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The card's right part, clear of the pen's option bar.
  const QRect card(1075, 150, 180, 410);
  const auto inkIn = [&](const QRect& inWindow) {
    return darkPixels(QRect(quillet.toScreen(inWindow.topLeft()), inWindow.size()));
  };
  QString note;
  // Saves until the note's strokes are as wide as expected.
  const auto savedWidths = [&](const QList<double>& expected) {
    return waitFor([&] {
      quillet.keys("ctrl+s");
      const QStringList files = qletFiles(data.filePath("Documents"));
      if (files.size() != 1) return false;
      note = files.front();
      return strokeWidths(note) == expected;
    });
  };

  quillet.keys("ctrl+2");
  quillet.drag(line({290, 290}, {490, 350}, 15));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {390, 320}, {20, 20}) > 10; }));
  ASSERT_TRUE(savedWidths({5}));
  ASSERT_EQ(inkIn(card), 0);

  // The select tool's menu on the stroke; its entry Properties, the fifth from the end,
  // opens the stroke's card.
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  // Below the stroke and its selection frame.
  const QRect menu(305, 375, 120, 200);
  rightClickStrokeAt(quillet, {290, 290});
  ASSERT_TRUE(waitFor([&] { return inkIn(menu) > 20; })) << "the menu opens";
  quillet.press("Up Up Up Up Up Return");
  ASSERT_TRUE(waitFor([&] { return inkIn(card) > 100; })) << "the card slides in";

  // Its fourth row, Stroke width.
  typeIntoField(quillet, {1220, 445}, "20");
  EXPECT_TRUE(savedWidths({20})) << strokeWidths(note).size();
  // The tool bar's undo (the card keeps the keyboard) takes it back in one step and ends the card.
  quillet.click({677, 37});
  EXPECT_TRUE(savedWidths({5}));
  EXPECT_TRUE(waitFor([&] { return inkIn(card) == 0; })) << "the card slides out";

  // The pen tool's card, from a right click on its button: a wider pen.
  const QPoint pen = quillet.toScreen({557, 37});
  run("xdotool", {"mousemove", QString::number(pen.x()), QString::number(pen.y()), "click", "3"});
  ASSERT_TRUE(waitFor([&] { return inkIn(card) > 100; }));
  typeIntoField(quillet, {1220, 298}, "30");
  // A tap on the pen makes it the tool and ends its card.
  quillet.click({557, 37});
  ASSERT_TRUE(waitFor([&] { return inkIn(card) == 0; }));
  quillet.drag(line({290, 500}, {490, 560}, 15));
  EXPECT_TRUE(savedWidths({5, 30})) << "the next stroke is drawn as wide as the tool now is";
  EXPECT_TRUE(quillet.close());
}

// Two programs side by side, each with its own preferences and data: one
// hosts its note in a room of the tests' relay, the other joins from the
// link its QR code reads to; a stroke crosses each way, the host's pointer
// shows on the guest's canvas, and the guest's undo is done by the host.
TEST(QuilletX11Test, ANoteHostedThroughARelayIsJoinedFromItsCodeAndStrokesPointerAndUndoCrossOver) {
  if (run("sh", {"-c", "command -v zbarimg"}).isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  RelayRun relay;
  ASSERT_FALSE(relay.url().isEmpty());
  QTemporaryDir hostHome, hostData, guestHome, guestData;
  writePreferences(hostHome.path(), {{"fenrows", QJsonArray{relay.url()}}, {"autosave", false}});
  writePreferences(guestHome.path(), {{"autosave", false}});

  QuilletRun host(hostHome.path(), {"-p", hostData.path()});
  ASSERT_TRUE(host.waitUntilShown());
  ASSERT_TRUE(placeWindow(host, 0));
  ASSERT_FALSE(openCollaboration(host).isEmpty());
  // The proposed relay is the stored one; Enter starts the room.
  host.press("Return");
  QString link;
  ASSERT_TRUE(waitFor([&] { return !(link = screenQrCode()).isEmpty(); })) << "the session's code shows";
  EXPECT_TRUE(link.contains("/connect#url=fenrow%2Bws")) << link.toStdString();
  host.press("Escape");
  ASSERT_TRUE(windowGone("Collaboration"));

  QuilletRun guest(guestHome.path(), {"-p", guestData.path()});
  ASSERT_TRUE(guest.waitUntilShown());
  ASSERT_TRUE(placeWindow(guest, 640));
  ASSERT_EQ(joinFromLink(guest, guestHome.path(), link), QString());

  const QImage blank = screenshot();
  const std::vector<QPoint> fromHost = line({150, 300}, {450, 340}, 20);
  host.keys("ctrl+2");
  host.drag(fromHost);
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen(host, fromHost)) > 15; }));
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(blank, onScreen(guest, fromHost)) > 15; }))
      << "the host's stroke shows on the guest";

  // The host's pointer, resting away from the stroke, shows on the guest.
  const QRect pointerOnGuest(guest.toScreen({390, 490}), QSize(60, 40));
  const QImage beforePointer = screenshot();
  const QPoint rest = host.toScreen({400, 500});
  run("xdotool", {"mousemove", QString::number(rest.x() - 20), QString::number(rest.y() - 20)});
  run("xdotool", {"mousemove", QString::number(rest.x()), QString::number(rest.y())});
  EXPECT_TRUE(waitFor([&] { return differingPixels(beforePointer, pointerOnGuest) > 20; }))
      << "the host's cursor shows on the guest";

  const std::vector<QPoint> fromGuest = line({150, 620}, {450, 660}, 20);
  const QImage beforeGuest = screenshot();
  guest.keys("ctrl+2");
  guest.drag(fromGuest);
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(beforeGuest, onScreen(host, fromGuest)) > 15; }))
      << "the guest's stroke shows on the host";
  // The guest's undo is the host's to do; both lose the stroke.
  guest.keys("ctrl+z");
  EXPECT_TRUE(waitFor([&] {
    const QImage now = screenshot();
    return darkenedPoints(beforeGuest, now, onScreen(host, fromGuest)) < 3 &&
           darkenedPoints(beforeGuest, now, onScreen(guest, fromGuest)) < 3;
  }));
  EXPECT_GT(darkenedPoints(blank, onScreen(guest, fromHost)), 15) << "the host's stroke stays";
  EXPECT_TRUE(guest.close());
  EXPECT_TRUE(host.close());
}

// Home's main path: a note made from the quick start's plain card, drawn on
// and saved, is back in the recent files once home shows again, and opening
// it there shows its stroke.
TEST(QuilletX11Test, ANoteMadeFromTheQuickStartOpensAgainFromHomesRecentFiles) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"on_startup", "openHomeScreen"}});
  const std::vector<QPoint> stroke = line({300, 320}, {800, 420}, 25);
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  std::vector<QPoint> onScreen;
  for (const QPoint& p : stroke) onScreen.push_back(quillet.toScreen(p));
  const QImage atHome = screenshot();

  // The quick start's first card, "Plain", right of the files.
  quillet.click({1090, 250});
  ASSERT_TRUE(waitFor([&] { return !sameIn(atHome, QRect(quillet.toScreen({0, 0}), QSize(1200, 80))); }))
      << "the editor's app bar replaces home's title bar";
  const QImage blank = screenshot();
  quillet.keys("ctrl+2");  // the pen
  quillet.drag(stroke);
  ASSERT_TRUE(strokeShownAndSaved(blank, onScreen, data.filePath("Documents")));
  quillet.keys("ctrl+s");

  // Home, from the main menu under the app icon.
  const QImage beforeMenu = screenshot();
  const QRect homeEntry(quillet.toScreen({30, 90}), QSize(200, 30));
  quillet.click({31, 38});
  ASSERT_TRUE(waitFor([&] { return !sameIn(beforeMenu, homeEntry); })) << "the main menu opens";
  quillet.click({70, 100});  // its first entry, Home
  // The editor's tool buttons leave the app bar.
  const QRect tools(quillet.toScreen({400, 20}), QSize(600, 50));
  ASSERT_TRUE(waitFor([&] { return sameIn(atHome, tools); })) << "home shows again";
  const QImage homeAgain = screenshot();
  // The recent strip's one card sits under the files' heading.
  quillet.click({140, 270});
  EXPECT_TRUE(waitFor([&] { return darkenedPoints(homeAgain, onScreen) > 15; }))
      << "the note opened from recent files shows its stroke";
  EXPECT_EQ(qletFiles(data.filePath("Documents")).size(), 1);
}

// A copy of a note stored as a template whose pattern names its documents:
// Ctrl+Shift+N in the note opens the template dialog, Enter creates from the
// template it shows, and the new note is stored at once under the pattern's
// name with the template's stroke.
TEST(QuilletX11Test, ATemplateChosenInTheTemplateDialogMakesANoteNamedByItsPattern) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 320}, {800, 420}, 25));
  ASSERT_FALSE(note.isEmpty());
  QDir(data.path()).mkpath("Templates");
  const QString templ = data.filePath("Templates/Diary.qlet");
  ASSERT_TRUE(QFile::copy(note, templ));
  QJsonObject metadata = QJsonDocument::fromJson(zipEntry(templ, "META-INF/quillet.json")).object();
  ASSERT_FALSE(metadata.isEmpty());
  metadata["type"] = "template";
  metadata["name"] = "Diary";
  metadata["fileName"] = "Diary {date}";
  ASSERT_TRUE(addEntries(templ, scratch.path(), {{"META-INF/quillet.json", QJsonDocument(metadata).toJson()}}));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {550, 370}, {20, 20}) > 0; })) << "the note is open";
  quillet.keys("ctrl+shift+n");
  ASSERT_TRUE(waitFor([] { return !shownWindows("^Templates$").isEmpty(); }));
  const QString expected =
      data.filePath("Documents/Diary " + QDate::currentDate().toString("yyyy-MM-dd") + ".qlet");
  int polls = 0;
  ASSERT_TRUE(waitFor([&] {
    if (QFileInfo::exists(expected)) return true;
    // Enter until the dialog has loaded and taken it, only to the dialog and
    // once a second: a slow program (sanitizers) would get the spare ones in
    // its main window, where they press whatever button has the focus.
    const QByteArray dialog = shownWindows("^Templates$").value(0);
    if (!dialog.isEmpty() && polls++ % 10 == 0)
      run("xdotool", {"windowactivate", "--sync", dialog, "key", "Return"});
    return false;
  })) << qletFiles(data.path()).join(", ").toStdString() << logOf(home.path()).toStdString();
  EXPECT_EQ(elementTypes(expected), QStringList{"pen"});
  EXPECT_TRUE(QFileInfo::exists(templ)) << "the template stays";
  EXPECT_TRUE(waitFor([] { return shownWindows("^Templates$").isEmpty(); }));
  EXPECT_TRUE(quillet.close());
}
