// Writing in labels as a user does: Markdown styled by the built-in sheet,
// the keyboard kept in the label after the label bar's fields, and formulas
// exported as the picture the canvas shows.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

// The select tool, first of the app bar; a click on it ends a label's editing.
constexpr QPoint kSelectTool(498, 37);
// The Size field of a text label's bar.
constexpr QPoint kLabelBarSize(1053, 97);
// Where the canvas lies in the window: a document point at zoom 1 shows there
// plus this.
constexpr QPoint kCanvasOrigin(4, 72);

// A pixel of the page holding something drawn: text, a formula, a quote's
// grey, though not the light background of code.
constexpr int kDrawn = 200;

// A note the program saved, with a text label tool (Ctrl+2) and a Markdown
// label tool (Ctrl+3), neither naming a style sheet, and autosave off; the
// page holds `content` as stored. Empty when it could not be made.
QString labelsNote(const QString& home, const QString& data, const QString& scratch, const QJsonArray& content = {}) {
  writePreferences(home, {{"autosave", false}});
  const QString note = saveAnEmptyNote(home, data);
  if (note.isEmpty()) return {};
  QJsonArray tools = noteTools(note);
  if (tools.isEmpty()) return {};
  tools.insert(1, QJsonObject{{"type", "label"}, {"id", "text"}, {"mode", "text"}, {"scale", 2.0}});
  tools.insert(2, QJsonObject{{"type", "label"}, {"id", "markdown"}, {"mode", "markdown"}, {"scale", 2.0}});
  if (!replaceTools(note, scratch, tools)) return {};
  if (content.isEmpty()) return note;
  QString pageEntry;
  for (const QByteArray& entry : zipEntryNames(note))
    if (entry.startsWith("QLET/pages/") && entry.endsWith(".json")) pageEntry = QString::fromUtf8(entry);
  if (pageEntry.isEmpty()) return {};
  // A new note's page has no layer yet.
  QJsonObject page = QJsonDocument::fromJson(zipEntry(note, pageEntry)).object();
  page.insert("layers", QJsonArray{QJsonObject{{"id", "layer"}, {"name", ""}, {"content", content}}});
  return replaceEntry(note, scratch, pageEntry, page) ? note : QString();
}

QJsonObject span(const QString& text, const QJsonObject& style = {}) {
  QJsonObject property = style;
  property.insert("type", style.isEmpty() ? "undefined" : "defined");
  return {{"type", "text"}, {"text", text}, {"property", property}};
}

// The rows of the image's region that hold something drawn, as bands of
// consecutive rows: one per line of text.
std::vector<QRect> inkLines(const QImage& image, const QRect& region) {
  std::vector<QRect> lines;
  QRect current;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    QRect row;
    for (int x = region.left(); x <= region.right(); ++x)
      if (QColor(image.pixel(x, y)).lightness() < kDrawn) row |= QRect(x, y, 1, 1);
    if (row.isEmpty()) {
      if (!current.isEmpty()) lines.push_back(current);
      current = QRect();
    } else {
      current |= row;
    }
  }
  if (!current.isEmpty()) lines.push_back(current);
  return lines;
}

// The box of everything drawn in the image's region.
QRect inkBox(const QImage& image, const QRect& region) {
  QRect box;
  for (const QRect& line : inkLines(image, region)) box |= line;
  return box;
}

// Of the pixels drawn in either of the two same-sized parts, the share that
// differs plainly between them (a glyph's edge, smoothed otherwise, does
// not); 1 when the parts differ in size.
double differingShare(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
  if (inA.size() != inB.size() || inA.isEmpty()) return 1;
  int drawn = 0, differ = 0;
  for (int y = 0; y < inA.height(); ++y)
    for (int x = 0; x < inA.width(); ++x) {
      const int l = QColor(a.pixel(inA.topLeft() + QPoint(x, y))).lightness();
      const int r = QColor(b.pixel(inB.topLeft() + QPoint(x, y))).lightness();
      if (l >= kDrawn && r >= kDrawn) continue;
      ++drawn;
      if (std::abs(l - r) > 100) ++differ;
    }
  return drawn == 0 ? 1 : double(differ) / drawn;
}

// The first column of the line, from its left, where code's light background
// begins; the line's right end when it has none.
int codeStart(const QImage& image, const QRect& line) {
  for (int x = line.left(); x <= line.right(); ++x) {
    int light = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
      const int l = QColor(image.pixel(x, y)).lightness();
      light += l > 215 && l < 245;
    }
    if (light > line.height() / 2) return x;
  }
  return line.right() + 1;
}

}  // namespace

