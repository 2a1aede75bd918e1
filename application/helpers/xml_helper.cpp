/*
 * Builds a tree of XML elements and writes it out as UTF-8 text. Each node owns its children, and
 * the raw pointers handed out are borrowed from that tree. New elements are filled in first and
 * then handed to appendChild; toByteArray later walks the finished tree through the recursive
 * write.
 */
#include <application/helpers/xml_helper.h>

#include <QByteArray>

namespace quillet {

namespace {

QString escaped(const QString& text) {
  // Single quotes stay as they are, so attribute values have to be written between double quotes,
  // as write does.
  QString out = text.toHtmlEscaped();  // & < > "
  return out;
}

// Only values and text are escaped; element and attribute names go out as given and must already
// be valid XML names.
void write(const XmlElement& element, QString& out) {
  out += u'<' + element.name();
  for (const auto& [key, value] : element.attributes())
    out += u' ' + key + QStringLiteral("=\"") + escaped(value) + u'"';
  if (element.children().empty() && element.text().isEmpty()) {
    out += QStringLiteral("/>");
    return;
  }
  out += u'>';
  out += escaped(element.text());
  for (const auto& child : element.children()) write(*child, out);
  out += QStringLiteral("</") + element.name() + u'>';
}

}  // namespace

XmlElement* XmlNode::appendChild(std::unique_ptr<XmlElement> child) {
  children_.push_back(std::move(child));
  // The pointer stays valid when the vector grows, since the element itself lives on the heap and
  // only its owner moves.
  return children_.back().get();
}

XmlElement* XmlNode::wrapChildren(std::size_t from, const QString& name) {
  if (from >= children_.size()) return nullptr;
  auto group = std::make_unique<XmlElement>(name);
  // Moving leaves null owners behind, so the erase has to follow before anything walks the
  // children again. With five children and from = 2, the group takes three and becomes the child
  // at index 2.
  for (auto it = children_.begin() + std::ptrdiff_t(from); it != children_.end(); ++it)
    group->appendChild(std::move(*it));
  children_.erase(children_.begin() + std::ptrdiff_t(from), children_.end());
  return appendChild(std::move(group));
}

XmlElement* XmlNode::firstChild(const QString& name) const {
  for (const auto& child : children_)
    if (child->name() == name) return child.get();
  return nullptr;
}

XmlElement* XmlNode::lastChild(const QString& name) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->name() == name) return it->get();
  return nullptr;
}

std::vector<XmlElement*> XmlNode::childrenNamed(const QString& name) const {
  std::vector<XmlElement*> found;
  for (const auto& child : children_)
    if (child->name() == name) found.push_back(child.get());
  return found;
}

QString XmlElement::attribute(const QString& name) const {
  for (const auto& [key, value] : attributes_)
    if (key == name) return value;
  // A null string, which isEmpty cannot tell from an attribute set to an empty value.
  return {};
}

void XmlElement::setAttribute(const QString& name, const QString& value) {
  for (auto& [key, existing] : attributes_) {
    if (key == name) {
      existing = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

QByteArray XmlDocument::toByteArray() const {
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  for (const auto& child : children()) write(*child, out);
  return out.toUtf8();
}

XmlElement* XmlHelper::createElement(XmlNode& parent, const QString& name, const XmlAttributes& attributes,
                                     const std::optional<QString>& id) {
  auto element = std::make_unique<XmlElement>(name);
  // Set before the others to be written first; an "id" among the attributes then replaces this
  // value but keeps its place.
  if (id) element->setAttribute(QStringLiteral("id"), *id);
  for (const auto& [key, value] : attributes) element->setAttribute(key, value);
  return parent.appendChild(std::move(element));
}

XmlElement* XmlHelper::getOrCreateElement(XmlNode& parent, const QString& name) {
  if (XmlElement* last = parent.lastChild(name)) return last;
  return createElement(parent, name);
}

}  // namespace quillet
