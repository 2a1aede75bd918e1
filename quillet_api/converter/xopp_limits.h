#pragma once

#include <QtGlobal>

#include <cstddef>

namespace quillet {

// How much of a Xournal++ file the import reads at most. Far beyond real
// documents (the unpacked size allows some 200,000 real strokes), they keep a
// small crafted file from claiming all memory or building gigabytes of
// records. Tests pass small ones to reach them with small files.
struct XoppLimits {
  // The XML text a file may unpack to.
  qsizetype maxXmlSize = qsizetype(256) << 20;
  // Every node of the text, kept or not: this many nodes of tiny crafted
  // elements would take about half a gigabyte held at once.
  std::size_t maxNodes = std::size_t(4) << 20;
  std::size_t maxPages = 100000;
  std::size_t maxElements = 500000;
  // Every stored asset copies the overlay once, so their number is bounded more tightly.
  std::size_t maxAssets = 10000;
  // Pens sample some hundred points a second: a stroke drawn for an hour
  // stays far below this, while a few crafted kilobytes could unpack to many
  // millions.
  std::size_t maxStrokePoints = 1000000;
  // Not a refusal: the most entries of which the import writes the archive
  // itself, those a plain ZIP holds (0xffff in its count means ZIP64). More
  // go the general way, as a save of them does.
  std::size_t plainArchiveEntries = 0xfffe;
};

}  // namespace quillet
