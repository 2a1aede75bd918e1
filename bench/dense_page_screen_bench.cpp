// What a user sees on a dense page, timed on the screen itself: this
// program and Xournal++ side by side on the same generated page of 1,000,
// 10,000 and 100,000 pen strokes, all in view. Xournal++ opens the .xopp;
// this program opens the .qlet its own import makes of that file. Each runs
// maximised on a display of its own (Xvfb with openbox), pinned to two cores,
// driven through XTest as a user's mouse and keys, while a poller reads the
// page part of the screen through shared memory at every frame it can. Per
// scenario it prints both sides' times from the input to the screen and
// "ratio:" Xournal++'s over ours:
// - pen up until still: a stroke drawn, from the button's release until the
//   page no longer changes;
// - undo one stroke: from Ctrl+Z to the first change of the page, to the
//   stroke gone from it (its pixels back to the page before it was drawn),
//   and to the page still;
// - an eraser swipe of 60 steps, one a frame, from the release until the page
//   is still, with every frame checked for a page that went blank (less than
//   half its ink);
// and each program's memory after opening, after the edits and at its peak.
// "Still" is a second without a change; a time is that of the look that
// showed the last change. Both sides keep their default tools (Xournal++'s
// eraser cuts the strokes it crosses, this program's default eraser removes
// them whole) and neither saves meanwhile (autosave off on both).
//
// Usage: dense_page_screen_bench [strokes...] [--cores A,B] [--runs N]
//        dense_page_screen_bench --write <folder> <strokes>  (the two files only)

#include "bench_support.h"
#include "x_screen.h"

#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/archive/zip_archive.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include <sched.h>

using namespace quillet;
using bench::Clock;
using bench::Frame;
using bench::msBetween;
using bench::Rect;
using bench::XScreen;
using bench::XSession;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kPageWidth = 1600, kPageHeight = 800;
constexpr int kPointsPerStroke = 40;
// A look at the screen with no change for this long: the screen is still.
constexpr auto kQuiet = 1000ms;
constexpr auto kTimeout = 60s;

constexpr std::uint32_t kControl = 0xffe3, kShift = 0xffe1;

// --frames <folder>: every changed look after an input is written there, to
// see what a program changes when.
std::string framesFolder;
int framesWritten = 0;

