#pragma once

// Tool icons drawn once per kind, form, tint and size: rebuilding the bar
// after every document change reuses them.

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

namespace quillet {

class Tool;

class ToolIconCache {
 public:
  // The kind's glyph (or the tool's own icon name): light while off,
  // filled while on (checked).
  QIcon icon(const Tool& tool, QColor tint, int size);
  QIcon named(const QString& name, QColor tint, int size);
  int size() const { return int(icons_.size()); }

 private:
  QHash<QString, QIcon> icons_;
};

}  // namespace quillet
