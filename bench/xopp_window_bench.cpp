// The real windows side by side on a 200-page Xournal++ notebook (the
// document of xopp_import_bench): this program and Xournal++ each open it
// from the command line on a private X server with a window manager, until
// its first page is drawn on the screen; then Page Down, until the next page
// is drawn and the screen is still. Our program asks which pages to take in
// ("Import"): the question is answered at once, as a user keeping every page
// does, and the time until the editor takes input is printed too. Each side
// three times, taking turns; medians, and the peak memory of each process.
// The ratio printed is the worse of the two (Xournal++'s time over ours).

#include "bench_support.h"
#include "xopp_document.h"

#include <quillet_api/converter/xopp_gzip.h>

#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace quillet;

namespace {

constexpr int kPages = 200;
// The band of the screen both windows show their first page in.
const QRect kBand(0, 300, 1280, 256);
constexpr int kTimeoutMs = 120000;

// The strokes' colour (#3333cc), also dimmed by an overlay: blue well above
// red and green.
bool isInk(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  return b > 70 && b - std::max(r, g) > 45;
}

QImage grabBand() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, kBand.x(), kBand.y(), kBand.width(), kBand.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int inkIn(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) ink += isInk(line[x]) ? 1 : 0;
  }
  return ink;
}

// A page's strokes in the band: a few thousand ink pixels on every other row.
bool pageShown(const QImage& image) { return inkIn(image) > 2000; }

// Whether the page in the band is shown without an overlay over it: white
// paper between the strokes.
bool undimmed(const QImage& image) {
  int white = 0;
  for (int y = 0; y < image.height(); y += 4) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 4) white += qGray(line[x]) > 245 ? 1 : 0;
  }
  return white > 2000;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The peak resident memory of a running process, in MiB.
