#pragma once

// What the bloc tells the editor's session holder, which remembers the view
// state of the document between openings.

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace quillet {

class EditorSessionAccess {
 public:
  virtual ~EditorSessionAccess() = default;

  // Old page stem → new page stem.
  virtual void renamePages(const QMap<QString, QString>& renames) = 0;
  virtual void removePage(const QString& pageName) = 0;
  // Off: closing the document no longer replaces the thumbnail.
  virtual void updateAutoThumbnail(bool enabled) = 0;
  // The current collection and layer and the hidden layers; none keeps that part.
  virtual void updateLayer(std::optional<QString> currentCollection, std::optional<QString> currentLayer,
                           std::optional<QSet<QString>> invisibleLayers) = 0;
};

}  // namespace quillet
