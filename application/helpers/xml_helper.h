#pragma once

#include <QDomElement>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quillet {

// Attributes in the order they are written.
using XmlAttributes = std::vector<std::pair<QString, QString>>;

namespace XmlHelper {

// A new childless element appended last to the parent: "id" first when
// given, then the attributes in order.
QDomElement createElement(QDomNode parent, const QString& name, const XmlAttributes& attributes = {},
                          const std::optional<QString>& id = std::nullopt);
void addElement(QDomNode parent, const QDomElement& element);
// The last direct child element of that name, or a new one appended.
QDomElement getOrCreateElement(QDomNode parent, const QString& name);
// The document's "svg" element; a null element when there is none.
QDomElement svgElement(const QDomDocument& document);

}  // namespace XmlHelper

}  // namespace quillet
