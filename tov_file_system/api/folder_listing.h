#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// What a listing tells of one entry of a folder, from one look at it.
struct FolderEntry {
  QString name;
  bool isDirectory = false;
  qint64 size = 0;
  // In UTC.
  std::optional<QDateTime> modified, created;
};

// The folders and regular files directly in a folder, in the disk's order;
// links (and pipes, sockets, devices) are left out, hidden entries kept.
// An entry that goes while it is listed is left out; a folder that cannot be
// read lists nothing.
std::vector<FolderEntry> listFolder(const QString& absolute);

}  // namespace quillet
