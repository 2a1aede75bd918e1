#pragma once

// What reading one drop gives: its contents as named, typed bytes, and the
// messages of what could not be read.

#include <tov_sysapi/drop/system_drop_target.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

// Where a read entry came from.
enum class DropEntrySource { content, file, link, data };

struct DropReadEntry {
  DropContent content;
  std::optional<QString> name;
  DropEntrySource source = DropEntrySource::content;
  // The local path of a dropped file.
  std::optional<QString> path;
};

struct SystemDropReadResult {
  std::vector<DropReadEntry> contents;
  // The messages of what could not be read, in the order met.
  QStringList errors;
};

// The drop's items read with the default limits (32 MiB, 30 seconds).
QCoro::Task<SystemDropReadResult> readContents(SystemDropDetails details);

}  // namespace quillet