// A new Markdown label takes the built-in sheet: its heading, bold and
// italic words and its quote look as the same text in a text label whose
// spans were styled by hand to the sheet's sizes, weights and colours; code
// gets its light background.
TEST(TextX11Test, AMarkdownLabelLooksAsTheSameTextStyledByHand) {
  QTemporaryDir home, data, scratch;
  const QJsonObject sheet{{"name", "Hand"},
                         {"item", QJsonObject{{"fontFamily", "Roboto"},
                                              {"fontFamilyFallback", QJsonArray()},
                                              {"spanProperties", QJsonObject()},
                                              {"paragraphProperties", QJsonObject()}}}};
  const QJsonObject bold{{"fontWeight", 6}};
  const QJsonArray spans{span("Head", {{"size", 24.0}, {"fontWeight", 6}}),
                         span("\n"),
                         span("bold", bold),
                         span(" "),
                         span("em", {{"italic", true}}),
                         span(" "),
                         span("code", {{"backgroundColor", 645955712.0}}),
                         span("\n    "),
                         span("quote", {{"color", 4285887861.0}})};
  const QJsonObject byHand{{"type", "text"},
                           {"id", "by-hand"},
                           {"position", QJsonObject{{"x", 396}, {"y", 328}}},
                           {"scale", 2.0},
                           {"styleSheet", sheet},
                           {"area", QJsonObject{{"paragraph", QJsonObject{{"textSpans", spans}}}}}};
  const QString note = labelsNote(home.path(), data.path(), scratch.path(), {byHand});
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QRect written(390, 145, 600, 200), styled(390, 385, 600, 200);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, styled) > 100; })) << "the label styled by hand shows";

  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.click({400, 160});
  ASSERT_EQ(typeEachSeen(quillet,
                         {"numbersign", "space", "H", "e", "a", "d", "Return", "Return", "asterisk", "asterisk", "b",
                          "o", "l", "d", "asterisk", "asterisk", "space", "asterisk", "e", "m", "asterisk", "space",
                          "grave", "c", "o", "d", "e", "grave", "Return", "Return", "greater", "space", "q", "u", "o",
                          "t", "e"},
                         written),
            QString());
  const QImage editing = screenshot();
  quillet.click(kSelectTool);
  // Shown as Markdown once the editing ended: three lines where the source
  // had five.
  const QRect writtenOnScreen = written.translated(quillet.origin()), styledOnScreen = styled.translated(quillet.origin());
  QImage shown;
  ASSERT_TRUE(waitFor([&] {
    shown = screenshot();
    return inkLines(shown, writtenOnScreen).size() == 3 && !sameIn(editing, shown, writtenOnScreen);
  })) << inkLines(shown, writtenOnScreen).size();
  const std::vector<QRect> markdown = inkLines(shown, writtenOnScreen), hand = inkLines(shown, styledOnScreen);
  ASSERT_EQ(hand.size(), 3u);

  // The heading is as large and bold as set by hand, twice the body's height.
  EXPECT_EQ(markdown[0].size(), hand[0].size());
  EXPECT_LT(differingShare(shown, markdown[0], shown, hand[0]), 0.05);
  EXPECT_GT(markdown[0].height(), markdown[1].height() * 3 / 2);
  // The bold and the italic word, up to the code, which has its background
  // (code is set in another family, so its line may stand higher).
  auto words = [&](const QRect& line) {
    const int codeAt = codeStart(shown, line);
    return codeAt > line.right() ? QRect() : inkBox(shown, QRect(line.topLeft() - QPoint(0, 8), QPoint(codeAt - 1, line.bottom() + 8)));
  };
  const QRect markdownWords = words(markdown[1]), handWords = words(hand[1]);
  ASSERT_FALSE(markdownWords.isEmpty()) << "code has a light background";
  ASSERT_FALSE(handWords.isEmpty());
  EXPECT_EQ(markdownWords.size(), handWords.size());
  EXPECT_LT(differingShare(shown, markdownWords, shown, handWords), 0.05);
  // The quote, set in and muted as by hand.
  EXPECT_EQ(markdown[2].left() - markdown[1].left(), hand[2].left() - hand[1].left());
  EXPECT_LT(differingShare(shown, markdown[2], shown, markdown[2].translated(hand[2].topLeft() - markdown[2].topLeft())),
            0.05);
  const QString kept = qEnvironmentVariable("QUILLET_X11_SCREENSHOT");
  if (!kept.isEmpty()) shown.save(kept);
  EXPECT_TRUE(quillet.close());
}

