#pragma once

// The panels of images, SVG graphics, PDF pages and labels: the generic
// rows, then the rows of their kind.

#include <application/selections/elements/element_selection.h>
#include <quillet_api/models/element/image_element.h>
#include <quillet_api/models/element/pdf_element.h>
#include <quillet_api/models/element/svg_element.h>
#include <quillet_api/models/element/text_element.h>

namespace quillet {

// Images: their size constraints.
class ImageElementSelection : public ElementKindSelection<ImageElement> {
 public:
  using ElementKindSelection::ElementKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// SVG graphics: their size constraints.
class SvgElementSelection : public ElementKindSelection<SvgElement> {
 public:
  using ElementKindSelection::ElementKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// PDF pages: inverted colours and the background. The colour field gives
// every page one colour with the first one's alpha; the alpha slider keeps
// each page's own colour.
class PdfElementSelection : public ElementKindSelection<PdfElement> {
 public:
  using ElementKindSelection::ElementKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// Text and Markdown labels alike: scale and box.
class LabelElementSelection : public ElementSelection {
 public:
  using ElementSelection::ElementSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  // Every label gets the scale, or the box; other records pass unchanged.
  std::vector<PadElement> scaled(double scale) const;
  std::vector<PadElement> constrained(const ElementConstraint& constraint) const;
};

}  // namespace quillet
