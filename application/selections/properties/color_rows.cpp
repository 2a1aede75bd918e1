/*
 * Makes the colour rows of the panels on top of ColorField. The row for a colour that may be unset
 * is built from the plain row, which also fills in the palette picker of the open document.
 */
#include <application/selections/properties/color_rows.h>

#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/selections/document_panel.h>
#include <application/renderers/visualizer/icon_font.h>

#include <QToolButton>

namespace quillet {

// Sets the alpha bits and leaves the rest: 0x80123456 becomes 0xFF123456.
SRGBColor opaque(SRGBColor color) { return SRGBColor(color.value() | 0xFF000000u); }

ColorPaletteChooser panelPaletteChooser(const SelectionContext& context) {
  if (!context.document) return {};
  return paletteChooserFor(context.document->fileSystem, context.document->bloc);
}

ColorField* colorRow(SelectionContext& context, const QString& objectName, ColorFieldOptions options) {
  // A chooser already given, or the custom option, wins over the document's picker.
  if (!options.custom && !options.paletteChooser) options.paletteChooser = panelPaletteChooser(context);
  auto* field = new ColorField(std::move(options), context.parent);
  field->setObjectName(objectName);
  return field;
}

ColorField* optionalColorRow(SelectionContext& context, const QString& objectName, const QString& title,
                             std::optional<SRGBColor> value, std::function<void(SRGBColor)> onPicked,
                             std::function<void()> onRemoved) {
  ColorFieldOptions options;
  options.title = title;
  // The value 0 has alpha 0, which gives the transparent swatch of an unset colour.
  options.value = value ? opaque(*value) : SRGBColor(0);
  if (!value) options.subtitle = context.texts().notSet();
  QToolButton* remove = nullptr;
  if (value) {
    // The button must exist before the field, since it is handed over in the options; its click is
    // connected only once the field is there.
    remove = new QToolButton(context.parent);
    remove->setObjectName(objectName + QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setIcon(iconOf(iconGlyph("property.removeColor"), remove->palette().color(QPalette::Text), 20, "x"));
    options.leading = remove;
  }
  options.onChanged = std::move(onPicked);
  ColorField* field = colorRow(context, objectName, std::move(options));
  if (remove)
    QObject::connect(remove, &QToolButton::clicked, field, [onRemoved = std::move(onRemoved)] {
      if (onRemoved) onRemoved();
    });
  return field;
}

}  // namespace quillet
