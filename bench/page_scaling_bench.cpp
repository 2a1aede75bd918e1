// How the page operations grow with the document: building it page by page,
// reading one page, inserting a page at the front, saving after one page
// changed and saving after the insertion, at 100, 1,000 and 10,000 pages. Each figure is the median of 3;
// the growth lines divide the 10,000-page time by the 1,000-page one, which
// stays near 10 for linear work and near 1 for logarithmic work. It guards
// the code against itself: adding a page to an immutable document copies
// one path of its page index and of its entries, O(log n), so building n
// pages is O(n log n), whose growth from 1,000 to 10,000 pages is
// 10 × log 10,000 / log 1,000 = 13.3. The budget is that growth over the
// building's: a page added in time proportional to the pages before it
// would grow a hundredfold.

#include "bench_support.h"

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <cmath>
#include <vector>

using namespace quillet;

namespace {

DocumentPage smallPage(int k) {
  std::vector<PathPoint> points;
  for (int p = 0; p < 50; ++p) points.emplace_back(k + p * 0.5, p * 0.25, 0.5);
  return DocumentPage({.layers = {DocumentLayer(
                           {.id = "ink", .content = {PenElement({.id = "s", .points = List<PathPoint>(points)})}})}});
}

struct Figures {
  double build, read, insert, save, insertSave;
};

Figures measure(int pages) {
  Figures f{};
  NoteData built;
  f.build = bench::medianSeconds(3, [&] {
    NoteData doc;
    for (int k = 0; k < pages; ++k) doc = doc.addPage(smallPage(k), "").first;
    built = doc;
  });
  const NoteData opened = NoteData::fromArchiveBytes(built.exportAsBytes());
  const QString middle = QString::number(pages / 2 + 1);
  (void)opened.getPages();  // the index is built once on first use
  constexpr int kReads = 200;
  f.read = bench::medianSeconds(3,
                                [&] {
                                  for (int k = 0; k < kReads; ++k)
                                    if (!opened.getPage(middle)) std::abort();
                                }) /
           kReads;
  NoteData inserted;
  f.insert = bench::medianSeconds(3, [&] { inserted = opened.addPage(smallPage(0), "front", true, 0).first; });
  f.insertSave = bench::medianSeconds(3, [&] { (void)inserted.exportAsBytes(); });
  const NoteData changed = opened.setPage(smallPage(1), middle).first;
  f.save = bench::medianSeconds(3, [&] { (void)changed.exportAsBytes(); });
  return f;
}

}  // namespace

int main() {
  std::vector<Figures> all;
  for (int pages : {100, 1000, 10000}) {
    const Figures f = measure(pages);
    all.push_back(f);
    std::printf(
        "%d pages: build %.1f ms, read one %.3f ms, insert at front %.1f ms, one-page save %.1f ms, "
        "save after the insertion %.1f ms\n",
        pages, f.build * 1e3, f.read * 1e3, f.insert * 1e3, f.save * 1e3, f.insertSave * 1e3);
  }
  const Figures& a = all[1];
  const Figures& b = all[2];
  bench::figure("growth of build, 10x pages", b.build / a.build, "x");
  bench::figure("growth of read, 10x pages", b.read / a.read, "x");
  bench::figure("growth of insert at front, 10x pages", b.insert / a.insert, "x");
  bench::figure("growth of one-page save, 10x pages", b.save / a.save, "x");
  bench::figure("growth of save after the insertion, 10x pages", b.insertSave / a.insertSave, "x");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  // Building in n log n: 10x the pages should cost about 13.3x the time.
  bench::budget(10.0 * std::log(10000.0) / std::log(1000.0), b.build / a.build, "x");
}
