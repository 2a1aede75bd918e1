// Pages as they leave the editor: a presentation played full screen, and a
// copied selection as other programs read it from the clipboard.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet::x11_test {
namespace {

// The stored pages of a note, each as its JSON.
std::vector<QJsonObject> storedPages(const QString& note) {
  std::vector<QJsonObject> pages;
  for (const QByteArray& entry : zipEntryNames(note))
    if (entry.startsWith("QLET/pages/") && entry.endsWith(".json"))
      pages.push_back(QJsonDocument::fromJson(zipEntry(note, QString::fromUtf8(entry))).object());
  return pages;
}

// The first key of the page's first track, as stored; empty while none is.
QJsonObject firstKey(const QString& note) {
  for (const QJsonObject& page : storedPages(note)) {
    const QJsonArray tracks = page.value("animations").toArray();
    if (!tracks.isEmpty()) return tracks[0].toObject().value("keys").toObject().value("0").toObject();
  }
  return {};
}

// The bounds of the stored points of the first pen stroke.
QRectF firstStrokeBounds(const QString& note) {
  for (const QJsonValue& element : storedElements(note)) {
    if (element.toObject().value("type") != "pen") continue;
    const QJsonArray points = element.toObject().value("points").toArray();
    if (points.isEmpty()) return {};
    QPointF low = pointOf(points[0]), high = low;
    for (const QJsonValue& point : points) {
      const QPointF p = pointOf(point);
      low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
      high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
    }
    return QRectF(low, high);
  }
  return {};
}

// A polygon's corners joined by runs of points.
std::vector<QPoint> outline(const std::vector<QPoint>& corners) {
  std::vector<QPoint> points;
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    const std::vector<QPoint> run = line(corners[i], corners[i + 1], 20);
    points.insert(points.end(), i == 0 ? run.begin() : run.begin() + 1, run.end());
  }
  return points;
}

TEST(PagesFidelityX11Test, ASlideRecordedInASmallWindowFillsTheFullScreen) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  QJsonArray tools = selectAndPen(note);
  tools.append(QJsonObject{{"type", "presentation"}, {"id", "presentation"}});
  ASSERT_TRUE(tools.size() == 3 && replaceTools(note, scratch.path(), tools));

  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(waitFor([&] {
    resizeWindow(quillet, 900, 600);
    return windowGeometry(quillet.window()).size() == QSize(900, 600);
  }));
  // A frame inside the small window's canvas, then a slide of what it shows.
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(outline({{130, 210}, {790, 210}, {790, 490}, {130, 490}, {130, 214}}));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {460, 210}, {30, 30}) > 10; }));
  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  // The bar's "Create presentation", in the middle of the 900 wide window.
  quillet.click({556, 112});
  quillet.keys("ctrl+s");
  QJsonObject key;
  ASSERT_TRUE(waitFor([&] { return !(key = firstKey(note)).isEmpty(); }));
  // The key keeps the size of the view it framed.
  ASSERT_TRUE(key.contains("viewWidth") && key.contains("viewHeight")) << QJsonDocument(key).toJson().toStdString();
  const QPointF position = pointOf(key.value("cameraPosition"));
  const double zoom = key.value("cameraZoom").toDouble();
  const QSizeF view(key.value("viewWidth").toDouble(), key.value("viewHeight").toDouble());
  ASSERT_LT(view.width(), 900);
  const QRectF frame = firstStrokeBounds(note);
  ASSERT_FALSE(frame.isEmpty());

  // Full screen, then the show from the end of the bar.
  const QSize screen = screenSize();
  quillet.keys("F11");
  ASSERT_TRUE(waitFor([&] { return windowGeometry(quillet.window()).size() == screen; }));
  // The bar scrolled to its end, where the start button is its last control:
  // the rightmost text on the bar's row.
  const QPoint bar = quillet.toScreen({screen.width() / 2, 106});
  QStringList scroll{"mousemove", QString::number(bar.x()), QString::number(bar.y())};
  for (int i = 0; i < 12; ++i) scroll << "click" << "7";
  run("xdotool", quillet.activate() + scroll);
  int last = -1;
  ASSERT_TRUE(waitFor([&] {
    const QRect row(screen.width() / 2, 96, screen.width() / 2, 20);
    const ScreenPart part(row);
    for (int x = row.right(); x >= row.left() && last < 0; --x)
      for (int y = row.top(); y <= row.bottom() && last < 0; ++y)
        if (qGray(part.pixel(x, y)) < 80) last = x;
    return last > 0;
  }));
  const int windows = quillet.visibleWindows();
  quillet.click({last - 40, 106});
  ASSERT_TRUE(waitFor([&] { return quillet.visibleWindows() > windows; })) << "the start menu opens";
  quillet.press("Down Return");
  const QByteArray controls = waitForWindow("Presentation controls");
  ASSERT_FALSE(controls.isEmpty());
  quillet.answer(controls, {"Return"});

  // The framed view fills the screen, centred, its aspect kept: each side of
  // the frame shows where that scale puts it.
  const double scale = std::min(screen.width() / view.width(), screen.height() / view.height());
  const QPointF centre = position + QPointF(view.width(), view.height()) / 2 / zoom;
  const auto onScreen = [&](QPointF document) {
    return (QPointF(screen.width(), screen.height()) / 2 + (document - centre) * zoom * scale).toPoint();
  };
  const std::vector<QPoint> sides{onScreen({frame.left(), frame.center().y()}),
                                  onScreen({frame.right(), frame.center().y()}),
                                  onScreen({frame.center().x(), frame.top()}),
                                  onScreen({frame.center().x(), frame.bottom()})};
  EXPECT_TRUE(waitFor([&] {
    return std::all_of(sides.begin(), sides.end(), [](QPoint side) {
      return darkPixels(QRect(side - QPoint(10, 10), QSize(21, 21))) > 10;
    });
  })) << "the frame's sides at " << sides[0].x() << "," << sides[0].y() << " … " << sides[3].x() << ","
      << sides[3].y();
  // Nothing of the editor is left around it: the top and side edges are the page's.
  const ScreenPart shot(QRect(QPoint(0, 0), screen));
  const QRgb page = shot.pixel(screen.width() / 2, screen.height() / 2);
  for (const QPoint edge : {QPoint(screen.width() / 2, 2), QPoint(1, screen.height() / 2),
                            QPoint(screen.width() - 2, screen.height() / 2), QPoint(40, 30)})
    EXPECT_EQ(shot.pixel(edge), page) << "at " << edge.x() << "," << edge.y();
  // Out of the show and of full screen, where the window has its close button.
  quillet.keys("Escape");
  quillet.keys("F11");
  EXPECT_TRUE(waitFor([&] { return windowGeometry(quillet.window()).size() != screen; }));
  EXPECT_TRUE(quillet.close());
}

