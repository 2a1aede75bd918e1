/*
 * Gives export options as image options: image options come back unchanged, SVG options are copied
 * field by field, and the fields not named keep their defaults.
 */
#include <quillet_api/models/export/export_options.h>

namespace quillet {

ImageExportOptions ExportOptions::toImageOptions() const {
  if (const auto* image = as<ImageExportOptions>()) return *image;
  const auto& svg = std::get<SvgExportOptions>(variant());
  return ImageExportOptions({
      .width = svg.width(),
      .height = svg.height(),
      .x = svg.x(),
      .y = svg.y(),
      .scale = svg.scale(),
      .rotation = svg.rotation(),
      .padding = svg.padding(),
      .renderBackground = svg.renderBackground(),
  });
}

}  // namespace quillet
