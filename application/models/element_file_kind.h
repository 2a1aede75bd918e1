#pragma once

// Which elements hold data that can be saved as a file of its own: the
// picture of an image, the text of an SVG or of a Markdown element.

#include <quillet_api/models/element/pad_element.h>

#include <QString>

#include <optional>

namespace quillet {

struct ElementFileKind {
  QString mimeType;
  QString extension;
};

inline std::optional<ElementFileKind> elementFileKind(const PadElement& element) {
  if (element.is<ImageElement>()) return ElementFileKind{QStringLiteral("image/png"), QStringLiteral("png")};
  if (element.is<SvgElement>()) return ElementFileKind{QStringLiteral("image/svg+xml"), QStringLiteral("svg")};
  if (element.is<MarkdownElement>()) return ElementFileKind{QStringLiteral("text/markdown"), QStringLiteral("md")};
  return std::nullopt;
}

}  // namespace quillet
