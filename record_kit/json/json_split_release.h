#pragma once

// A split read that may give the text it has read back to the system: for
// a caller that owns the text's buffer alone and can read the text again.

#include <atomic>

namespace quillet::json {

// While it lives, the SplitDocuments parsed on this thread give the pages
// of each cut array's items back to the system as soon as those items are
// read, so that a large page's text goes while its records are made. The
// text is then no longer whole: when released() says so, a read of it as a
// whole needs the text read again. Only for a text whose buffer nothing
// else reads and that lives while the document is read (only whole pages
// within the items are given back, so nothing else in memory is touched).
class ReleasingSplitText {
 public:
  ReleasingSplitText();
  ~ReleasingSplitText();
  ReleasingSplitText(const ReleasingSplitText&) = delete;
  ReleasingSplitText& operator=(const ReleasingSplitText&) = delete;

  bool released() const { return released_.load(); }

 private:
  ReleasingSplitText* previous_;
  std::atomic<bool> released_ = false;
  friend struct SplitCharges;
  friend class SplitRelease;
};

}  // namespace quillet::json
