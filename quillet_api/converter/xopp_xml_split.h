#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::xopp_import {

// How the text of a large layer is cut into runs of its elements, parsed on
// the spare cores while the document's reader reads the rest.
struct XmlRunLimits {
  // A run ends at the first end of an element of the layer past this many
  // bytes or elements; none is cut when runBytes is 0.
  std::size_t runBytes = std::size_t(512) << 10;
  std::size_t runElements = 4096;
  // What is left of a run at the layer's end is one from this size, else it
  // is read with the rest.
  std::size_t minRunBytes = std::size_t(32) << 10;
  // An element longer than this is read with the rest, so that a run never
  // holds more than about this much text.
  std::size_t maxRunBytes = std::size_t(8) << 20;
};

// This thread's limits (the defaults until set; tests cut small runs).
XmlRunLimits xmlRunLimits();
void setXmlRunLimits(const XmlRunLimits& limits);

// The target of the processing instruction that stands in the reader's text
// for each run, in the order the runs were cut.
inline constexpr char kRunPlaceholderTarget[] = "quillet-run";

// A run of elements cut out of a layer, with how many elements and
// attributes it holds at most, by which its memory is judged.
struct XmlRun {
  QByteArray text;
  std::size_t elements = 0;
  std::size_t attributes = 0;
};

// Cuts runs of elements out of the layers of a Xournal++ document as its text
// comes: one fast pass over the bytes that only follows tags, quoted
// attribute values and the depth of elements, and leaves everything else to
// the XML reader. Only the children of xournal/page/layer are cut, whole
// elements with the text between them; from the first comment, processing
// instruction, CDATA section or document type declaration inside the root
// on, nothing more is cut (Xournal++ writes none). Malformed text is not
// judged here: the reader of the runs and the reader of the rest find it.
class XmlRunSplitter {
 public:
  explicit XmlRunSplitter(bool enabled);

  // Takes the next piece of text: appends to out what the reader gets of the
  // text so far, each run replaced by its placeholder, and to runs the runs
  // cut. Some text may be held back until what follows it is known.
  void feed(const char* data, qsizetype size, QByteArray& out, std::vector<XmlRun>& runs);
  // The text held back, at the end of the text.
  void finish(QByteArray& out);

 private:
  void elementEnded(qsizetype end, QByteArray& out, std::vector<XmlRun>& runs);
  void cut(qsizetype end, QByteArray& out, std::vector<XmlRun>& runs);
  void giveUp();
  bool inLayer() const;

  enum class State { text, lt, bang, startName, inStart, quote, endTag, comment, instruction };

  const XmlRunLimits limits_;
  bool enabled_;
  QByteArray pending_;
  qsizetype pos_ = 0;
  qsizetype tagStart_ = 0;
  State state_ = State::text;
  char quote_ = 0;
  bool slash_ = false;
  int dashes_ = 0;
  bool question_ = false;
  bool rootSeen_ = false;
  std::size_t depth_ = 0;
  // The names of the open elements down to a layer; longer names are cut short.
  std::vector<std::string> path_;
  std::string name_;
  // The run being cut starts at the first byte held back.
  bool inRun_ = false;
  // Where its last whole element ends, and how many it holds.
  qsizetype boundary_ = 0;
  std::size_t runElements_ = 0;
  // The elements and attributes begun since the run began.
  std::size_t elementsSeen_ = 0;
  std::size_t attributesSeen_ = 0;
};

}  // namespace quillet::xopp_import