void writeFrame(const Frame& f, const std::string& name, double ms) {
  if (framesFolder.empty()) return;
  char file[512];
  std::snprintf(file, sizeof file, "%s/%03d-%s-%07.1fms.ppm", framesFolder.c_str(), framesWritten++, name.c_str(), ms);
  std::FILE* out = std::fopen(file, "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
  for (std::uint32_t p : f.pixels) {
    const unsigned char rgb[3] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
}

// Strokes of handwriting length that wander like a pen sampled along a
// line of writing: 40 points with pressure, steps of about a point, the
// heading turning a little at each; anywhere on a 1600 by 800 page.
QByteArray densePageXml(int strokes) {
  QRandomGenerator random(7);
  QByteArray xml =
      "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n<title>Bench</title>\n"
      "<page width=\"" + QByteArray::number(kPageWidth) + "\" height=\"" + QByteArray::number(kPageHeight) +
      "\">\n<background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>\n<layer>\n";
  const auto number = [](double v) { return QByteArray::number(v, 'f', 2); };
  for (int s = 0; s < strokes; ++s) {
    double x = 40 + random.generateDouble() * (kPageWidth - 80), y = 40 + random.generateDouble() * (kPageHeight - 80);
    double heading = random.generateDouble() * 2 * std::numbers::pi;
    QByteArray widths = "1.41", coordinates;
    for (int k = 0; k < kPointsPerStroke; ++k) {
      heading += (random.generateDouble() - 0.5) * 0.6;
      x += std::cos(heading);
      y += std::sin(heading);
      coordinates += number(x) + ' ' + number(y) + ' ';
      if (k + 1 < kPointsPerStroke) widths += ' ' + number(0.5 + random.generateDouble());
    }
    xml += "<stroke tool=\"pen\" color=\"#3333ccff\" width=\"" + widths + "\">" + coordinates.trimmed() + "</stroke>\n";
  }
  return xml + "</layer>\n</page>\n</xournal>\n";
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// The page as a .xopp and as this program's import of that file.
bool writePage(int strokes, const QString& xopp, const QString& qlet) {
  const QByteArray file = xopp_export::gzipCompress(densePageXml(strokes));
  if (!writeFile(xopp, file)) return false;
  const NoteData note = xoppMigrator(file);
  QDir().mkpath(QFileInfo(qlet).path());
  QSaveFile out(qlet);
  if (!out.open(QIODevice::WriteOnly)) return false;
  note.archive()->write(note.state(), out);
  return out.commit();
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// VmRSS or VmHWM of a process, in MiB.
double memoryOf(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return NAN;
}

bool isInk(std::uint32_t p) {
  const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  return r + g + b < 600;
}
bool isPageInk(std::uint32_t p) {
  const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  return b > 140 && r < 120 && g < 120;
}

// The share of a frame's sampled pixels that are ink.
double inkShare(const Frame& f) {
  int ink = 0, all = 0;
  for (int y = 0; y < f.height; y += 4)
    for (int x = 0; x < f.width; x += 4, ++all) ink += isInk(f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)]);
  return all ? double(ink) / all : 0;
}

// How many pixels of `r` differ clearly between two frames of the same part.
int differing(const Frame& a, const Frame& b, const Rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      const std::uint32_t p = a.at(x, y), q = b.at(x, y);
      int d = 0;
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
      n += d > 48;
    }
  return n;
}

struct Side {
  std::string name;
  double openMs = NAN, rssOpen = NAN, rssEdited = NAN, peak = NAN;
  std::vector<double> penStill, undoFirst, undoGone, undoStill, eraseStill;
  int blankFrames = 0, frames = 0;
  bool ok = false;
};

// What a watch of the page saw after an input.
struct Watch {
  std::optional<Clock::time_point> firstChange, lastChange;
};

class ProgramRun {
 public:
  ProgramRun(std::string name, std::optional<std::string> programCores, std::optional<std::string> otherCores)
      : session_(kScreenWidth, kScreenHeight, otherCores), programCores_(std::move(programCores)) {
    side.name = std::move(name);
  }
  ~ProgramRun() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program and waits until its window shows the page, still.
  bool open(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& env) {
    if (session_.display().empty()) return false;
    screen_.emplace(session_.display());
    if (!screen_->ok()) return false;
    const auto started = Clock::now();
    const std::string display = session_.display();
    const std::optional<std::string> cores = programCores_;
    pid_ = XSession::start([&] {
      setenv("DISPLAY", display.c_str(), 1);
      for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      XSession::exec(std::nullopt, command);
    });
    // taskset's own pinning would count its exec; the child is pinned here.
    if (cores) pin(pid_, *cores);
    std::optional<xcb_window_t> window;
    for (auto until = Clock::now() + kTimeout; !window && Clock::now() < until;) {
      const auto windows = screen_->windowsOf(pid_);
      if (!windows.empty()) window = windows.front();
      std::this_thread::sleep_for(20ms);
    }
    if (!window) return false;
    screen_->maximise(*window);
    // The page is shown when its ink is, and the screen is still.
    const Rect whole{0, 0, screen_->width(), screen_->height()};
    Frame last = screen_->grab(whole);
    auto changed = Clock::now();
    for (auto until = Clock::now() + 4 * kTimeout; Clock::now() < until;) {
      std::this_thread::sleep_for(50ms);
      const auto at = Clock::now();
      Frame now = screen_->grab(whole);
      if (!(now == last)) changed = at;
      last = std::move(now);
      if (Clock::now() - changed > 2 * kQuiet && pageOf(last)) break;
    }
    const std::optional<Rect> page = pageOf(last);
    if (!page) return false;
    page_ = *page;
    side.openMs = msBetween(started, changed);
    side.rssOpen = memoryOf(pid_, "VmRSS");
    // The pointer waits off the page.
    screen_->moveTo(2, screen_->height() - 2);
    return true;
  }

  // A stroke drawn with the pen tool, from the left of the spot.
  void drawStroke(int x, int y) {
    screen_->moveTo(x, y);
    screen_->button(1, true);
    for (int i = 1; i <= 20; ++i) {
      std::this_thread::sleep_for(8ms);
      screen_->moveTo(x + 10 * i, y + int(std::lround(12 * std::sin(i * 0.6))));
    }
    screen_->button(1, false);
  }

  void penUpAndUndo(const std::vector<std::uint32_t>& penKeys, int spots) {
    screen_->keys(penKeys);
    std::this_thread::sleep_for(300ms);
    for (int spot = 0; spot < spots; ++spot) {
      const int x = page_.x + page_.width / 5 + (spot % 2) * page_.width / 3;
      const int y = page_.y + page_.height / (spots + 1) * (spot + 1);
      const Rect around{x - 10, y - 20, 220, 40};
      const Frame before = screen_->grab(page_);
      drawStroke(x, y);
      const auto up = Clock::now();
      Watch pen = watch(up, {});
      side.penStill.push_back(pen.lastChange ? std::max(0.0, msBetween(up, *pen.lastChange)) : 0.0);
      screen_->moveTo(2, screen_->height() - 2);
      const Frame drawn = screen_->grab(page_);
      const int strokePixels = differing(before, drawn, around);

      const auto pressed = Clock::now();
      std::optional<Clock::time_point> gone;
      screen_->keys({kControl, 'z'});
      // A program may repaint the page more than a second after the key.
      Watch undo = watch(
          pressed,
          [&](const Frame& f, Clock::time_point at) {
            if (!gone && differing(before, f, around) * 50 <= strokePixels) gone = at;
          },
          [&] { return gone.has_value(); });
      if (!undo.firstChange || !gone) {
        std::fprintf(stderr, "%s: the undo did not take the stroke off the screen\n", side.name.c_str());
        continue;
      }
      side.undoFirst.push_back(msBetween(pressed, *undo.firstChange));
      side.undoGone.push_back(msBetween(pressed, *gone));
      side.undoStill.push_back(msBetween(pressed, *undo.lastChange));
    }
  }

  void eraserSwipes(const std::vector<std::uint32_t>& eraserKeys, int swipes) {
    screen_->keys(eraserKeys);
    std::this_thread::sleep_for(300ms);
    for (int swipe = 0; swipe < swipes; ++swipe) {
      const int x = page_.x + page_.width / 8, y = page_.y + page_.height / (swipes + 1) * (swipe + 1);
      Frame previous = screen_->grab(page_);
      const double ink = inkShare(previous);
      const auto pressed = Clock::now();
      auto look = [&](const Frame& f) {
        ++side.frames;
        if (inkShare(f) < ink / 2) ++side.blankFrames;
        if (!(f == previous)) writeFrame(f, side.name.substr(0, 4) + "-swipe", msBetween(pressed, Clock::now()));
        previous = f;
      };
      screen_->moveTo(x, y);
      screen_->button(1, true);
      for (int step = 1; step <= 60; ++step) {
        const auto next = Clock::now() + 16ms;
        screen_->moveTo(x + 12 * step, y + int(std::lround(6 * std::sin(step * 0.3))));
        while (Clock::now() < next) look(screen_->grab(page_));
      }
      screen_->button(1, false);
      const auto up = Clock::now();
      Watch erase = watch(up, [&](const Frame& f, Clock::time_point) { look(f); });
      side.eraseStill.push_back(erase.lastChange ? std::max(0.0, msBetween(up, *erase.lastChange)) : 0.0);
    }
    screen_->moveTo(2, screen_->height() - 2);
  }

  void finish() {
    side.rssEdited = memoryOf(pid_, "VmRSS");
    side.peak = memoryOf(pid_, "VmHWM");
    side.ok = true;
  }

  Side side;

 private:
  // Looks at the page until it is still and `done` holds (at once without
  // one); each changed look goes to onChange.
  Watch watch(Clock::time_point from, const std::function<void(const Frame&, Clock::time_point)>& onChange,
              const std::function<bool()>& done = {}) {
    Watch w;
    Frame last = screen_->grab(page_);
    const auto until = from + kTimeout;
    while (Clock::now() < until) {
      const auto at = Clock::now();
      Frame now = screen_->grab(page_);
      if (!(now == last)) {
        if (!w.firstChange) w.firstChange = at;
        w.lastChange = at;
        if (onChange) onChange(now, at);
        writeFrame(now, side.name.substr(0, 4), msBetween(from, at));
        last = std::move(now);
      }
      if (at - w.lastChange.value_or(from) > kQuiet && (!done || done())) break;
    }
    return w;
  }

  // The part of the screen the page's ink covers, a little inside it.
  static std::optional<Rect> pageOf(const Frame& f) {
    int left = f.width, right = -1, top = f.height, bottom = -1, count = 0;
    for (int y = 0; y < f.height; y += 2)
      for (int x = 0; x < f.width; x += 2)
        if (isPageInk(f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)])) {
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
          ++count;
        }
    if (count < 50 || right - left < 400 || bottom - top < 200) return std::nullopt;
    return Rect{left + 8, top + 8, right - left - 16, bottom - top - 16};
  }

  static void pin(pid_t pid, const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(cores);
    for (std::string core; std::getline(list, core, ',');) CPU_SET(std::stoi(core), &set);
    sched_setaffinity(pid, sizeof set, &set);
  }

  XSession session_;
  std::optional<XScreen> screen_;
  std::optional<std::string> programCores_;
  pid_t pid_ = -1;
  Rect page_;
};

