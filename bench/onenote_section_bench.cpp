// Reading the largest sample OneNote section (a page with a 41 KB picture)
// into the OneNote model and its wire message, beside copying the file's
// bytes once, which is the least any reader does with them.
// The copy is the physical limit, not a peer doing the same work, so it is
// printed as "limit:" (the copy's time over the reader's), no ratio; the read
// and the copy are timed in this run.

#include "bench_support.h"

#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

int main() {
  using namespace quillet;
  std::ifstream in(ONENOTE_BENCH_SECTION, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty()) {
    std::fprintf(stderr, "cannot read %s\n", ONENOTE_BENCH_SECTION);
    return 2;
  }
  constexpr int kRepeats = 200;
  std::size_t sink = 0;
  const double read = bench::medianSeconds(9, [&] {
    for (int i = 0; i < kRepeats; ++i) {
      onenote::OneNoteSection section = onenote_reader::convertSection(onenote_reader::readSectionBytes(file, "Bench"));
      onenote::wire::WireWriter writer(1);
      onenote::wire::writeParseSectionBytesSuccess(writer, std::move(section));
      sink += static_cast<std::size_t>(writer.length());
    }
  });
  const double copy = bench::medianSeconds(9, [&] {
    for (int i = 0; i < kRepeats; ++i) {
      std::vector<std::uint8_t> copied(file.size());
      std::memcpy(copied.data(), file.data(), file.size());
      sink += copied[static_cast<std::size_t>(i) % copied.size()];
    }
  });
  std::printf("section: %zu bytes (checksum %zu)\n", file.size(), sink % 7);
  std::printf("read into the model and its message: %.1f us\n", read / kRepeats * 1e6);
  std::printf("copy of its bytes: %.2f us\n", copy / kRepeats * 1e6);
  std::printf("limit: %.4f (a copy of the bytes over the read)\n", copy / read);
  return 0;
}
