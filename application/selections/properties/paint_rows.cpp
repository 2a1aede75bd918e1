/*
 * Wraps TexturePaintField as a panel row, giving it the document's palette picker and a default
 * colour.
 */
#include <application/selections/properties/paint_rows.h>

#include <application/selections/properties/color_rows.h>
#include <application/widgets/paint/texture_paint_field.h>

namespace quillet {

QWidget* paintRow(SelectionContext& context, const QString& objectName, const QString& title,
                  const ElementPaint& paint, std::function<void(const ElementPaint&)> onChanged) {
  TexturePaintFieldContext fieldContext;
  // Opaque black, supplied by a function, so the field can ask for it when it needs one.
  fieldContext.defaultColor = [] { return SRGBColor(0xFF000000); };
  // Empty when the panel has no document.
  fieldContext.paletteChooser = panelPaletteChooser(context);
  auto* field = new TexturePaintField(
      paint, title, [onChanged = std::move(onChanged)](ElementPaint next) { onChanged(next); }, std::move(fieldContext),
      context.parent);
  field->setObjectName(objectName);
  return field;
}

}  // namespace quillet