// The busy and total times of each core, from /proc/stat.
std::vector<std::pair<long long, long long>> coreTimes() {
  std::vector<std::pair<long long, long long>> times;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
    std::istringstream fields(line.substr(line.find(' ')));
    long long value = 0, total = 0, idle = 0;
    for (int i = 0; fields >> value; ++i) {
      total += value;
      if (i == 3 || i == 4) idle += value;
    }
    times.emplace_back(total - idle, total);
  }
  return times;
}

// The `count` cores of `usable` that were busy least over one second.
std::vector<int> idlestCores(const std::vector<int>& usable, std::size_t count) {
  const auto before = coreTimes();
  std::this_thread::sleep_for(1s);
  const auto after = coreTimes();
  std::vector<std::pair<double, int>> load;
  for (int c : usable) {
    if (std::size_t(c) >= before.size() || std::size_t(c) >= after.size()) continue;
    const double total = double(after[std::size_t(c)].second - before[std::size_t(c)].second);
    load.emplace_back(total > 0 ? double(after[std::size_t(c)].first - before[std::size_t(c)].first) / total : 1, c);
  }
  std::sort(load.begin(), load.end());
  std::vector<int> cores;
  for (std::size_t i = 0; i < count && i < load.size(); ++i) cores.push_back(load[i].second);
  std::sort(cores.begin(), cores.end());
  return cores;
}

