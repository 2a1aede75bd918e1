/*
 * Converts between XML text and a tree of XmlNode objects that can be edited in between. parseXml
 * feeds stream reader tokens into the tree, a parent owning its children and a child pointing back
 * to its parent. writeXml walks the tree in the same order and emits it again. Attributes are
 * found and written by qualified name, prefix included, which lets namespace declarations travel
 * as ordinary attributes.
 */
#include <svg_normalizer/xml/svg_tree.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace quillet::svg {

// The pointer refers into the attribute list, so adding or removing attributes on this node can
// invalidate it. Null means the attribute is absent.
const XmlNode::Attribute* XmlNode::attribute(const QString& name) const {
  for (const Attribute& a : attributes)
    if (a.qualifiedName == name) return &a;
  return nullptr;
}

// An existing attribute is overwritten in place and keeps its position; a new one goes to the end
// with no namespace.
void XmlNode::setAttribute(const QString& name, const QString& value) {
  for (Attribute& a : attributes)
    if (a.qualifiedName == name) {
      a.value = value;
      return;
    }
  attributes.push_back({name, QString(), name, value});
}

bool XmlNode::removeAttribute(const QString& name) {
  for (auto it = attributes.begin(); it != attributes.end(); ++it)
    if (it->qualifiedName == name) {
      attributes.erase(it);
      return true;
    }
  return false;
}

// Joins text and CDATA of the whole subtree in document order, leaving out comments and processing
// instructions.
QString XmlNode::textContent() const {
  QString out;
  for (const auto& child : children) {
    if (child->kind == Kind::text || child->kind == Kind::cdata) out += child->text;
    if (child->kind == Kind::element) out += child->textContent();
  }
  return out;
}

std::unique_ptr<XmlNode> parseXml(const QString& text) {
  auto document = std::make_unique<XmlNode>();
  XmlNode* current = document.get();
  QXmlStreamReader reader(text);
  // Adds a node under whichever element is open at the time, since current is captured by
  // reference. The returned pointer stays valid as the child list grows, because the list holds
  // owning pointers and not the nodes themselves.
  auto append = [&current](XmlNode::Kind kind) {
    auto node = std::make_unique<XmlNode>();
    node->kind = kind;
    node->parent = current;
    current->children.push_back(std::move(node));
    return current->children.back().get();
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        XmlNode* element = append(XmlNode::Kind::element);
        element->qualifiedName = reader.qualifiedName().toString();
        element->namespaceUri = reader.namespaceUri().toString();
        element->hasNamespace = !reader.namespaceUri().isNull();
        element->localName = reader.name().toString();
        // The reader reports namespace declarations apart from attributes. Storing them as
        // attributes is what brings them back in the output, ahead of the others.
        for (const auto& ns : reader.namespaceDeclarations()) {
          const QString name = ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix().toString();
          element->attributes.push_back({name, QString(), name, ns.namespaceUri().toString()});
        }
        for (const QXmlStreamAttribute& a : reader.attributes())
          element->attributes.push_back(
              {a.qualifiedName().toString(), a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
        current = element;
        break;
      }
      // The reader reports an end only for an element it has opened, so current is an element here
      // and has a parent.
      case QXmlStreamReader::EndElement: current = current->parent; break;
      case QXmlStreamReader::Characters:
        append(reader.isCDATA() ? XmlNode::Kind::cdata : XmlNode::Kind::text)->text = reader.text().toString();
        break;
      case QXmlStreamReader::Comment: append(XmlNode::Kind::comment)->text = reader.text().toString(); break;
      case QXmlStreamReader::ProcessingInstruction: {
        XmlNode* instruction = append(XmlNode::Kind::processingInstruction);
        instruction->qualifiedName = reader.processingInstructionTarget().toString();
        instruction->text = reader.processingInstructionData().toString();
        break;
      }
      // Tokens such as the start of the document or a DTD leave no node, so they do not reappear
      // from the tree.
      default: break;
    }
  }
  // An error also ends the loop above, so it is checked once here. The partial tree is freed when
  // the exception leaves.
  if (reader.hasError()) throw std::invalid_argument("Not well-formed XML: " + reader.errorString().toStdString());
  return document;
}

namespace {

void write(QXmlStreamWriter& writer, const XmlNode& node) {
  switch (node.kind) {
    case XmlNode::Kind::document:
      for (const auto& child : node.children) write(writer, *child);
      break;
    case XmlNode::Kind::element:
      writer.writeStartElement(node.qualifiedName);
      // Attributes must follow the start tag directly, because the stream writer accepts none once
      // content has been written.
      for (const auto& a : node.attributes) writer.writeAttribute(a.qualifiedName, a.value);
      for (const auto& child : node.children) write(writer, *child);
      writer.writeEndElement();
      break;
    case XmlNode::Kind::text: writer.writeCharacters(node.text); break;
    case XmlNode::Kind::cdata: writer.writeCDATA(node.text); break;
    case XmlNode::Kind::comment: writer.writeComment(node.text); break;
    case XmlNode::Kind::processingInstruction:
      writer.writeProcessingInstruction(node.qualifiedName, node.text);
      break;
  }
}

}  // namespace

QString writeXml(const XmlNode& document) {
  QString out;
  QXmlStreamWriter writer(&out);
  // The declaration is written afresh, as the tree holds none. The matching end call adds the
  // final newline.
  writer.writeStartDocument();
  write(writer, document);
  writer.writeEndDocument();
  return out;
}

// Lists a parent before its children, in document order. The starting node is included only if it
// is an element itself, so passing the document yields just the elements in it.
void collectElements(XmlNode& node, std::vector<XmlNode*>& out) {
  if (node.isElement()) out.push_back(&node);
  for (const auto& child : node.children)
    if (child->isElement()) collectElements(*child, out);
}

}  // namespace quillet::svg
