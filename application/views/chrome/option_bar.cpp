/*
 * Picks the widget for a tool's option bar by trying the description against four concrete types
 * in turn and handing the matching, already cast pointer to the view built for it.
 */
#include <application/views/chrome/option_bar.h>

#include <application/views/chrome/color_toolbar_view.h>
#include <application/views/chrome/components_toolbar_view.h>
#include <application/views/chrome/label_toolbar_view.h>
#include <application/views/chrome/presentation_toolbar_view.h>

namespace quillet {

OptionBarWidget* createOptionBar(const HandlerToolbarPtr& toolbar, const OptionBarContext& context, QWidget* parent) {
  if (auto colors = std::dynamic_pointer_cast<const ColorToolbar>(toolbar))
    return new ColorToolbarView(std::move(colors), context, parent);
  if (auto components = std::dynamic_pointer_cast<const ComponentsToolbar>(toolbar))
    return new ComponentsToolbarView(std::move(components), context, parent);
  if (auto label = std::dynamic_pointer_cast<const LabelToolbar>(toolbar))
    return new LabelToolbarView(std::move(label), context, parent);
  if (auto presentation = std::dynamic_pointer_cast<const PresentationToolbar>(toolbar))
    return new PresentationToolbarView(std::move(presentation), context, parent);
  // A null description ends up here too, since casting a null pointer gives null; callers have to
  // expect no widget.
  return nullptr;
}

}  // namespace quillet
