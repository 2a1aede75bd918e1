// WebDAV multistatus answers: any text gives a document, none (not found) or
// a clear error; never a crash. Every response read from a document is
// matched and its properties read, and a child name is always a plain name.

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/dav_multistatus.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
  std::optional<dav::DavMultiStatus> document;
  try {
    document = dav::parseDavMultiStatus(body, QStringLiteral("fuzz"));
  } catch (const FileSystemError&) {
    return 0;
  }
  if (!document) return 0;
  const auto responses = dav::readDavResponses(*document);
  for (const dav::DavResponse& response : responses) {
    (void)dav::DavMetadata::fromProps(response.props);
    if (!response.path) continue;
    if (!dav::matchingDavResponse(responses, *response.path)) std::abort();
    if (const auto name = dav::davDirectChildName(*response.path, QStringLiteral("/dav/"))) {
      if (name->isEmpty() || name->contains(u'/') || *name == u"." || *name == u"..") std::abort();
    }
  }
  return 0;
}
