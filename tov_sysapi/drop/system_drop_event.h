#pragma once

// What a drag onto the window reports, as values: its phase, the pointer
// position in the view's logical pixels and the dropped items.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace quillet {

enum class SystemDropPhase { hover, exit, drop };

// One representation of a dropped thing.
struct DropContent {
  QByteArray data;
  QString type;
  bool operator==(const DropContent&) const = default;
};

struct SystemDropItem {
  std::optional<QString> name;
  // The item's link, or the file URI of a dropped file.
  std::optional<QUrl> uri;
  std::vector<DropContent> contents;
  // The URI names a file the user dropped from a file manager, the only
  // kind of local file a drop may read.
  bool isFileDrop = false;

  // Throws std::invalid_argument for a "name" that is not a string or
  // "contents" that are not a list; contents of another shape are skipped.
  static SystemDropItem fromMap(const QVariantMap& map);
  // The links of a "text/uri-list" text, in order, repetitions kept.
  static std::vector<QUrl> parseUriList(const QString& text);
};

struct SystemDropEvent {
  SystemDropPhase phase = SystemDropPhase::exit;
  QPointF position;
  std::vector<SystemDropItem> items;

  // Throws std::invalid_argument for a missing or unknown "phase", "x" or
  // "y" that are not numbers, or "items" that are not a list.
  static SystemDropEvent fromMap(const QVariantMap& map);
};

// The file URI of a dropped path: the Windows form for a drive letter or a
// share ("C:\...", "\\server\..."), else the usual one.
QUrl fileUriOfDroppedPath(const QString& path);

}  // namespace quillet
