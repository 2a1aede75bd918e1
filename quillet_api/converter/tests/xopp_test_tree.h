/*
 * Turns XML text into a plain tree of nodes that a test can query by attribute or child name. The
 * parser keeps the open elements on a stack and moves each finished one into its parent, so the
 * tree is complete once the root closes. Names are qualified ones, prefix included.
 */
#pragma once

// Reads written Xournal++ XML back into a small tree for the tests.

#include <QString>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace quillet::test_support {

struct XmlNode {
  QString name;
  std::vector<std::pair<QString, QString>> attributes;
  QString text;
  std::vector<XmlNode> children;

  QString attr(const QString& key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
    return QStringLiteral("<missing>");
  }
  // An attribute with an empty value counts as present; one whose value is the marker text itself
  // would not.
  bool has(const QString& key) const { return attr(key) != QLatin1String("<missing>"); }
  QStringList attributeNames() const {
    QStringList names;
    for (const auto& a : attributes) names.push_back(a.first);
    return names;
  }
  // The pointers lead into children, so they hold only while this node lives and its children stay
  // unchanged.
  std::vector<const XmlNode*> all(const QString& childName) const {
    std::vector<const XmlNode*> out;
    for (const auto& c : children)
      if (c.name == childName) out.push_back(&c);
    return out;
  }
};

// The root element; an empty node named "error: ..." when the text is not well-formed XML.
inline XmlNode parseXml(const QString& text) {
  QXmlStreamReader reader(text);
  std::vector<XmlNode> stack;
  XmlNode root;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        XmlNode node{reader.qualifiedName().toString()};
        for (const auto& a : reader.attributes())
          node.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
        stack.push_back(std::move(node));
        break;
      }
      case QXmlStreamReader::Characters:
        // Text can arrive in several pieces, split around child elements, so it is appended.
        if (!stack.empty()) stack.back().text += reader.text();
        break;
      case QXmlStreamReader::EndElement: {
        XmlNode done = std::move(stack.back());
        stack.pop_back();
        // Indentation around children is dropped, while a leaf keeps its whitespace exactly.
        if (done.children.size()) done.text = done.text.trimmed();
        if (stack.empty())
          root = std::move(done);
        else
          stack.back().children.push_back(std::move(done));
        break;
      }
      default: break;
    }
  }
  if (reader.hasError()) return XmlNode{QStringLiteral("error: ") + reader.errorString()};
  return root;
}

}  // namespace quillet::test_support
