#pragma once

#include <QString>

#include <vector>

namespace quillet {

// One node of parsed Markdown, as the web form of the GitHub dialect names
// it: an element with its tag ("p", "h1", "li", "table", "math", ...) and
// children, or a piece of text. Texts are plain: entities are decoded and
// nothing is escaped.
struct MarkdownNode {
  QString tag;
  QString text;
  std::vector<MarkdownNode> children;
  // Set on "li" elements: "ul" or "ol" for the list, with the item's number
  // in an ordered list; whether it is a task and checked.
  QString list;
  int number = 0;
  int depth = 0;
  bool task = false;
  bool checked = false;
  // Where a piece of text begins in the source (UTF-16 code units), or -1
  // where the parser does not say (line ends, formulas).
  int sourceOffset = -1;

  bool isElement() const { return !tag.isEmpty(); }
  // The text of the node and of everything below it.
  QString textContent() const;
};

// Parses Markdown with the GitHub extensions (tables, strikethrough, task
// lists, autolinks) and, as a syntax of our own, inline formulas between
// single dollar signs ("$x^2$"; "$$" opens none), which become "math"
// elements holding their TeX source. Returns the top-level nodes.
std::vector<MarkdownNode> parseMarkdown(const QString& source);

}  // namespace quillet
