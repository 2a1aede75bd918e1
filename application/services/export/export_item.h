#pragma once

// One entry of a batch export: a rectangle of one page with its options,
// and the output the builder makes of a list of them.

#include <application/services/export/export_format.h>

#include <quillet_api/models/export/export_options.h>

#include <QByteArray>
#include <QString>

namespace quillet {

class ExportItem {
 public:
  ExportItem(QString name, QString pageName, ExportOptions startOptions, ExportRegion startRegion = ExportRegion::custom);

  // "" for the current view; an area's name; a page's display name.
  const QString& name() const { return name_; }
  const QString& pageName() const { return pageName_; }

  ExportRegion region = ExportRegion::custom;
  ExportOptions options;
  // The raster quality kept while the options are SVG options.
  double quality = 1;

  ExportItem copy() const { return *this; }

 private:
  QString name_;
  QString pageName_;
};

struct ExportOutput {
  QByteArray bytes;
  QString fileName;
  QString mimeType;
  QString uti;
};

}  // namespace quillet