// What the clipboard offers under a target, read by another program.
QByteArray clipboardAs(const QString& target) { return runRaw("xclip", {"-selection", "clipboard", "-t", target, "-o"}); }

TEST(PagesFidelityX11Test, ACopyGivesOtherProgramsAPictureAnSvgAndTheLabelsText) {
  QTemporaryDir home, data, scratch;
  writePreferences(home.path(), {{"autosave", false}});
  // A stroke, and a label beside it.
  const QString note = saveANote(home.path(), data.path(), line({300, 320}, {600, 380}, 20));
  ASSERT_FALSE(note.isEmpty());
  ASSERT_TRUE(addElements(note, scratch.path(),
                          {QJsonObject{{"type", "markdown"},
                                       {"id", "md"},
                                       {"position", QJsonObject{{"x", 300.0}, {"y", 420.0}}},
                                       {"scale", 1.0},
                                       {"text", "Copied words"}}}));
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {450, 350}, {30, 30}) > 10; }));
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  quillet.keys("ctrl+a");
  quillet.keys("ctrl+c");

  QByteArray targets;
  ASSERT_TRUE(waitFor([&] {
    targets = clipboardAs("TARGETS");
    return targets.contains("image/png") && targets.contains("image/svg+xml");
  })) << targets.toStdString();
  EXPECT_TRUE(targets.contains("application/x-quillet-page")) << "the program's own form stays first in use";
  EXPECT_EQ(clipboardAs("UTF8_STRING"), "Copied words");

  // The picture: the stroke and the label on a clear ground, twice as sharp.
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(clipboardAs("image/png"), "PNG"));
  EXPECT_GT(picture.width(), 2 * 280) << picture.width();
  EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, 0)), 0) << "no page behind the copy";
  int ink = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      ink += qAlpha(picture.pixel(x, y)) > 200 && qGray(picture.pixel(x, y)) < 80;
  EXPECT_GT(ink, 300);
  const QByteArray svg = clipboardAs("image/svg+xml");
  EXPECT_TRUE(svg.contains("<svg") && svg.contains("<path")) << svg.left(400).toStdString();

  // Text another program copies pastes in as a label.
  QFile words(scratch.filePath("words.txt"));
  ASSERT_TRUE(words.open(QIODevice::WriteOnly) && words.write("Pasted words") == 12);
  words.close();
  QProcess owner;
  owner.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", words.fileName()});
  ASSERT_TRUE(owner.waitForStarted(kWait));
  ASSERT_TRUE(waitFor([] { return clipboardAs("UTF8_STRING") == "Pasted words"; }));
  quillet.keys("ctrl+v");
  quillet.click({640, 560});
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    for (const QJsonValue& element : storedElements(note))
      if (element.toObject().value("text").toString().contains("Pasted words") ||
          QJsonDocument(element.toObject()).toJson().contains("Pasted words"))
        return true;
    return false;
  })) << elementTypes(note).join(", ").toStdString();
  owner.kill();
  owner.waitForFinished(kWait);
  EXPECT_TRUE(quillet.close());
}

}  // namespace
}  // namespace quillet::x11_test
