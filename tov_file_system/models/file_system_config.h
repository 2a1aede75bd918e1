#pragma once

// The configuration of one storage kind (documents, templates, packs,
// document states, backups), shared by every file system of that kind.

#include <tov_file_system_api/storage/external_storage.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

// The store of connection passwords that remote back ends read; declared
// with the password stores.
class PasswordStorage;

struct FileSystemConfig {
  std::shared_ptr<PasswordStorage> passwordStorage;
  // The file name used for an empty title.
  std::function<QString()> getUnnamedName = unnamedDate;
  // The kind's name.
  QString variant;
  // The kind's key in a record's paths and pinnedPaths: "documents",
  // "templates", "packs", "documentstates" or "backups".
  QString pathKey;
  // Carried for the application; no back end reads it.
  std::optional<QString> defaultFileName;
  // The local directory of the kind for a connection record (none: the
  // default local storage).
  std::function<QCoro::Task<QString>(std::optional<ExternalStorage>)> getDirectory;
  // Appended by the application to a key written directly as a file.
  QString keySuffix;

  // Today's local date as "2026-03-05".
  static QString unnamedDate();
};

}  // namespace quillet
