/*
 * Builds the property rows for images, SVG graphics, PDF pages and labels by adding to the list
 * that ElementSelection::buildProperties returns. The added rows take their starting values from
 * the first selected element and appear only when it is of the expected kind. An edit maps the
 * whole selection to new records, through updateKind or mapLabelElements, and updateElements sends
 * those that changed. The callbacks refer to the selection and its context, so both must outlive
 * the widgets.
 */
#include <application/selections/elements/media_element_selections.h>

#include <application/dialogs/constraints_view.h>
#include <application/handlers/table_panels.h>
#include <application/i18n/app_localizations.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>

namespace quillet {

namespace {

// The view starts from the first element's constraints, but a change writes the new constraints to
// each selected element of kind T, replacing whatever differed between them.
template <class T>
QWidget* constraintsPanelRow(ElementKindSelection<T>& selection, SelectionContext& context, const T& first) {
  return new ConstraintsView(
      first.constraints(),
      [&selection, &context](const ElementConstraints& next) {
        // Capturing the constraints by reference is enough because updateKind runs the edit before
        // it returns.
        selection.updateKind(context, [&next](const T& e) { return e.withConstraints(next); });
      },
      context.parent);
}

// The edit is called with either label type, so it must accept both, as a generic lambda does.
// Other elements are copied through, which keeps the result as long as the input and in the same
// order, as the index matching in updateElements needs.
template <class Fn>
std::vector<PadElement> mapLabelElements(const std::vector<PadElement>& records, Fn&& edit) {
  std::vector<PadElement> result;
  for (const PadElement& element : records) {
    if (const auto* text = element.as<TextElement>())
      result.push_back(PadElement(edit(*text)));
    else if (const auto* markdown = element.as<MarkdownElement>())
      result.push_back(PadElement(edit(*markdown)));
    else
      result.push_back(element);
  }
  return result;
}

}  // namespace

std::vector<QWidget*> ImageElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  // When the selection is empty or starts with another kind, first() gives nothing and only the
  // generic rows remain.
  if (const std::optional<ImageElement> image = first()) controls.push_back(constraintsPanelRow(*this, context, *image));
  return controls;
}

std::vector<QWidget*> SvgElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  if (const std::optional<SvgElement> svg = first()) controls.push_back(constraintsPanelRow(*this, context, *svg));
  return controls;
}

std::vector<QWidget*> PdfElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  const std::optional<PdfElement> pdf = first();
  if (!pdf) return controls;
  const AppLocalizations& texts = context.texts();
  controls.push_back(panelCheck(context.parent, QStringLiteral("pdfInvert"), texts.invert(), pdf->invert(),
                                [this, &context](bool value) {
                                  updateKind(context, [value](const PdfElement& e) { return e.withInvert(value); });
                                }));
  const SRGBColor background = pdf->background();
  ColorFieldOptions color;
  color.title = texts.background();
  color.value = opaque(background);
  // Every page takes the picked colour with the first page's alpha.
  color.onChanged = [this, &context, alpha = background.a()](SRGBColor picked) {
    // The alpha goes into the top byte and the picked red, green and blue fill the lower three.
    // With an alpha of 0x80, a picked 0xFF112233 becomes 0x80112233.
    const SRGBColor next((std::uint32_t(alpha) << 24) | (picked.value() & 0x00FFFFFFu));
    updateKind(context, [next](const PdfElement& e) { return e.withBackground(next); });
  };
  controls.push_back(colorRow(context, QStringLiteral("pdfBackground"), std::move(color)));
  ExactSliderOptions alphaOptions = panelSliderOptions(texts.alpha(), 0, 255, 255, 1);
  alphaOptions.fractionDigits = 0;
  controls.push_back(panelSlider(context.parent, QStringLiteral("pdfAlpha"), background.a(), alphaOptions,
                                 [this, &context](double v) {
                                   // Each page keeps its own colour; a typed alpha is held to one byte.
                                   updateKind(context, [v](const PdfElement& e) {
                                     return e.withBackground(tableColorWithAlpha(e.background(), v));
                                   });
                                 }));
  return controls;
}

std::vector<PadElement> LabelElementSelection::scaled(double scale) const {
  // The same scale is set on each label, not multiplied with its old one: labels at 1 and 3 both
  // end at 2 when 2 is chosen.
  return mapLabelElements(elements(), [scale](const auto& label) { return label.withScale(scale); });
}

std::vector<PadElement> LabelElementSelection::constrained(const ElementConstraint& constraint) const {
  return mapLabelElements(elements(), [&constraint](const auto& label) { return label.withConstraint(constraint); });
}

std::vector<QWidget*> LabelElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  const std::vector<PadElement> records = elements();
  if (records.empty()) return controls;
  // These starting values satisfy both branches below but are never shown, because a first record
  // that is no label returns before the rows are made.
  double scale = 1;
  ElementConstraint constraint = ElementConstraint::labelDefault();
  if (const auto* text = records.front().as<TextElement>()) {
    scale = text->scale();
    constraint = text->constraint();
  } else if (const auto* markdown = records.front().as<MarkdownElement>()) {
    scale = markdown->scale();
    constraint = markdown->constraint();
  } else {
    // Only the first record decides. A label further back in the selection does not bring up the
    // label rows.
    return controls;
  }
  controls.push_back(panelSlider(context.parent, QStringLiteral("labelScale"), scale,
                                 panelSliderOptions(context.texts().scale(), 0.1, 15, 1, 0.1),
                                 [this, &context](double v) { updateElements(context, scaled(v)); }));
  // The box is edited as a whole, so changing one part of it also gives the other labels the
  // remaining parts as the view holds them.
  controls.push_back(new ConstraintView(
      constraint, [this, &context](const ElementConstraint& next) { updateElements(context, constrained(next)); },
      context.parent));
  return controls;
}

}  // namespace quillet
