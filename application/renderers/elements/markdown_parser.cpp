/*
 * Parses Markdown with cmark-gfm and converts the resulting tree into MarkdownNode values that own
 * their text, so nothing of cmark outlives the call. parseMarkdown sets up a parser with the GFM
 * extensions and a shared extension for dollar formulas, then walks the finished document
 * recursively. Plain text and breaks are appended by appendCmarkNode; elements go through
 * convertCmarkNode, which calls back for their children. A CmarkSource built from the same UTF-8
 * bytes the parser was fed travels down the walk and turns cmark's line and byte column into
 * UTF-16 offsets.
 */
#include <application/renderers/elements/markdown_parser.h>

#include <cmark-gfm-core-extensions.h>
// The inline parser hands out its text as a chunk, which only this header defines.
#include <cmark-gfm/chunk.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <string>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillet {

namespace {

// U+2028 and U+2029 in UTF-8 after their first byte 0xE2.
bool isUnicodeLineEndAt(const unsigned char* s, int i, int length) {
  // The bound on i + 2 comes first, so a sequence cut off at the end of the data is no match and
  // is not read past.
  return i + 2 < length && s[i] == 0xE2 && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9);
}

// The end (index of the closing dollar) of an inline formula opening at a
// single dollar, or -1: the shortest run of at least one character whose
// last is no dollar, closed by a single dollar; line feeds may stand in it,
// other line ends only last.
int markdownFormulaEnd(const unsigned char* s, int open, int length) {
  // A dollar at the very end, or one followed by another, opens nothing, so "$$" is refused here.
  if (open + 1 >= length || s[open + 1] == '$') return -1;
  // For "$a+b$" the scan goes over indices 1, 2 and 3, finds the single dollar after 'b' and
  // returns 4. In "$a$$b$" the double dollar does not close, since each half has a dollar beside
  // it; the scan goes on to index 5, and the formula is "a$$b".
  for (int k = open + 1; k < length; ++k) {
    const bool lineEnd = s[k] == '\r' || isUnicodeLineEndAt(s, k, length);
    // A Unicode line end takes three bytes, so the closing dollar is looked for after the whole
    // character.
    const int next = isUnicodeLineEndAt(s, k, length) ? k + 3 : k + 1;
    if (s[k] != '$' && next < length && s[next] == '$' && (next + 1 >= length || s[next + 1] != '$')) return next;
    // Tested after the closing check, so that a carriage return or Unicode line end directly
    // before the closing dollar is still accepted.
    if (lineEnd) return -1;
    // The loop's own increment then lands on next, which skips the remaining bytes of a Unicode
    // line end.
    k = next - 1;
  }
  return -1;
}

// Called by cmark's inline parser at a special character. Null leaves the dollar to be read as
// ordinary text; a returned node is put into the tree, which then owns it.
cmark_node* matchMarkdownFormula(cmark_syntax_extension* extension, cmark_parser*, cmark_node*, unsigned char character,
                         cmark_inline_parser* inline_parser) {
  if (character != '$') return nullptr;
  cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
  const int open = cmark_inline_parser_get_offset(inline_parser);
  const int close = markdownFormulaEnd(chunk->data, open, chunk->len);
  if (close < 0) return nullptr;
  // The built-in code type can hold a literal, and the extension on the node is what lets
  // convertCmarkNode tell a formula from a code span. The allocator is the one cmark_parser_new
  // uses too.
  cmark_node* node = cmark_node_new_with_mem_and_ext(CMARK_NODE_CODE, cmark_get_default_mem_allocator(), extension);
  // Both dollars are left out: with open 0 and close 4, the three bytes from index 1 are taken.
  const std::string source(reinterpret_cast<const char*>(chunk->data) + open + 1, std::size_t(close - open - 1));
  cmark_node_set_literal(node, source.c_str());
  // Parsing must resume behind the closing dollar, or the formula's content would be read again as
  // Markdown.
  cmark_inline_parser_set_offset(inline_parser, close + 1);
  return node;
}

