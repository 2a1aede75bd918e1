#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillet::xopp_import {

class XmlElement;
class XmlTree;
class XoppTextSource;

// What reading a document as it streams gives: the root, and those of its
// child elements that are wanted, each whole as a tree of its own.
class XmlChildHandler {
 public:
  virtual ~XmlChildHandler() = default;
  // The root element's name, as its start is read.
  virtual void root(const QString& name) = 0;
  // Whether a child element of the root is kept; the others are only checked.
  virtual bool wants(const QString& name) = 0;
  // A kept child with all its descendants, as its end is read.
  virtual void take(XmlTree child) = 0;
};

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

  // Parses the source's text as it comes, without fetching or expanding
  // anything from outside it; a document type declaration is refused, since
  // only it could declare entities. Throws the source's errors, and
  // XoppFormatError on malformed XML only after reading the rest of the
  // text, whose unpacking errors come first.
  // More than maxNodes nodes in the whole text fail it.
  // With cutRuns, the elements of large layers are parsed in runs on the
  // spare cores (xopp_xml_split.h) into the same trees; any failure then
  // may differ from the one this text gives read in one piece, by which a
  // caller reads it again without.
  static void parseChildren(XoppTextSource& source, XmlChildHandler& handler, std::size_t maxNodes,
                            bool cutRuns = false);

  // None for a document without elements.
  std::optional<XmlElement> root() const;
  const Node& node(std::uint32_t index) const { return nodes_[index]; }

  // What the tree holds, by which the memory of it and of what is made of it
  // is judged before that memory is set aside.
  struct Footprint {
    std::size_t nodes = 0;
    std::size_t attributes = 0;
    // Of text and attribute values, in UTF-16 code units.
    std::size_t characters = 0;
    // Blanks in text, which separate the numbers of a stroke.
    std::size_t blanks = 0;
  };
  const Footprint& footprint() const { return footprint_; }

 private:
  friend class XmlTreeBuilder;
  std::vector<Node> nodes_;
  Footprint footprint_;
};

// What a tree of that footprint holds.
std::uint64_t treeBytes(const XmlTree::Footprint& footprint);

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