double peakOf(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

struct Run {
  double firstPage = 0;
  // Ours only: until the question was answered and the editor takes input.
  double editable = 0;
  double pageDown = 0;
  double peakMiB = 0;
};

// Waits for a look of the band; the time it was grabbed, in ms since `clock` started.
std::optional<double> waitForLook(const QElapsedTimer& clock, const std::function<bool(const QImage&)>& look,
                                  const std::function<void()>& meanwhile = {}) {
  QDeadlineTimer deadline(kTimeoutMs);
  while (!deadline.hasExpired()) {
    const double at = double(clock.nsecsElapsed()) / 1e6;
    const QImage band = grabBand();
    if (look(band)) return at;
    if (meanwhile) meanwhile();
    QThread::msleep(10);
  }
  return std::nullopt;
}

// The band once it holds still (the same twice 150 ms apart), and the time
// that look was first grabbed.
std::pair<QImage, double> waitUntilStill(const QElapsedTimer& clock) {
  QImage last = grabBand();
  double since = double(clock.nsecsElapsed()) / 1e6;
  QDeadlineTimer deadline(kTimeoutMs);
  while (!deadline.hasExpired()) {
    QThread::msleep(150);
    const double at = double(clock.nsecsElapsed()) / 1e6;
    QImage now = grabBand();
    if (now == last) return {last, since};
    last = std::move(now);
    since = at;
  }
  return {last, since};
}

// Page Down to the window that has the keyboard, until the band shows
// another page and holds still for half a second: the time of the look it
// settled in, in ms. The band is looked at every few milliseconds, so a
// second paint after the first (a bake of the page shown live) counts.
std::optional<double> pageDown() {
  const QImage before = waitUntilStill(QElapsedTimer()).first;
  QElapsedTimer clock;
  clock.start();
  run("xdotool key Next");
  QImage last = before;
  std::optional<double> settled;
  QDeadlineTimer deadline(kTimeoutMs);
  while (!deadline.hasExpired()) {
    const double at = double(clock.nsecsElapsed()) / 1e6;
    QImage now = grabBand();
    if (now != last) {
      last = std::move(now);
      if (last != before && pageShown(last)) settled = at;
    } else if (settled && at - *settled > 500) {
      return settled;
    }
    QThread::msleep(2);
  }
  return std::nullopt;
}

Run runOnce(const QString& program, const QStringList& arguments, const QString& home, bool ours) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  process.setProcessEnvironment(environment);
  // What ours reports shows; Xournal++'s warnings about a fresh home do not.
  if (ours) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  } else {
    process.setStandardErrorFile(QProcess::nullDevice());
  }
  process.setStandardOutputFile(QProcess::nullDevice());
  Run result;
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  if (!process.waitForStarted(kTimeoutMs)) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(program));
    std::exit(2);
  }
  bool answered = !ours;
  const auto answer = [&] {
    if (answered) return;
    const std::string window = run("xdotool search --name '^Import$' 2>/dev/null | head -1");
    if (window.empty()) return;
    run("xdotool windowactivate --sync " + window + " key Return");
    answered = true;
  };
  const auto first = waitForLook(clock, pageShown, answer);
  if (!first) {
    std::fprintf(stderr, "%s never showed its first page\n", qPrintable(program));
    std::exit(2);
  }
  result.firstPage = *first;
  if (ours) {
    const auto ready = waitForLook(clock, [&](const QImage& band) { return answered && undimmed(band); }, answer);
    if (!ready) {
      std::fprintf(stderr, "the editor never took input\n");
      std::exit(2);
    }
    result.editable = *ready;
  }
  const auto down = pageDown();
  if (!down) {
    std::fprintf(stderr, "%s never showed its next page\n", qPrintable(program));
    std::exit(2);
  }
  result.pageDown = *down;
  result.peakMiB = peakOf(process.processId());
  process.kill();
  process.waitForFinished(kTimeoutMs);
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::haveXournalppBaseline() || std::system("command -v openbox xdotool > /dev/null 2>&1") != 0) {
    std::printf("xournalpp, openbox or xdotool is missing: no run\n");
    return 0;
  }
  const bench::VirtualDisplay display;
  if (display.name().empty()) return 2;
  qputenv("DISPLAY", QByteArray::fromStdString(display.name()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QProcess manager;
  manager.start(QStringLiteral("openbox"), {});
  manager.waitForStarted();
  QThread::msleep(500);
  bench::printLoad("before");

  QTemporaryDir dir;
  const QString xopp = dir.filePath(QStringLiteral("notebook.xopp"));
  {
    QRandomGenerator random(11);
    const QByteArray file = xopp_export::gzipCompress(bench::makeXoppXml(random, kPages));
    QFile out(xopp);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return 2;
    std::printf("%d pages of %d strokes of %d points: .xopp %.1f MB\n", kPages, bench::kStrokesPerPage,
                bench::kPointsPerStroke, double(file.size()) / 1e6);
  }
  std::vector<Run> ours, theirs;
  for (int turn = 0; turn < 3; ++turn) {
    // Fresh homes and data folders: nothing either remembers from a run before.
    const QString ourHome = dir.filePath(QStringLiteral("ours%1").arg(turn));
    const QString theirHome = dir.filePath(QStringLiteral("theirs%1").arg(turn));
    QDir().mkpath(ourHome);
    QDir().mkpath(theirHome);
    ours.push_back(runOnce(QStringLiteral(QUILLET_PROGRAM), {"-p", ourHome + "/data", xopp}, ourHome, true));
    theirs.push_back(runOnce(QStringLiteral("xournalpp"), {xopp}, theirHome, false));
  }
  const auto pick = [](const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(run.*field);
    return median(values);
  };
  const double ourFirst = pick(ours, &Run::firstPage), theirFirst = pick(theirs, &Run::firstPage);
  const double ourDown = pick(ours, &Run::pageDown), theirDown = pick(theirs, &Run::pageDown);
  const double ourPeak = pick(ours, &Run::peakMiB), theirPeak = pick(theirs, &Run::peakMiB);
  std::printf("open until the first page is drawn: ours %.0f ms, Xournal++ %.0f ms, ratio %.2f\n", ourFirst,
              theirFirst, theirFirst / ourFirst);
  std::printf("open until the editor takes input, the import question answered at once: ours %.0f ms\n",
              pick(ours, &Run::editable));
  std::printf("Page Down until the next page is drawn and still: ours %.0f ms, Xournal++ %.0f ms, ratio %.2f\n",
              ourDown, theirDown, theirDown / ourDown);
  std::printf("peak memory: ours %.1f MiB, Xournal++ %.1f MiB, ours over theirs %.2f\n", ourPeak, theirPeak,
              ourPeak / theirPeak);
  bench::printLoad("after");
  manager.kill();
  manager.waitForFinished();
  std::printf("ratio: %.2f\n", std::min(theirFirst / ourFirst, theirDown / ourDown));
  return 0;
}
