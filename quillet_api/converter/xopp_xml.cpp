#include <quillet_api/converter/xopp_xml.h>

#include <quillet_api/converter/xopp_decode.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/xopp_import.h>

#include <QXmlStreamReader>

#include <algorithm>
#include <string>

namespace quillet::xopp_import {

namespace {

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

// The memory of the child being kept, set aside from the load's budget as
// it grows, a step of a megabyte at a time.
class TreeHold {
 public:
  void grow(const XmlTree& tree) {
    if (!budget_) return;
    const std::uint64_t need = treeBytes(tree.footprint());
    if (need <= held_) return;
    const std::uint64_t more = std::max<std::uint64_t>(need - held_, kStep);
    if (!budget_->take(more))
      throw LoadBudgetError("Reading the Xournal++ document needs more than the " +
                            std::to_string(budget_->total() >> 20) + " MiB of memory it may use (in one of its pages)");
    held_ += more;
  }
  void release() {
    if (budget_) budget_->giveBack(held_);
    held_ = 0;
  }
  ~TreeHold() { release(); }

 private:
  static constexpr std::uint64_t kStep = std::uint64_t(1) << 20;
  LoadBudget* budget_ = LoadBudget::current();
  std::uint64_t held_ = 0;
};

}  // namespace

std::uint64_t treeBytes(const XmlTree::Footprint& footprint) {
  // A node with its strings and its place in the tree's vector (which may
  // hold twice the nodes, and a copy of them while it grows); an attribute's
  // pair of strings; UTF-16 text.
  return footprint.nodes * 192 + footprint.attributes * 64 + footprint.characters * 2;
}

void XmlTree::parseChildren(XoppTextSource& source, XmlChildHandler& handler, std::size_t maxNodes) {
  QXmlStreamReader reader;
  // Names and attributes are kept exactly as written, xmlns declarations
  // included, and an undeclared prefix is no error.
  reader.setNamespaceProcessing(false);
  // An empty text first makes the reader take all that follows as UTF-8,
  // which the source has checked, whatever encoding the document declares.
  reader.addData(QString());
  const auto failXml = [&](const QString& message) {
    source.drain();
    fail(message);
  };
  NamePool names;
  TreeHold held;
  // Every node of the document is counted, kept or not, as if it were held
  // whole: a document has as many however it is read.
  std::size_t nodes = 0;
  const auto count = [&] {
    if (nodes >= maxNodes) failXml(QStringLiteral("Xournal++ document has too many XML nodes"));
    ++nodes;
  };
  std::size_t depth = 0;
  // The child of the root being kept, and its open elements.
  XmlTree child;
  bool keeping = false;
  std::vector<std::uint32_t> open;
  QByteArray chunk;
  for (bool reading = true; reading;) {
    switch (reader.readNext()) {
      case QXmlStreamReader::Invalid:
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && source.next(chunk)) {
          reader.addData(chunk);
          break;
        }
        reading = false;
        break;
      case QXmlStreamReader::EndDocument: reading = false; break;
      case QXmlStreamReader::DTD:
        // Entity declarations are the only way a document can make the
        // parser expand text; Xournal++ never writes a DTD.
        failXml(QStringLiteral("Xournal++ document must not declare a document type"));
        break;
      case QXmlStreamReader::StartElement: {
        count();
        ++depth;
        if (depth == 1) {
          handler.root(names.get(reader.qualifiedName()));
          break;
        }
        if (depth == 2) keeping = handler.wants(names.get(reader.qualifiedName()));
        if (!keeping) break;
        Node node;
        node.name = names.get(reader.qualifiedName());
        node.isElement = true;
        const QXmlStreamAttributes attributes = reader.attributes();
        node.attributes.reserve(std::size_t(attributes.size()));
        for (const QXmlStreamAttribute& a : attributes) {
          node.attributes.emplace_back(names.get(a.qualifiedName()), a.value().toString());
          child.footprint_.characters += std::size_t(a.value().size());
        }
        child.footprint_.attributes += node.attributes.size();
        ++child.footprint_.nodes;
        open.push_back(std::uint32_t(child.nodes_.size()));
        child.nodes_.push_back(std::move(node));
        held.grow(child);
        break;
      }
      case QXmlStreamReader::EndElement:
        if (depth == 0) break;
        --depth;
        if (keeping) {
          child.nodes_[open.back()].end = std::uint32_t(child.nodes_.size());
          open.pop_back();
          if (depth == 1) {
            keeping = false;
            // The handler sets the tree's memory aside itself.
            held.release();
            handler.take(std::move(child));
            child = XmlTree();
          }
        }
        // What follows the root is read from all the text left, as it would
        // be from the whole text: the reader takes running out of text after
        // the root for the end of the document.
        if (depth == 0)
          while (source.next(chunk)) reader.addData(chunk);
        break;
      case QXmlStreamReader::Characters:
        // Blanks around the root belong to no element.
        if (depth == 0) break;
        count();
        if (keeping) {
          Node node;
          node.text = reader.text().toString();
          node.end = std::uint32_t(child.nodes_.size() + 1);
          child.footprint_.characters += std::size_t(node.text.size());
          child.footprint_.blanks += std::size_t(node.text.count(u' '));
          ++child.footprint_.nodes;
          child.nodes_.push_back(std::move(node));
          held.grow(child);
        }
        break;
      default:
        // Comments, processing instructions and unresolved entity references carry no content.
        break;
    }
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
    failXml(QStringLiteral("Xournal++ document is not well-formed XML: %1 (line %2, column %3)")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
  }
  if (reader.hasError() && nodes > 0) fail(QStringLiteral("Xournal++ document ends before its root element is closed"));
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