void report(const char* what, double ours, double theirs) {
  std::printf("  %s: this program %.1f ms, Xournal++ %.1f ms\n", what, ours, theirs);
}

// Every time of a scenario, in the order measured: a median hides a run
// that took many times longer.
void eachTime(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
  auto list = [](const std::vector<double>& times) {
    std::string text;
    for (double t : times) {
      char one[32];
      std::snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : ", ", t);
      text += one;
    }
    return text.empty() ? std::string("none") : text;
  };
  std::printf("  %s, each time: this program %s ms; Xournal++ %s ms\n", what, list(ours).c_str(),
              list(theirs).c_str());
}

void ratioLine(const char* what, double ours, double theirs) {
  // A time of 0 is as good as a frame: both count at least a frame of 16.7 ms.
  std::printf("ratio: %.2f (%s)\n", std::max(theirs, 16.7) / std::max(ours, 16.7), what);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // --write <folder> <strokes>: only the files, dense.xopp and dense.qlet.
  if (argc == 4 && std::string(argv[1]) == "--write") {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    return writePage(std::atoi(argv[3]), folder + "/dense.xopp", folder + "/dense.qlet") ? 0 : 3;
  }
  std::vector<int> counts;
  std::optional<std::string> programCores, otherCores;
  int spots = 5, swipes = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cores" && i + 1 < argc) {
      programCores = argv[++i];
    } else if (arg == "--frames" && i + 1 < argc) {
      framesFolder = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      spots = std::max(1, std::atoi(argv[++i]));
      swipes = std::max(1, spots / 2);
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 10000, 100000};
  // Two cores of this process's for the programs, the others for the X
  // servers and the poller.
  cpu_set_t mine;
  CPU_ZERO(&mine);
  sched_getaffinity(0, sizeof mine, &mine);
  std::vector<int> usable;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) usable.push_back(c);
  if (!programCores && usable.size() >= 4) {
    // The two that were idlest over the last second: the machine is shared.
    const std::vector<int> idlest = idlestCores(usable, 2);
    programCores = std::to_string(idlest[0]) + "," + std::to_string(idlest[1]);
  }
  if (programCores && usable.size() >= 4) {
    std::vector<int> theirs;
    std::stringstream list(*programCores);
    for (std::string core; std::getline(list, core, ',');) theirs.push_back(std::stoi(core));
    std::string rest;
    for (int c : usable)
      if (std::find(theirs.begin(), theirs.end(), c) == theirs.end()) rest += (rest.empty() ? "" : ",") + std::to_string(c);
    otherCores = rest;
  }
  if (std::system("command -v xournalpp Xvfb openbox > /dev/null 2>&1") != 0) {
    std::printf("xournalpp, Xvfb or openbox is not installed: no comparison\n");
    return 0;
  }
  bench::printLoad("at the start");
  std::printf("the programs on cores %s, the X servers and the poller on %s\n",
              programCores.value_or("any").c_str(), otherCores.value_or("any").c_str());

  double worst = INFINITY;
  for (int strokes : counts) {
    QTemporaryDir dir;
    const QString xopp = dir.filePath("dense.xopp");
    const QString qlet = dir.filePath("data/Documents/dense.qlet");
    if (!writePage(strokes, xopp, qlet)) return 3;
    const QString ourHome = dir.filePath("ours"), theirHome = dir.filePath("theirs");
    QDir().mkpath(ourHome + "/.local/share/Tovari/Quillet");
    writeFile(ourHome + "/.local/share/Tovari/Quillet/preferences.json", "{\"autosave\": false}\n");
    QDir().mkpath(theirHome + "/.config/xournalpp");
    writeFile(theirHome + "/.config/xournalpp/settings.xml",
              "<?xml version=\"1.0\"?>\n<settings>\n"
              "  <property name=\"maximized\" value=\"true\"/>\n"
              "  <property name=\"showSidebar\" value=\"false\"/>\n"
              "  <property name=\"autosaveEnabled\" value=\"false\"/>\n"
              "</settings>\n");

    ProgramRun ours("this program", programCores, otherCores);
    if (ours.open({QUILLET_PROGRAM, "-p", dir.filePath("data").toStdString(), qlet.toStdString()},
                  {{"HOME", ourHome.toStdString()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}})) {
      ours.penUpAndUndo({kControl, '2'}, spots);
      ours.eraserSwipes({kControl, '3'}, swipes);
      ours.finish();
    }
    ProgramRun theirs("Xournal++", programCores, otherCores);
    if (theirs.open({"xournalpp", xopp.toStdString()}, {{"HOME", theirHome.toStdString()}})) {
      theirs.penUpAndUndo({kControl, kShift, 'p'}, spots);
      theirs.eraserSwipes({kControl, kShift, 'e'}, swipes);
      theirs.finish();
    }
    const Side& a = ours.side;
    const Side& b = theirs.side;
    std::printf("%d strokes in view\n", strokes);
    if (!a.ok || !b.ok) {
      std::printf("  %s did not show the page\n", !a.ok ? a.name.c_str() : b.name.c_str());
      continue;
    }
    report("open until the page is still", a.openMs, b.openMs);
    report("pen up until still", median(a.penStill), median(b.penStill));
    eachTime("pen up until still", a.penStill, b.penStill);
    ratioLine("pen up until still", median(a.penStill), median(b.penStill));
    report("undo one stroke, first change of the page", median(a.undoFirst), median(b.undoFirst));
    report("undo one stroke, the stroke gone", median(a.undoGone), median(b.undoGone));
    eachTime("undo one stroke, the stroke gone", a.undoGone, b.undoGone);
    report("undo one stroke, until still", median(a.undoStill), median(b.undoStill));
    ratioLine("undo one stroke, the stroke gone", median(a.undoGone), median(b.undoGone));
    report("eraser swipe of 60 steps, release until still", median(a.eraseStill), median(b.eraseStill));
    std::printf("  frames with the page blank during the swipes: this program %d of %d, Xournal++ %d of %d\n",
                a.blankFrames, a.frames, b.blankFrames, b.frames);
    ratioLine("eraser swipe until still", median(a.eraseStill), median(b.eraseStill));
    std::printf("  memory after opening: this program %.0f MiB, Xournal++ %.0f MiB\n", a.rssOpen, b.rssOpen);
    std::printf("  memory after the edits: this program %.0f MiB, Xournal++ %.0f MiB\n", a.rssEdited, b.rssEdited);
    std::printf("  peak memory: this program %.0f MiB, Xournal++ %.0f MiB\n", a.peak, b.peak);
    std::printf("ratio: %.2f (peak memory)\n", b.peak / a.peak);
    if (strokes == counts.back())
      worst = std::min({std::max(median(b.penStill), 16.7) / std::max(median(a.penStill), 16.7),
                        std::max(median(b.undoGone), 16.7) / std::max(median(a.undoGone), 16.7),
                        std::max(median(b.eraseStill), 16.7) / std::max(median(a.eraseStill), 16.7)});
  }
  bench::printLoad("at the end");
  if (std::isfinite(worst)) std::printf("ratio: %.2f (the worst of the largest page's times)\n", worst);
  return 0;
}
