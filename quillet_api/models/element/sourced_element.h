#pragma once

#include <quillet_api/models/element/pad_element.h>

#include <QString>

#include <type_traits>

namespace quillet {

// Records that name one asset by their source string (an archive path or a
// data URI), so asset handling and exports treat them alike: the image, PDF
// and SVG elements here, and the image and SVG page backgrounds, which opt in
// next to their declaration.
template <class T>
struct IsSourcedElement : std::false_type {};
template <>
struct IsSourcedElement<ImageElement> : std::true_type {};
template <>
struct IsSourcedElement<PdfElement> : std::true_type {};
template <>
struct IsSourcedElement<SvgElement> : std::true_type {};

template <class T>
concept SourcedElement = IsSourcedElement<T>::value && requires(const T& t) {
  { t.source() } -> std::convertible_to<const QString&>;
};

// The source of an element of a sourced kind, or nullptr for the other kinds.
inline const QString* elementSource(const PadElement& element) {
  return element.visit([](const auto& e) -> const QString* {
    if constexpr (SourcedElement<std::decay_t<decltype(e)>>)
      return &e.source();
    else
      return nullptr;
  });
}

}  // namespace quillet
