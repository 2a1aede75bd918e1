/*
 * Sorts the tool kinds at compile time. Both methods visit the held tool and compare its decayed
 * type with fixed lists through isOneOf, so the tool's fields play no part.
 */
#include <quillet_api/models/tool/tool.h>

#include <type_traits>

namespace quillet {

namespace {

template <class T, class... Kinds>
constexpr bool isOneOf = (std::is_same_v<T, Kinds> || ...);

}  // namespace

ToolCategory Tool::category() const {
  return visit([](const auto& tool) {
    using T = std::decay_t<decltype(tool)>;
    if constexpr (isOneOf<T, ImportTool, AssetTool>)
      return ToolCategory::import;
    else if constexpr (isOneOf<T, SelectTool, LabelTool, PenTool, EraserTool, AreaTool, PresentationTool, SpacerTool>)
      return ToolCategory::normal;
    else if constexpr (isOneOf<T, ShapeTool, TableTool, StampTool, TextureTool, BarcodeTool, PolygonTool>)
      return ToolCategory::surface;
    else if constexpr (isOneOf<T, UndoTool, RedoTool, CollectionTool, FullScreenTool, ExportTool, EyeDropperTool>)
      return ToolCategory::action;
    else {
      // A kind that is in none of the lists stops the build here instead of silently becoming a
      // view tool.
      static_assert(isOneOf<T, HandTool, LaserTool, RulerTool, GridTool>, "every kind has a category");
      return ToolCategory::view;
    }
  });
}

bool Tool::isAction() const {
  return visit([](const auto& tool) {
    using T = std::decay_t<decltype(tool)>;
    // The kinds of the action category plus ImportTool, whose own category is import.
    return isOneOf<T, ImportTool, UndoTool, RedoTool, CollectionTool, FullScreenTool, ExportTool, EyeDropperTool>;
  });
}

}  // namespace quillet
