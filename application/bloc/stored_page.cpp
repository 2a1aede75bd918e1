#include <application/bloc/stored_page.h>

#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/page_stem.h>

#include <exception>

namespace quillet {

namespace {

// found is true here, which tells an unreadable entry from a missing one.
StoredPage unreadable(QString reason) {
  return StoredPage{DocumentPage(DocumentPage::Fields{}), std::move(reason), true};
}

QString reasonOf(const std::exception& error) {
  QString text = QString::fromUtf8(error.what()).trimmed();
  // It is quoted inside a sentence of its own.
  while (text.endsWith(u'.')) text.chop(1);
  // A text of nothing but dots and blanks ends up empty and gets the general reason.
  return text.isEmpty() ? QStringLiteral("it is not a page") : text;
}

}  // namespace

StoredPage readStoredPage(const NoteData& data, const QString& stem) {
  try {
    // The page is read first and its bytes only when it is none: holding
    // them through the read would keep a dense page's text twice at once.
    if (std::optional<DocumentPage> page = data.getPage(stem)) return StoredPage{std::move(*page), std::nullopt, true};
    const std::optional<QByteArray> bytes = data.getRawPage(stem);
    if (!bytes) return StoredPage{DocumentPage(DocumentPage::Fields{}), std::nullopt, false};
    // The reader answers only none; reading the bytes again tells why.
    return decodeStoredPage(*bytes);
  } catch (const std::exception& error) {
    return unreadable(reasonOf(error));
  }
}

StoredPage decodeStoredPage(const QByteArray& bytes) {
  try {
    return StoredPage{readEntryRecord<DocumentPage>(bytes, "page"), std::nullopt, true};
  } catch (const std::exception& error) {
    return unreadable(reasonOf(error));
  } catch (...) {
    return unreadable(QStringLiteral("it is not a page"));
  }
}

void logUnreadablePage(const QString& stem, const QString& reason) {
  logLine(LogLevel::Warning, QStringLiteral("The page \"%1\" could not be read; it is kept as it is stored").arg(stem),
          reason);
}

QString unreadablePageMessage(const QString& stem, const QString& reason) {
  const QString name = PageStem::parse(stem).name;
  // Both values go in with a single arg call, so a "%2" inside a page name stays as it is.
  return QStringLiteral("The page \"%1\" could not be read (%2). It is kept as it is stored and cannot be changed.")
      .arg(name.isEmpty() ? stem : name, reason);
}

}  // namespace quillet