// The one instance also serves as an identity: convertCmarkNode compares a node's extension with
// this pointer.
cmark_syntax_extension* markdownMathExtension() {
  // Made once and never changed after: parsers on any thread may share it.
  static cmark_syntax_extension* extension = [] {
    cmark_syntax_extension* made = cmark_syntax_extension_new("quillet_math");
    cmark_syntax_extension_set_match_inline_func(made, matchMarkdownFormula);
    // cmark keeps special characters as list entries whose pointer value is the character itself.
    // Without this entry the inline parser would run over dollars as plain text and not call the
    // matcher.
    cmark_llist* special = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                              reinterpret_cast<void*>(std::uintptr_t('$')));
    cmark_syntax_extension_set_special_inline_chars(made, special);
    return made;
  }();
  return extension;
}

QString cmarkLiteral(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal ? QString::fromUtf8(literal) : QString();
}

MarkdownNode markdownElementNode(QString tag) {
  MarkdownNode node;
  node.tag = std::move(tag);
  return node;
}

MarkdownNode markdownTextNode(QString text) {
  MarkdownNode node;
  node.text = std::move(text);
  return node;
}

bool hasCmarkType(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

// Turns the parser's lines and byte columns into offsets of the source text.
class CmarkSource {
 public:
  // Holds one entry per byte plus one for the end of the text. For "aé😀b", eight bytes, the
  // characters start at bytes 0, 1, 3 and 7 and get offsets 0, 1, 2 and 4; the end gets 5. A
  // continuation byte gets the offset just after its character.
  explicit CmarkSource(const QByteArray& bytes) : units_(std::size_t(bytes.size()) + 1, 0) {
    lineStarts_.push_back(0);
    int unit = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      units_[std::size_t(i)] = unit;
      const auto byte = static_cast<unsigned char>(bytes[i]);
      // A lead byte starts a character; four-byte ones are two UTF-16 units.
      if ((byte & 0xC0) != 0x80) unit += byte >= 0xF0 ? 2 : 1;
      if (byte == '\n') lineStarts_.push_back(int(i) + 1);
    }
    units_.back() = unit;
  }
  // The offset of a 1-based line and byte column, or -1 outside the source.
  int offset(int line, int column) const {
    if (line < 1 || column < 1 || std::size_t(line) > lineStarts_.size()) return -1;
    const std::size_t byte = std::size_t(lineStarts_[std::size_t(line - 1)]) + std::size_t(column - 1);
    return byte < units_.size() ? units_[byte] : -1;
  }
  int startOf(cmark_node* node) const {
    return offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
  }

 private:
  std::vector<int> units_;
  std::vector<int> lineStarts_;
};

MarkdownNode markdownTextNodeAt(QString text, int sourceOffset) {
  MarkdownNode node = markdownTextNode(std::move(text));
  node.sourceOffset = sourceOffset;
  return node;
}

// Declared ahead because the conversion is mutually recursive: children, single nodes and tables
// call one another.
void convertCmarkChildren(cmark_node* parent, std::vector<MarkdownNode>& out, int depth, const CmarkSource& source);

MarkdownNode convertCmarkNode(cmark_node* node, int depth, const CmarkSource& source);

// Puts leaf text straight into the list and leaves the rest to convertCmarkNode. HTML, inline or
// block, is kept as its literal text, tags included, and is not interpreted. A soft break becomes
// a line feed without a source offset.
void appendCmarkNode(cmark_node* node, std::vector<MarkdownNode>& out, int depth, const CmarkSource& source) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_SOFTBREAK: out.push_back(markdownTextNode(QStringLiteral("\n"))); return;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK: out.push_back(markdownTextNodeAt(cmarkLiteral(node), source.startOf(node))); return;
    default: out.push_back(convertCmarkNode(node, depth, source)); return;
  }
}

void convertCmarkChildren(cmark_node* parent, std::vector<MarkdownNode>& out, int depth, const CmarkSource& source) {
  if (!parent) return;
  for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
    appendCmarkNode(child, out, depth, source);
}

