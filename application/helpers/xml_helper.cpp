#include <application/helpers/xml_helper.h>

#include <QDomDocument>

namespace quillet {

namespace {

QDomDocument ownerOf(const QDomNode& node) { return node.isDocument() ? node.toDocument() : node.ownerDocument(); }

}  // namespace

QDomElement XmlHelper::createElement(QDomNode parent, const QString& name, const XmlAttributes& attributes,
                                     const std::optional<QString>& id) {
  QDomElement element = ownerOf(parent).createElement(name);
  if (id) element.setAttribute(QStringLiteral("id"), *id);
  for (const auto& [key, value] : attributes) element.setAttribute(key, value);
  parent.appendChild(element);
  return element;
}

void XmlHelper::addElement(QDomNode parent, const QDomElement& element) { parent.appendChild(element); }

QDomElement XmlHelper::getOrCreateElement(QDomNode parent, const QString& name) {
  const QDomElement last = parent.lastChildElement(name);
  if (!last.isNull()) return last;
  return createElement(parent, name);
}

QDomElement XmlHelper::svgElement(const QDomDocument& document) {
  const QDomElement root = document.documentElement();
  if (root.tagName() == QLatin1String("svg")) return root;
  return document.firstChildElement(QStringLiteral("svg"));
}

}  // namespace quillet
