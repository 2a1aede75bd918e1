/*
 * Finds the concrete style behind a span or paragraph property. Both resolve functions share one
 * template that tells defined, named and undefined properties apart, and differ only in the sheet
 * getter they pass for names. A name is looked up once, since a sheet maps names straight to
 * defined styles. An unknown name, a missing sheet and an undefined property all give an empty
 * result, so callers cannot tell these cases apart.
 */
#include <quillet_api/models/text/text_style_sheet.h>

namespace quillet {

namespace {

// Returns a copy of the style, so the result does not depend on the map staying alive.
template <class T>
std::optional<T> lookUp(const Map<T>& styles, const QString& name) {
  if (const T* style = styles.find(name)) return *style;
  return std::nullopt;
}

// A defined style gives itself, a named one what lookUp finds for its name,
// the undefined one none.
template <class Defined, class Named, class Property, class LookUp>
std::optional<Defined> resolve(const Property& property, LookUp lookUp) {
  if (auto defined = property.template as<Defined>()) return *defined;
  if (auto named = property.template as<Named>()) return lookUp(named->name());
  return std::nullopt;
}

}  // namespace

std::optional<DefinedSpanProperty> TextStyleSheet::getSpanProperty(const QString& name) const {
  return lookUp(spanProperties(), name);
}

std::optional<DefinedParagraphProperty> TextStyleSheet::getParagraphProperty(const QString& name) const {
  return lookUp(paragraphProperties(), name);
}

std::optional<DefinedSpanProperty> resolveSpanProperty(const std::optional<TextStyleSheet>& sheet,
                                                       const SpanProperty& property) {
  // The sheet is consulted only for a named property; a defined one resolves even without a sheet.
  return resolve<DefinedSpanProperty, NamedSpanProperty>(
      property, [&](const QString& name) { return sheet ? sheet->getSpanProperty(name) : std::nullopt; });
}

std::optional<DefinedParagraphProperty> resolveParagraphProperty(const std::optional<TextStyleSheet>& sheet,
                                                                 const ParagraphProperty& property) {
  return resolve<DefinedParagraphProperty, NamedParagraphProperty>(
      property, [&](const QString& name) { return sheet ? sheet->getParagraphProperty(name) : std::nullopt; });
}

}  // namespace quillet
