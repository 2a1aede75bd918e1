#include <quillet_api/converter/xopp_xml.h>

#include <quillet_api/converter/xopp_decode.h>
#include <quillet_api/converter/xopp_import.h>

#include <QXmlStreamReader>

namespace quillet::xopp_import {

namespace {

// A real document has a few nodes per stroke; this many nodes of tiny
// crafted elements would take about half a gigabyte held at once, and a
// document has as many however it is read.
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

void XmlTree::parseChildren(XoppTextSource& source, XmlChildHandler& handler) {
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
  // Every node of the document is counted, kept or not, as if it were held whole.
  std::size_t nodes = 0;
  const auto count = [&] {
    if (nodes >= kMaxNodes) failXml(QStringLiteral("Xournal++ document has too many XML nodes"));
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
        for (const QXmlStreamAttribute& a : attributes)
          node.attributes.emplace_back(names.get(a.qualifiedName()), a.value().toString());
        open.push_back(std::uint32_t(child.nodes_.size()));
        child.nodes_.push_back(std::move(node));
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
          child.nodes_.push_back(std::move(node));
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
