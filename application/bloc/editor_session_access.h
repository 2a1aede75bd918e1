#pragma once

// What the page handlers of the bloc tell the editor's session holder, when
// the editor runtime has one (it implements this beside DocumentRuntime).

#include <QMap>
#include <QString>

namespace quillet {

class EditorSessionAccess {
 public:
  virtual ~EditorSessionAccess() = default;

  // Old page stem → new page stem.
  virtual void renamePages(const QMap<QString, QString>& renames) = 0;
  virtual void removePage(const QString& pageName) = 0;
  // Off: closing the document no longer replaces the thumbnail.
  virtual void updateAutoThumbnail(bool enabled) = 0;
};

}  // namespace quillet
