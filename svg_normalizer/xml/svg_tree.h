#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace quillet::svg {

// A small XML tree that keeps what the normaliser writes back: elements with
// their attributes in order (namespace declarations among them, as written),
// text, CDATA, comments and processing instructions. The document type is
// not kept.
struct XmlNode {
  enum class Kind { document, element, text, cdata, comment, processingInstruction };

  struct Attribute {
    QString qualifiedName;
    QString namespaceUri;
    QString localName;
    QString value;
  };

  Kind kind = Kind::document;
  // Elements: names as written and resolved. Instructions: the target.
  QString qualifiedName;
  QString namespaceUri;
  QString localName;
  bool hasNamespace = false;
  std::vector<Attribute> attributes;
  // Text, CDATA, comment text, instruction data.
  QString text;
  XmlNode* parent = nullptr;
  std::vector<std::unique_ptr<XmlNode>> children;

  bool isElement() const { return kind == Kind::element; }
  const Attribute* attribute(const QString& name) const;
  // Replaces the value of an attribute of that name, or appends one.
  void setAttribute(const QString& name, const QString& value);
  bool removeAttribute(const QString& name);
  // The text of all text and CDATA below, in order.
  QString textContent() const;
};

// Throws std::invalid_argument with the reader's message when the text is
// not well-formed XML.
std::unique_ptr<XmlNode> parseXml(const QString& text);
// The tree as XML text, not indented, with an XML declaration.
QString writeXml(const XmlNode& document);

// Elements below the node in document order (the node itself first when it
// is one).
void collectElements(XmlNode& node, std::vector<XmlNode*>& out);

}  // namespace quillet::svg
