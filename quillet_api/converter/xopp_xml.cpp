#include <quillet_api/converter/xopp_xml.h>

#include <quillet_api/converter/xopp_import.h>

#include <QXmlStreamReader>

namespace quillet::xopp_import {

namespace {

// A real document has a few nodes per stroke; this many nodes already take
// about half a gigabyte, so a document of tiny crafted elements stops here
// instead of exhausting memory.
constexpr std::size_t kMaxNodes = std::size_t(4) << 20;

[[noreturn]] void fail(const QString& message) { throw XoppFormatError(message.toStdString()); }

// A document repeats a handful of element and attribute names; those share
// one string instead of allocating one for each use. Only the first few
// names are kept, so a crafted document of many names costs no more.
class NamePool {
 public:
  QString get(QStringView name) {
    for (const QString& known : names_)
      if (known == name) return known;
    QString copy = name.toString();
    if (names_.size() < kMaxNames) names_.push_back(copy);
    return copy;
  }

 private:
  static constexpr std::size_t kMaxNames = 32;
  std::vector<QString> names_;
};

}  // namespace

XmlTree XmlTree::parse(const QString& text) {
  XmlTree tree;
  QXmlStreamReader reader(text);
  // Names and attributes are kept exactly as written, xmlns declarations
  // included, and an undeclared prefix is no error.
  reader.setNamespaceProcessing(false);
  std::vector<std::uint32_t> open;
  NamePool names;
  const auto add = [&](Node node) {
    if (tree.nodes_.size() >= kMaxNodes) fail(QStringLiteral("Xournal++ document has too many XML nodes"));
    tree.nodes_.push_back(std::move(node));
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        // Entity declarations are the only way a document can make the
        // parser expand text; Xournal++ never writes a DTD.
        fail(QStringLiteral("Xournal++ document must not declare a document type"));
      case QXmlStreamReader::StartElement: {
        Node node;
        node.name = names.get(reader.qualifiedName());
        node.isElement = true;
        const QXmlStreamAttributes attributes = reader.attributes();
        node.attributes.reserve(std::size_t(attributes.size()));
        for (const QXmlStreamAttribute& a : attributes)
          node.attributes.emplace_back(names.get(a.qualifiedName()), a.value().toString());
        open.push_back(std::uint32_t(tree.nodes_.size()));
        add(std::move(node));
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) {
          tree.nodes_[open.back()].end = std::uint32_t(tree.nodes_.size());
          open.pop_back();
        }
        break;
      case QXmlStreamReader::Characters:
        // Blanks around the root belong to no element.
        if (!open.empty()) {
          Node node;
          node.text = reader.text().toString();
          node.end = std::uint32_t(tree.nodes_.size() + 1);
          add(std::move(node));
        }
        break;
      default:
        // Comments, processing instructions and unresolved entity references carry no content.
        break;
    }
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
    fail(QStringLiteral("Xournal++ document is not well-formed XML: %1 (line %2, column %3)")
             .arg(reader.errorString())
             .arg(reader.lineNumber())
             .arg(reader.columnNumber()));
  }
  if (reader.hasError() && !tree.nodes_.empty()) {
    fail(QStringLiteral("Xournal++ document ends before its root element is closed"));
  }
  return tree;
}

std::optional<XmlElement> XmlTree::root() const {
  if (nodes_.empty()) return std::nullopt;
  return XmlElement(*this, 0);
}

const QString* XmlElement::attribute(QStringView name) const {
  for (const auto& [key, value] : node().attributes)
    if (key == name) return &value;
  return nullptr;
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> result;
  const std::uint32_t end = node().end;
  for (std::uint32_t i = index_ + 1; i < end; i = tree_->node(i).end) {
    if (tree_->node(i).isElement) result.emplace_back(*tree_, i);
  }
  return result;
}

std::optional<XmlElement> XmlElement::firstChild(QStringView name) const {
  const std::uint32_t end = node().end;
  for (std::uint32_t i = index_ + 1; i < end; i = tree_->node(i).end) {
    const XmlTree::Node& child = tree_->node(i);
    if (child.isElement && child.name == name) return XmlElement(*tree_, i);
  }
  return std::nullopt;
}

QString XmlElement::innerText() const {
  const std::uint32_t end = node().end;
  QString text;
  bool first = true;
  for (std::uint32_t i = index_ + 1; i < end; ++i) {
    const XmlTree::Node& n = tree_->node(i);
    if (n.isElement) continue;
    // One text node (the usual case) is shared, not copied.
    if (first) {
      text = n.text;
      first = false;
    } else {
      text += n.text;
    }
  }
  return text;
}

}  // namespace quillet::xopp_import
