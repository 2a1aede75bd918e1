#include <quillet_api/converter/xopp_xml_split.h>

#include <cstring>

namespace quillet::xopp_import {

namespace {

thread_local XmlRunLimits runLimits;

// Long enough for the names that matter here.
constexpr std::size_t kNameKept = 16;

bool endsName(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

qsizetype find(const QByteArray& bytes, qsizetype from, char c) {
  const void* at = std::memchr(bytes.constData() + from, c, std::size_t(bytes.size() - from));
  return at ? static_cast<const char*>(at) - bytes.constData() : -1;
}

}  // namespace

XmlRunLimits xmlRunLimits() { return runLimits; }
void setXmlRunLimits(const XmlRunLimits& limits) { runLimits = limits; }

XmlRunSplitter::XmlRunSplitter(bool enabled) : limits_(runLimits), enabled_(enabled && limits_.runBytes > 0) {}

bool XmlRunSplitter::inLayer() const {
  return depth_ == 3 && path_.size() == 3 && path_[0] == "xournal" && path_[1] == "page" && path_[2] == "layer";
}

void XmlRunSplitter::giveUp() {
  enabled_ = false;
  inRun_ = false;
}

void XmlRunSplitter::cut(qsizetype end, QByteArray& out, std::vector<XmlRun>& runs) {
  // Past what the run holds when an element after it was begun already: a bound.
  runs.push_back({pending_.left(end), elementsSeen_, attributesSeen_});
  elementsSeen_ = 0;
  attributesSeen_ = 0;
  out += "<?";
  out += kRunPlaceholderTarget;
  out += "?>";
  pending_.remove(0, end);
  pos_ -= end;
  tagStart_ -= end;
  inRun_ = false;
}

void XmlRunSplitter::feed(const char* data, qsizetype size, QByteArray& out, std::vector<XmlRun>& runs) {
  if (!enabled_ && pending_.isEmpty()) {
    out.append(data, size);
    return;
  }
  pending_.append(data, size);
  while (enabled_ && pos_ < pending_.size()) {
    const char* d = pending_.constData();
    switch (state_) {
      case State::text: {
        const qsizetype at = find(pending_, pos_, '<');
        if (at < 0) {
          pos_ = pending_.size();
          break;
        }
        tagStart_ = at;
        pos_ = at + 1;
        state_ = State::lt;
        break;
      }
      case State::lt: {
        const char c = d[pos_];
        if (c == '/') {
          // The layer ends: so does the run, at its last whole element.
          if (inRun_ && inLayer()) {
            if (boundary_ > 0 && std::size_t(boundary_) >= limits_.minRunBytes)
              cut(boundary_, out, runs);
            else
              inRun_ = false;
          }
          state_ = State::endTag;
          ++pos_;
          break;
        }
        if (c == '?' || c == '!') {
          // Only the prolog's declaration and comments are followed; inside
          // the root, or a document type, nothing more is cut.
          if (depth_ > 0) {
            giveUp();
            break;
          }
          state_ = c == '?' ? State::instruction : State::bang;
          question_ = false;
          dashes_ = 0;
          ++pos_;
          break;
        }
        if (!inRun_ && inLayer()) {
          // A run starts with this element; what comes before it goes to the reader.
          out.append(pending_.constData(), tagStart_);
          pending_.remove(0, tagStart_);
          pos_ -= tagStart_;
          tagStart_ = 0;
          inRun_ = true;
          boundary_ = 0;
          runElements_ = 0;
          elementsSeen_ = 0;
          attributesSeen_ = 0;
        }
        ++elementsSeen_;
        name_.clear();
        state_ = State::startName;
        break;
      }
      case State::startName: {
        const char c = d[pos_];
        if (endsName(c)) {
          slash_ = false;
          state_ = State::inStart;
          break;
        }
        if (name_.size() < kNameKept) name_ += c;
        ++pos_;
        break;
      }
      case State::inStart: {
        const char c = d[pos_++];
        if (c == '"' || c == '\'') {
          ++attributesSeen_;
          quote_ = c;
          state_ = State::quote;
        } else if (c == '>') {
          state_ = State::text;
          if (slash_) {
            if (depth_ == 3) elementEnded(pos_, out, runs);
          } else {
            ++depth_;
            rootSeen_ = true;
            if (depth_ <= 3) path_.push_back(name_);
          }
        } else {
          slash_ = c == '/';
        }
        break;
      }
      case State::quote: {
        const qsizetype at = find(pending_, pos_, quote_);
        if (at < 0) {
          pos_ = pending_.size();
          break;
        }
        pos_ = at + 1;
        state_ = State::inStart;
        break;
      }
      case State::endTag: {
        const qsizetype at = find(pending_, pos_, '>');
        if (at < 0) {
          pos_ = pending_.size();
          break;
        }
        pos_ = at + 1;
        state_ = State::text;
        if (depth_ > 0) {
          if (depth_ <= path_.size()) path_.resize(depth_ - 1);
          --depth_;
        }
        if (depth_ == 3) elementEnded(pos_, out, runs);
        // Nothing is cut after the root.
        if (depth_ == 0 && rootSeen_) giveUp();
        break;
      }
      case State::bang:
        // Only a comment; a document type, which the reader refuses, ends the cutting.
        if (d[pos_++] != '-') {
          giveUp();
        } else if (++dashes_ == 2) {
          dashes_ = 0;
          state_ = State::comment;
        }
        break;
      case State::comment: {
        const char c = d[pos_++];
        if (c == '>' && dashes_ >= 2) state_ = State::text;
        dashes_ = c == '-' ? dashes_ + 1 : 0;
        break;
      }
      case State::instruction: {
        const char c = d[pos_++];
        if (c == '>' && question_) state_ = State::text;
        question_ = c == '?';
        break;
      }
    }
  }
  // A run grown past its bound ends at its last whole element, or is read
  // with the rest when one element alone is that long.
  if (inRun_ && std::size_t(pending_.size()) > limits_.maxRunBytes) {
    if (boundary_ > 0 && std::size_t(boundary_) >= limits_.minRunBytes)
      cut(boundary_, out, runs);
    else
      inRun_ = false;
  }
  if (inRun_) return;
  // A '<' just read stays until the next byte tells whether a run starts there.
  const qsizetype keep = enabled_ ? (state_ == State::lt ? tagStart_ : pos_) : pending_.size();
  out.append(pending_.constData(), keep);
  pending_.remove(0, keep);
  pos_ -= keep;
  tagStart_ -= keep;
}

void XmlRunSplitter::elementEnded(qsizetype end, QByteArray& out, std::vector<XmlRun>& runs) {
  if (!inRun_) return;
  boundary_ = end;
  ++runElements_;
  if (std::size_t(boundary_) >= limits_.runBytes || runElements_ >= limits_.runElements) cut(boundary_, out, runs);
}

void XmlRunSplitter::finish(QByteArray& out) {
  out += pending_;
  pending_.clear();
  pos_ = 0;
  inRun_ = false;
  enabled_ = false;
}

}  // namespace quillet::xopp_import
