// Reads and writes a content list of pen strokes with a million points, and
// compares reading with Python's json module on the same bytes. Also times
// the raw parse of two JSON libraries, which is how the backend was chosen.

#include "bench_support.h"

#include <quillet_api/models/element/pad_element.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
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
  writer.beginArray();
  for (const auto& element : strokes) element.writeJson(writer);
  writer.endArray();
  return out;
}

// Reads as a page is read from an archive: the decompressed text is handed
// over, so the parser pads it in place instead of copying it.
List<PadElement> readList(std::string text) {
  auto document = json::Document::parseInPlace(std::move(text));
  return json::readList<PadElement>(document.root(), "content",
                                    [](const json::In& item, std::string_view key) {
                                      return json::readRecord<PadElement>(item, key);
                                    });
}

}  // namespace

int main() {
  const auto strokes = makeStrokes();
  std::string text;
  const double writeSeconds = bench::bestSeconds(3, [&] { text = writeList(strokes); });
  const double mb = double(text.size()) / 1e6;
  bench::figure("json size", mb, "MB");

  List<PadElement> read;
  double readSeconds = 1e300;
  for (int run = 0; run < 3; ++run) {
    std::string copy;
    copy.reserve(text.size() + 64);
    copy = text;
    readSeconds = std::min(readSeconds, bench::bestSeconds(1, [&] { read = readList(std::move(copy)); }));
  }
  if (!(read == strokes)) {
    std::fprintf(stderr, "read back differs from what was written\n");
    return 1;
  }
  bench::figure("write", mb / writeSeconds, "MB/s");
  bench::figure("read", mb / readSeconds, "MB/s");

  const double simdjsonSeconds = bench::bestSeconds(3, [&] { (void)json::Document::parse(text); });
  const double nlohmannSeconds = bench::bestSeconds(1, [&] {
    const auto parsed = nlohmann::ordered_json::parse(text);
    (void)parsed;
  });
  bench::figure("parse only, simdjson", mb / simdjsonSeconds, "MB/s");
  bench::figure("parse only, nlohmann ordered_json", mb / nlohmannSeconds, "MB/s");
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  QTemporaryDir dir;
  const QString path = dir.filePath("strokes.json");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  file.close();
  const double pythonSeconds = bench::commandSeconds(
      1, "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + path.toStdString() + "'");
  bench::figure("read, python json (baseline)", mb / pythonSeconds, "MB/s");
  bench::ratio(pythonSeconds, readSeconds);
  return 0;
}
