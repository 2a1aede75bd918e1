#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillet::xopp_import {

class XmlElement;

// A parsed XML document held flat: its nodes in document order, each element
// followed by all of its descendants. Nothing walks it recursively, so any
// depth of nesting is safe to read, walk and destroy.
class XmlTree {
 public:
  struct Node {
    // Qualified name as written; empty for a text node.
    QString name;
    // The content of a text node (character data and CDATA, entities resolved).
    QString text;
    std::vector<std::pair<QString, QString>> attributes;
    // One past the index of its last descendant.
    std::uint32_t end = 0;
    bool isElement = false;
  };

  // Parses the text without fetching or expanding anything from outside it;
  // a document type declaration is refused, since only it could declare
  // entities. Throws XoppFormatError on malformed XML.
  static XmlTree parse(const QString& text);

  // None for a document without elements.
  std::optional<XmlElement> root() const;
  const Node& node(std::uint32_t index) const { return nodes_[index]; }

 private:
  std::vector<Node> nodes_;
};

// An element of an XmlTree; valid as long as the tree is.
class XmlElement {
 public:
  XmlElement(const XmlTree& tree, std::uint32_t index) : tree_(&tree), index_(index) {}

  const QString& name() const { return node().name; }
  const std::vector<std::pair<QString, QString>>& attributes() const { return node().attributes; }
  // The value of the first attribute of that qualified name.
  const QString* attribute(QStringView name) const;
  // The child elements in order (text nodes left out).
  std::vector<XmlElement> children() const;
  // The first child element of that name.
  std::optional<XmlElement> firstChild(QStringView name) const;
  // The text of every descendant text node, in order.
  QString innerText() const;

 private:
  const XmlTree::Node& node() const { return tree_->node(index_); }
  const XmlTree* tree_;
  std::uint32_t index_;
};

}  // namespace quillet::xopp_import
