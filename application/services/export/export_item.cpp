/*
 * Builds an export item; quality is read from the options member, which is declared, and so
 * initialised, before it.
 */
#include <application/services/export/export_item.h>

namespace quillet {

ExportItem::ExportItem(QString name, QString pageName, ExportOptions startOptions, ExportRegion startRegion)
    : region(startRegion),
      options(std::move(startOptions)),
      quality(options.toImageOptions().quality()),
      name_(std::move(name)),
      pageName_(std::move(pageName)) {}

}  // namespace quillet