// A word made larger from the bar's Size field, confirmed with Enter: the
// keys after it go on into the label, and Ctrl+Enter begins the next one.
TEST(TextX11Test, AfterTheBarsSizeFieldTheKeysGoOnIntoTheLabel) {
  QTemporaryDir home, data, scratch;
  const QString note = labelsNote(home.path(), data.path(), scratch.path());
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.click({400, 400});
  const QRect label(390, 370, 600, 90);
  ASSERT_EQ(typeEachSeen(quillet, {"H", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}, label), QString());
  quillet.press("ctrl+shift+Left");
  const int plain = inkIn(quillet, label);
  quillet.click(kLabelBarSize);
  quillet.press("ctrl+a 2 4 Return");
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, label) > plain * 3 / 2; })) << "the word grows";

  // No click in between: the label has the keyboard again.
  quillet.press("End");
  ASSERT_EQ(typeEachSeen(quillet, {"exclam"}, label), QString()) << "the key after the field reaches the label";
  quillet.press("ctrl+Return");
  const QRect below(390, 455, 600, 90);
  ASSERT_EQ(typeEachSeen(quillet, {"n", "e", "x", "t"}, below), QString()) << "Ctrl+Enter began the next label";
  quillet.click(kSelectTool);
  QStringList texts;
  EXPECT_TRUE(waitFor([&] {
    texts = labelTexts(note);
    if (texts.size() == 2) return true;
    quillet.keys("ctrl+s");
    return false;
  }));
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Hello world!\n"), "next"}));
  EXPECT_TRUE(quillet.close());
}

// The current view exported as SVG shows a label's formula as the canvas
// does: rendered by another program, the formula's picture differs from
// the screen's in few pixels.
TEST(TextX11Test, AFormulaExportedAsSvgShowsAsOnTheCanvas) {
  const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
  if (rsvg.isEmpty()) GTEST_SKIP() << "rsvg-convert is not installed";
  QTemporaryDir home, data, scratch;
  const QString note = labelsNote(home.path(), data.path(), scratch.path());
  ASSERT_FALSE(note.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.click({600, 300});
  const QRect label(590, 280, 300, 90);
  ASSERT_EQ(typeEachSeen(quillet, {"dollar", "x", "asciicircum", "2", "dollar"}, label), QString());
  const QImage editing = screenshot();
  quillet.click(kSelectTool);
  // Typeset once the editing ended and the engine is up, then still.
  const QRect onScreen = label.translated(quillet.origin());
  QImage canvas, previous;
  ASSERT_TRUE(waitFor([&] {
    canvas = screenshot();
    const bool still = !previous.isNull() && sameIn(previous, canvas, onScreen);
    previous = canvas;
    return still && !sameIn(editing, canvas, onScreen) && darkPixels(canvas, onScreen) > 20;
  }));

  const QString svg = scratch.filePath("view.svg"), png = scratch.filePath("view.png");
  quillet.keys("ctrl+alt+e");
  const QByteArray dialog = waitForWindow("Export");
  ASSERT_FALSE(dialog.isEmpty()) << "the export dialog opens";
  // Export is its default button; the file dialog that follows has the
  // same title.
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(dialog), "key", "Return"});
  QByteArray files;
  ASSERT_TRUE(waitFor([&] {
    for (const QByteArray& window : shownWindows("^Export$"))
      if (window != dialog) files = window;
    return !files.isEmpty();
  })) << "the file dialog opens";
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(files), "key", "ctrl+a", "type", "--delay", "20", svg});
  run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(files), "key", "Return"});
  ASSERT_TRUE(waitFor([&] { return QFileInfo(svg).size() > 0 && windowGone("Export"); })) << "the export is written";
  run(rsvg, {"-o", png, svg});
  // The page is white where the export leaves it clear.
  const QImage picture(png);
  ASSERT_FALSE(picture.isNull()) << QFile(svg).readAll().left(400).toStdString();
  QImage read(picture.size(), QImage::Format_RGB32);
  read.fill(Qt::white);
  QPainter(&read).drawImage(0, 0, picture);
  QFile written(svg);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_FALSE(written.readAll().contains("x^2")) << "no TeX source in the picture";

  // The same formula in both, at the same size and place.
  const QRect inRead = label.translated(-kCanvasOrigin);
  const QRect shownBox = inkBox(canvas, onScreen), readBox = inkBox(read, inRead);
  ASSERT_FALSE(readBox.isEmpty()) << "the formula shows in the export";
  EXPECT_LE(std::abs(shownBox.width() - readBox.width()), 1) << shownBox.width() << " " << readBox.width();
  EXPECT_LE(std::abs(shownBox.height() - readBox.height()), 1) << shownBox.height() << " " << readBox.height();
  const QPoint shownAt = shownBox.topLeft() - quillet.origin() - kCanvasOrigin;
  EXPECT_LE((shownAt - readBox.topLeft()).manhattanLength(), 2);
  const QRect common(QPoint(), shownBox.size().boundedTo(readBox.size()));
  EXPECT_LT(differingShare(canvas, common.translated(shownBox.topLeft()), read, common.translated(readBox.topLeft())),
            0.1);
  EXPECT_TRUE(quillet.close());
}
