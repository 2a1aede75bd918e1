/*
 * Listens to the sync's conflict stream and shows a localized text for each conflict, worded by
 * whether a copy was kept under another name.
 */
#include <application/shell/sync_conflict_messages.h>

#include <application/api/messages/user_messages.h>
#include <application/i18n/app_localizations.h>
#include <application/services/sync_service.h>

namespace quillet {

namespace {

// Empty sections are skipped, so "/notes/a.qlet" and "/notes/a.qlet/" both give "a.qlet".
QString fileName(const QString& path) { return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty); }

}  // namespace

QString syncConflictText(const SyncConflict& conflict, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  if (const auto& copy = conflict.keptAs()) return l.syncConflictKeptAs(fileName(conflict.path()), fileName(*copy));
  return l.syncConflict(fileName(conflict.path()));
}

// The listener keeps a reference to the messages and the bare context pointer, so both must
// outlive this object.
SyncConflictMessages::SyncConflictMessages(SyncService& sync, UserMessages& messages, const QObject* context)
    : subscription_(sync.conflictStream().listen([&messages, context](const SyncConflict& conflict) {
        // Long enough to read a file name twice.
        messages.show({.text = syncConflictText(conflict, context), .duration = std::chrono::seconds(8)});
      })) {}

}  // namespace quillet
