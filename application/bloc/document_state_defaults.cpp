/*
 * Reads a document's stored metadata and info so that a state can be made even when an entry is
 * damaged. A read that finds nothing and one that throws both end as no value, but just the second
 * is logged.
 */
#include <application/bloc/document_state_defaults.h>

#include <application/models/document_defaults.h>

#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

namespace quillet {

namespace {

// A read that fails counts as absent: a state is still made for the document.
template <class T, class Read>
std::optional<T> readOrNone(const char* what, Read read) {
  try {
    return read();
  } catch (...) {
    logLine(LogLevel::Warning, QStringLiteral("Document %1 unreadable").arg(QLatin1String(what)),
            describeException(std::current_exception()));
    return std::nullopt;
  }
}

}  // namespace

FileMetadata storedOrDefaultMetadata(const NoteData& data) {
  if (auto stored = readOrNone<FileMetadata>("metadata", [&] { return data.getMetadata(); })) return *stored;
  return DocumentDefaults::createMetadata();
}

// DocumentLoaded calls this rather than storedOrDefaultInfo because it has to know when defaults
// are used.
std::optional<DocumentInfo> storedInfo(const NoteData& data) {
  return readOrNone<DocumentInfo>("info", [&] { return data.getInfo(); });
}

DocumentInfo storedOrDefaultInfo(const NoteData& data) {
  if (auto stored = storedInfo(data)) return *stored;
  return DocumentDefaults::createInfo();
}

}  // namespace quillet
