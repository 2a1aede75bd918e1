#include <application/bloc/document_state_defaults.h>

#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

#include <QDateTime>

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
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return FileMetadata({.fileVersion = FileMetadata::kCurrentFileVersion,
                       .type = NoteFileType::document,
                       .createdAt = now,
                       .updatedAt = now});
}

DocumentInfo storedOrDefaultInfo(const NoteData& data) {
  if (auto stored = readOrNone<DocumentInfo>("info", [&] { return data.getInfo(); })) return *stored;
  return DocumentInfo(DocumentInfo::Fields{});
}

}  // namespace quillet
