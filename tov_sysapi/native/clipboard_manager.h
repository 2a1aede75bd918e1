#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

// One content on the clipboard: its bytes and their MIME type.
struct ClipboardContent {
  QByteArray data;
  QString type;
  bool operator==(const ClipboardContent&) const = default;
};

// The system clipboard for any content, not only plain text. UI thread.
class ClipboardManager {
 public:
  virtual ~ClipboardManager() = default;
  // Puts the content on the clipboard in every form other programs look
  // for; true when at least one form got there.
  virtual bool setContent(const ClipboardContent& content) = 0;
  // Several forms of one copy at once (the program's own, a picture, text),
  // each under its targets, so a reader takes the form it knows; true when
  // the first got there. This default keeps only the first.
  virtual bool setContents(const std::vector<ClipboardContent>& contents) {
    return !contents.empty() && setContent(contents.front());
  }
  // The first content found for the wanted types, tried in order, with the
  // type it was found for; none when the clipboard offers none of them.
  virtual std::optional<ClipboardContent> getContent(const QStringList& types) = 0;
};

}  // namespace quillet