// Rows are sorted into head and body by cmark's header flag, and a part without rows is omitted,
// so a table of just a header row has no tbody.
MarkdownNode convertCmarkTable(cmark_node* table, int depth, const CmarkSource& source) {
  MarkdownNode out = markdownElementNode(QStringLiteral("table"));
  MarkdownNode head = markdownElementNode(QStringLiteral("thead"));
  MarkdownNode body = markdownElementNode(QStringLiteral("tbody"));
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    const bool header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
    MarkdownNode tr = markdownElementNode(QStringLiteral("tr"));
    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
      MarkdownNode c = markdownElementNode(header ? QStringLiteral("th") : QStringLiteral("td"));
      convertCmarkChildren(cell, c.children, depth, source);
      tr.children.push_back(std::move(c));
    }
    (header ? head : body).children.push_back(std::move(tr));
  }
  if (!head.children.empty()) out.children.push_back(std::move(head));
  if (!body.children.empty()) out.children.push_back(std::move(body));
  return out;
}

// The depth counts enclosing list items: it grows only where an item's content is converted, while
// quotes, tables and inline elements pass it on unchanged.
MarkdownNode convertCmarkNode(cmark_node* node, int depth, const CmarkSource& source) {
  // Has to come before the switch, where a formula, being of the code type, would end up as a code
  // span.
  if (cmark_node_get_syntax_extension(node) == markdownMathExtension() && cmark_node_get_type(node) == CMARK_NODE_CODE) {
    MarkdownNode math = markdownElementNode(QStringLiteral("math"));
    math.children.push_back(markdownTextNode(cmarkLiteral(node)));
    return math;
  }
  // Tables and strikethrough get their node types at run time, when the extensions register, so
  // they cannot be case labels and are recognised by name.
  if (hasCmarkType(node, "table")) return convertCmarkTable(node, depth, source);
  if (hasCmarkType(node, "strikethrough")) {
    MarkdownNode del = markdownElementNode(QStringLiteral("del"));
    convertCmarkChildren(node, del.children, depth, source);
    return del;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_BLOCK_QUOTE: {
      MarkdownNode quote = markdownElementNode(QStringLiteral("blockquote"));
      convertCmarkChildren(node, quote.children, depth, source);
      return quote;
    }
    case CMARK_NODE_LIST: {
      const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
      const bool tight = cmark_node_get_list_tight(node) != 0;
      MarkdownNode list = markdownElementNode(ordered ? QStringLiteral("ol") : QStringLiteral("ul"));
      // Only the list's start is read; items then count up by one, whatever the source wrote. "3.
      // a" followed by "3. b" gives 3 and 4.
      int number = cmark_node_get_list_start(node);
      for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
        MarkdownNode li = markdownElementNode(QStringLiteral("li"));
        li.list = list.tag;
        li.number = number;
        li.depth = depth;
        if (hasCmarkType(item, "tasklist")) {
          li.task = true;
          li.checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
        }
        // A tight list's items hold their paragraphs' text directly; a
        // paragraph followed by more of the item (a nested list) still ends
        // its line.
        for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
          // For "- a" with a nested "- b", the outer item holds the text "a", a line feed and the
          // inner ul. In a loose list the paragraph stays a p element.
          if (tight && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
            convertCmarkChildren(child, li.children, depth + 1, source);
            if (cmark_node_next(child)) li.children.push_back(markdownTextNode(QStringLiteral("\n")));
          } else {
            appendCmarkNode(child, li.children, depth + 1, source);
          }
        }
        list.children.push_back(std::move(li));
      }
      return list;
    }
    case CMARK_NODE_CODE_BLOCK: {
      MarkdownNode pre = markdownElementNode(QStringLiteral("pre"));
      MarkdownNode code = markdownElementNode(QStringLiteral("code"));
      // A fenced block's text begins on the line after its fence.
      int length = 0, offset = 0;
      char fence = 0;
      // cmark writes through all three pointers, so they must be real variables though only the
      // result is used. An unclosed fence on the last line, with no line feed after it, has no
      // following line, and the offset is -1.
      const bool fenced = cmark_node_get_fenced(node, &length, &offset, &fence) != 0;
      code.children.push_back(markdownTextNodeAt(
          cmarkLiteral(node), fenced ? source.offset(cmark_node_get_start_line(node) + 1, 1) : source.startOf(node)));
      pre.children.push_back(std::move(code));
      return pre;
    }
    case CMARK_NODE_PARAGRAPH: {
      MarkdownNode p = markdownElementNode(QStringLiteral("p"));
      convertCmarkChildren(node, p.children, depth, source);
      return p;
    }
    case CMARK_NODE_HEADING: {
      MarkdownNode h = markdownElementNode(QStringLiteral("h") + QString::number(std::clamp(cmark_node_get_heading_level(node), 1, 6)));
      convertCmarkChildren(node, h.children, depth, source);
      return h;
    }
    case CMARK_NODE_THEMATIC_BREAK: return markdownElementNode(QStringLiteral("hr"));
    case CMARK_NODE_LINEBREAK: return markdownElementNode(QStringLiteral("br"));
    case CMARK_NODE_CODE: {
      MarkdownNode code = markdownElementNode(QStringLiteral("code"));
      code.children.push_back(markdownTextNodeAt(cmarkLiteral(node), source.startOf(node)));
      return code;
    }
    case CMARK_NODE_EMPH: {
      MarkdownNode em = markdownElementNode(QStringLiteral("em"));
      convertCmarkChildren(node, em.children, depth, source);
      return em;
    }
    case CMARK_NODE_STRONG: {
      MarkdownNode strong = markdownElementNode(QStringLiteral("strong"));
      convertCmarkChildren(node, strong.children, depth, source);
      return strong;
    }
    // Only the link's content is carried over; its target is not stored in the node.
    case CMARK_NODE_LINK: {
      MarkdownNode a = markdownElementNode(QStringLiteral("a"));
      convertCmarkChildren(node, a.children, depth, source);
      return a;
    }
    // The picture's description is an attribute, no text.
    case CMARK_NODE_IMAGE: return markdownElementNode(QStringLiteral("img"));
    default: {
      // Anything else passes its content on.
      MarkdownNode other = markdownElementNode(QString::fromUtf8(cmark_node_get_type_string(node)));
      convertCmarkChildren(node, other.children, depth, source);
      return other;
    }
  }
}

