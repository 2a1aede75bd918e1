// Reads and writes a page of pen strokes with a million points through the
// document's own path (getPage on a saved archive: inflating, parsing and
// building the records; setPage: writing the text), and compares reading with
// Python doing the same work in-process: json.loads of the same text, and
// zipfile reading the same entry from the same archive before json.loads.
// simdjson's raw parse of those bytes with a reused parser is printed as the
// limit; the raw parse of nlohmann's ordered_json shows how the backend was
// chosen.

#include "bench_support.h"

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_write.h>
#include <record_kit/json/json_writer.h>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

constexpr int kStrokes = 1000;
constexpr int kPointsPerStroke = 1000;

List<PadElement> makeStrokes() {
  QRandomGenerator random(42);
  std::vector<PadElement> strokes;
  for (int s = 0; s < kStrokes; ++s) {
    std::vector<PathPoint> points;
    points.reserve(kPointsPerStroke);
    for (int p = 0; p < kPointsPerStroke; ++p)
      points.emplace_back(random.generateDouble() * 1000, random.generateDouble() * 1000, random.generateDouble());
    strokes.push_back(PenElement({.id = QString::number(s), .points = List<PathPoint>(std::move(points))}));
  }
  return List<PadElement>(std::move(strokes));
}

std::string writeList(const List<PadElement>& strokes) {
  std::string out;
  out.reserve(100 << 20);
  JsonWriter writer(out);
  json::write(writer, strokes);  // as a layer writes its content
  return out;
}

// Reads as a page is read from an archive: the decompressed text is handed
// over, so the parser pads it in place instead of copying it.
List<PadElement> readList(std::string text) {
  auto document = json::Document::parseInPlace(std::move(text));
  return json::readList<PadElement>(document.root(), "content", [](const json::In& item, std::string_view key) {
    return json::readRecord<PadElement>(item, key);
  });
}

}  // namespace

