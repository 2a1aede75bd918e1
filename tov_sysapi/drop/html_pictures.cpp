/*
 * Parses dropped HTML with libxml2 and takes from it either the base link and picture sources or
 * the plain text. Each entry point builds its own document, which HtmlDocument frees on return,
 * and copies what it needs into Qt strings before that. HTML that gives no document or root yields
 * an empty result.
 */
#include <tov_sysapi/drop/html_pictures.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace quillet {

namespace {

struct HtmlDocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using HtmlDocument = std::unique_ptr<xmlDoc, HtmlDocumentFree>;

HtmlDocument parseDroppedHtml(const QByteArray& utf8) {
  // Lenient as browsers are, silent, and with no network access.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  // The length parameter is an int, so input beyond INT_MAX bytes is cut there instead of
  // overflowing.
  return HtmlDocument(htmlReadMemory(utf8.constData(), int(std::min<qsizetype>(utf8.size(), INT_MAX)), nullptr,
                                     "UTF-8", options));
}

std::optional<QString> attributeOf(xmlNode* node, const char* name) {
  // Returns an allocated copy that must go back through xmlFree. It is null for a missing
  // attribute, while an empty one gives an empty string.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool isElement(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Every element in document order, without recursion (hostile nesting).
template <class Visit>
void walkHtml(xmlNode* root, Visit visit) {
  if (!root) return;
  std::vector<xmlNode*> stack{root};
  while (!stack.empty()) {
    xmlNode* node = stack.back();
    stack.pop_back();
    visit(node);
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child; child = child->next) children.push_back(child);
    // Pushed in reverse so that the first child is popped next: of children a and b, a and
    // everything below it are visited before b.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

HtmlPictures findHtmlPictures(const QString& html) {
  HtmlPictures pictures;
  const HtmlDocument document = parseDroppedHtml(html.toUtf8());
  if (!document) return pictures;
  walkHtml(xmlDocGetRootElement(document.get()), [&](xmlNode* node) {
    if (isElement(node, "base") && !pictures.baseHref) {
      if (const auto href = attributeOf(node, "href")) pictures.baseHref = *href;
    } else if (isElement(node, "img")) {
      if (const auto src = attributeOf(node, "src")) pictures.imageSources.push_back(*src);
    }
  });
  return pictures;
}

QString htmlText(const QString& html) {
  const HtmlDocument document = parseDroppedHtml(html.toUtf8());
  xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!root) return QString();
  // Joins the text below the root with nothing added between elements: two paragraphs a and b give
  // ab.
  xmlChar* content = xmlNodeGetContent(root);
  if (!content) return QString();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

}  // namespace quillet