struct CmarkParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
// Frees the node with its whole subtree, so only the root may be held by such a pointer.
struct CmarkNodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};

}  // namespace

// Joins the text of all descendants in document order with nothing added between them; childless
// elements such as br, hr and img contribute nothing.
QString MarkdownNode::textContent() const {
  if (!isElement()) return text;
  QString out;
  for (const MarkdownNode& child : children) out += child.textContent();
  return out;
}

std::vector<MarkdownNode> parseMarkdown(const QString& source) {
  // Must run before the lookups below, which find only registered extensions; a name that is not
  // found is skipped.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, CmarkParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_attach_syntax_extension(parser.get(), markdownMathExtension());
  // These bytes go both to the parser and to CmarkSource: cmark's columns count bytes, so offsets
  // would be wrong against any other encoding of the text.
  const QByteArray bytes = source.toUtf8();
  cmark_parser_feed(parser.get(), bytes.constData(), std::size_t(bytes.size()));
  // The finished tree belongs to the caller, separately from the parser, hence its own owner. An
  // empty source gives a document without children and so an empty result.
  std::unique_ptr<cmark_node, CmarkNodeDeleter> document(cmark_parser_finish(parser.get()));
  std::vector<MarkdownNode> nodes;
  const CmarkSource positions(bytes);
  if (document) convertCmarkChildren(document.get(), nodes, 0, positions);
  return nodes;
}

}  // namespace quillet
