// Starts the real program on the private X server of run_under_x.sh, as a
// user would, and checks its window by a screenshot of the screen.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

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

QImage screenshot() {
  return QImage::fromData(run(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG");
}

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

}  // namespace
