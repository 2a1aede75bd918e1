#pragma once

// The small XML builder of the Xournal++ export: elements with ordered
// attributes, written pretty-printed in the layout Xournal++ files have.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet::xopp_export {

// The attributes of one element in their order. Preserved attributes come
// first; set() overwrites in place, setDefault() only fills a missing name.
class XmlAttributes {
 public:
  void set(const QString& name, const QString& value);
  void setDefault(const QString& name, const QString& value);
  void remove(const QString& name);
  const QString* find(const QString& name) const;
  const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<QString, QString>> entries_;
};

struct XmlElement {
  QString name;
  XmlAttributes attributes;
  // Either text or child elements; an element with neither is self-closing.
  QString text;
  std::vector<XmlElement> children;

  XmlElement& append(XmlElement child) { return children.emplace_back(std::move(child)); }
};

// The document: the declaration, a line break, then the root element with
// two spaces of indentation per level. Text is written as it is, escaped:
// line breaks inside a label survive. Attributes whose names are not XML
// names are left out (they would make the file unreadable), and characters
// that XML 1.0 cannot hold are dropped from names, values and text.
QString writeXmlDocument(const XmlElement& root);

// Whether the text is an XML 1.0 Name.
bool isXmlName(const QString& name);

// Numbers as the shortest decimal text that reads back as the same double,
// with ".0" after whole numbers ("12.0"), in exponent form below 1e-6 and
// from 1e21 on ("1e-7", "1e+21").
QString formatNumber(double value);

}  // namespace quillet::xopp_export