int main() {
  const auto strokes = makeStrokes();
  std::string text;
  const double writeSeconds = bench::medianSeconds(3, [&] { text = writeList(strokes); });
  // The same on one core, item by item.
  std::string serialText;
  const double serialSeconds = bench::medianSeconds(3, [&] {
    const json::SerialListWriting serial;
    serialText = writeList(strokes);
  });
  if (serialText != text) {
    std::fprintf(stderr, "the list written on one core differs\n");
    return 1;
  }
  const double mb = double(text.size()) / 1e6;
  bench::figure("content list size", mb, "MB");

  List<PadElement> read;
  std::vector<double> readTimes;
  for (int run = 0; run < 3; ++run) {
    std::string copy;
    copy.reserve(text.size() + 64);
    copy = text;
    readTimes.push_back(bench::bestSeconds(1, [&] { read = readList(std::move(copy)); }));
  }
  std::sort(readTimes.begin(), readTimes.end());
  if (!(read == strokes)) {
    std::fprintf(stderr, "read back differs from what was written\n");
    return 1;
  }
  bench::figure("content list: write into a reserved string", mb / writeSeconds, "MB/s");
  bench::figure("  item by item on one core", mb / serialSeconds, "MB/s");
  bench::figure("content list: read in place", mb / readTimes[1], "MB/s");

  // The document's own path.
  const DocumentPage page({.layers = {DocumentLayer({.id = "ink", .content = strokes})}});
  NoteData written;
  const double setSeconds = bench::medianSeconds(3, [&] { written = NoteData().setPage(page, "p").first; });
  const QByteArray archive = written.exportAsBytes();
  const NoteData opened = NoteData::fromArchiveBytes(archive);
  const QString stem = opened.getPages(true).front();
  const QByteArray pageText = *opened.getRawPage(stem);
  const double pageMb = double(pageText.size()) / 1e6;
  std::optional<DocumentPage> got;
  const double getSeconds = bench::medianSeconds(3, [&] { got = opened.getPage(stem); });
  if (!got || !(*got == page)) {
    std::fprintf(stderr, "the page read back differs from what was written\n");
    return 1;
  }
  const double inflateSeconds = bench::medianSeconds(3, [&] { (void)opened.getRawPage(stem); });
  const double overlaySeconds = bench::medianSeconds(3, [&] { (void)written.getPage(stem); });
  const std::string_view pageView(pageText.constData(), std::size_t(pageText.size()));
  const double readerSeconds = bench::medianSeconds(3, [&] { (void)json::Document::parse(pageView); });
  // simdjson itself, on a padded copy with a parser whose buffers are set up.
  const simdjson::padded_string padded(pageView);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return 1;
  const double simdjsonSeconds = bench::medianSeconds(3, [&] {
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
  });
  const double nlohmannSeconds = bench::bestSeconds(1, [&] {
    const auto parsed = nlohmann::ordered_json::parse(pageView);
    (void)parsed;
  });
  bench::figure("page size", pageMb, "MB");
  bench::figure("setPage (writing the text)", pageMb / setSeconds, "MB/s");
  bench::figure("getPage from the saved archive", pageMb / getSeconds, "MB/s");
  bench::figure("  of which inflating the entry", pageMb / inflateSeconds, "MB/s");
  bench::figure("getPage from the overlay (no inflating)", pageMb / overlaySeconds, "MB/s");
  bench::figure("parse only, through our reader", pageMb / readerSeconds, "MB/s");
  bench::figure("parse only, simdjson's raw parse (the limit)", pageMb / simdjsonSeconds, "MB/s");
  bench::figure("parse only, nlohmann ordered_json", pageMb / nlohmannSeconds, "MB/s");
  bench::figure("getPage from the saved archive, times simdjson's raw parse", getSeconds / simdjsonSeconds, "x");
  bench::figure("getPage from the overlay, times simdjson's raw parse", overlaySeconds / simdjsonSeconds, "x");
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  // Python times its own work, so that its start-up is left out: json.loads
  // of the same text, and the same entry read from the same archive file.
  QTemporaryDir dir;
  const auto save = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      std::exit(1);
    }
  };
  save("page.json", pageText);
  save("doc.qlet", archive);
  save("read.py",
       "import json, sys, time, zipfile\n"
       "def median(read):\n"
       "    times = []\n"
       "    for _ in range(3):\n"
       "        start = time.perf_counter()\n"
       "        json.loads(read())\n"
       "        times.append(time.perf_counter() - start)\n"
       "    return sorted(times)[1]\n"
       "text = open(sys.argv[1], 'rb').read()\n"
       "archive = zipfile.ZipFile(sys.argv[2])\n"
       "print(median(lambda: text), median(lambda: archive.read(sys.argv[3])))\n");
  const std::string entry = "QLET/pages/" + stem.toStdString() + ".json";
  const std::string printed = bench::commandOutput("python3 '" + dir.filePath("read.py").toStdString() + "' '" +
                                                   dir.filePath("page.json").toStdString() + "' '" +
                                                   dir.filePath("doc.qlet").toStdString() + "' '" + entry + "'");
  double pythonTextSeconds = 0, pythonArchiveSeconds = 0;
  if (std::sscanf(printed.c_str(), "%lf %lf", &pythonTextSeconds, &pythonArchiveSeconds) != 2) {
    std::fprintf(stderr, "python printed: %s\n", printed.c_str());
    return 2;
  }
  bench::figure("read, python json.loads of the text (baseline)", pageMb / pythonTextSeconds, "MB/s");
  bench::figure("read, python zipfile and json.loads of the entry (baseline)", pageMb / pythonArchiveSeconds, "MB/s");
  bench::figure("getPage from the overlay against python json.loads", pythonTextSeconds / overlaySeconds, "x");
  bench::figure("getPage from the saved archive against python json.loads", pythonTextSeconds / getSeconds, "x");
  bench::figure("getPage from the saved archive against python zipfile and json.loads",
                pythonArchiveSeconds / getSeconds, "x");
  // Both sides read the entry from the archive and parse it.
  bench::ratio(pythonArchiveSeconds, getSeconds);
  return 0;
}
