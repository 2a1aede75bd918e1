#pragma once

#include <async_state/core/subscription.h>

#include <QString>

class QObject;

namespace quillet {

class SyncConflict;
class SyncService;
class UserMessages;

// What the user reads of a conflict: that nothing was overwritten, or where
// their renamed file went. The file is named by its last path segment.
QString syncConflictText(const SyncConflict& conflict, const QObject* context);

// Tells the user of each sync conflict once, as it is found, for as long as it lives.
class SyncConflictMessages {
 public:
  SyncConflictMessages(SyncService& sync, UserMessages& messages, const QObject* context);

 private:
  Subscription subscription_;
};

}  // namespace quillet
