// Document event reader: any bytes give an event or a read error, never a
// crash. A read event writes, reads back and writes again to the same text
// (apart from the load time stamped into a pack);
// it also compares equal unless it holds content that compares by identity
// (backgrounds, packs), which a read makes anew.

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/protocol/document_event.h>
#include <record_kit/core/errors.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool holdsPack(const quillet::DocumentEvent& event) {
  using namespace quillet;
  return event.is<PackAdded>() || event.is<PackUpdated>();
}

bool holdsIdentityContent(const quillet::DocumentEvent& event) {
  using namespace quillet;
  return event.is<PagesAdded>() || event.is<DocumentBackgroundsChanged>() || holdsPack(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const DocumentEvent event = DocumentEvent::fromJsonText(text);
    const std::string written = event.toJsonText();
    const DocumentEvent again = DocumentEvent::fromJsonText(written);
    // A pack is loaded, which stamps the load time into its metadata, so its
    // text may change from one read to the next.
    if (again.toJsonText() != written && !holdsPack(event)) std::abort();
    if (!(again == event) && !holdsIdentityContent(event)) std::abort();
    if (again == event && again.hash() != event.hash()) std::abort();
    (void)event.toString();
    (void)isLocalOnly(event);
  } catch (const JsonReadError&) {
  } catch (const ArchiveError&) {
    // A pack whose bytes are no readable archive.
  }
  return 0;
}
