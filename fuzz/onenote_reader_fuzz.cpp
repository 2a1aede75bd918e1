// The OneNote reader: any bytes, taken as a section file, a notebook's table
// of contents or a notebook package, give a result or a ParseError, never a
// crash, a hang or an allocation beyond the bytes' worth. A section that
// reads goes through the wire format and back unchanged.

#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/package/notebook_reader.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

namespace wire = quillet::onenote::wire;

std::vector<std::uint8_t> encodedSection(quillet::onenote::OneNoteSection section) {
  wire::WireWriter writer(1);
  wire::writeParseSectionBytesSuccess(writer, std::move(section));
  return {writer.bytes().begin(), writer.bytes().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet::onenote_reader;
  const Bytes bytes(data, size);
  if (size >= 4 && data[0] == 'M' && data[1] == 'S' && data[2] == 'C' && data[3] == 'F') {
    try {
      (void)convertNotebook(readNotebookPackage(bytes));
    } catch (const ParseError&) {
    }
    return 0;
  }
  try {
    const RevisionStore store(bytes);
    if (store.kind() == StoreKind::tableOfContents) {
      (void)readTableOfContents(store);
      return 0;
    }
    const auto first = encodedSection(convertSection(readSection(store, "Fuzzed")));
    // Compared as bytes: a stored NaN is unequal to itself as a value.
    wire::WireReader reader(first.data(), first.size());
    if (encodedSection(wire::readParseSectionBytesResult(reader)) != first) std::abort();
  } catch (const ParseError&) {
  }
  return 0;
}
