#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

// Attributes in the order they are written.
using XmlAttributes = std::vector<std::pair<QString, QString>>;

class XmlElement;

// A node that holds child elements: an element, or the document itself.
// Unlike QDom, attributes keep their order, so exports come out the same
// every time.
class XmlNode {
 public:
  virtual ~XmlNode() = default;
  const std::vector<std::unique_ptr<XmlElement>>& children() const { return children_; }
  XmlElement* appendChild(std::unique_ptr<XmlElement> child);
  // Moves the children from index on into a new element of that name,
  // inserted at index; nothing (and null) when there are none.
  XmlElement* wrapChildren(std::size_t from, const QString& name);
  // The first or last direct child of that name, or null.
  XmlElement* firstChild(const QString& name) const;
  XmlElement* lastChild(const QString& name) const;
  // Every direct child of that name, in order.
  std::vector<XmlElement*> childrenNamed(const QString& name) const;

 private:
  std::vector<std::unique_ptr<XmlElement>> children_;
};

class XmlElement : public XmlNode {
 public:
  explicit XmlElement(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }
  const XmlAttributes& attributes() const { return attributes_; }
  // Empty when absent.
  QString attribute(const QString& name) const;
  // Replaces the value in place, or appends the attribute.
  void setAttribute(const QString& name, const QString& value);
  // Character data, written before the children and escaped once when the
  // document is written.
  const QString& text() const { return text_; }
  void setText(QString text) { text_ = std::move(text); }

 private:
  QString name_;
  XmlAttributes attributes_;
  QString text_;
};

// An XML document: its children are the top-level elements.
class XmlDocument : public XmlNode {
 public:
  // The text form, with an XML declaration.
  QByteArray toByteArray() const;
};

namespace XmlHelper {

// A new childless element appended last to the parent: "id" first when
// given, then the attributes in order.
XmlElement* createElement(XmlNode& parent, const QString& name, const XmlAttributes& attributes = {},
                          const std::optional<QString>& id = std::nullopt);
// The last direct child element of that name, or a new one appended.
XmlElement* getOrCreateElement(XmlNode& parent, const QString& name);

}  // namespace XmlHelper

}  // namespace quillet
