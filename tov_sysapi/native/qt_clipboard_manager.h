#pragma once

#include <tov_sysapi/native/clipboard_manager.h>

class QClipboard;

namespace quillet {

// The desktop's clipboard through Qt (X11 selections, Wayland data
// offers): a content goes up under every target of its type, and a read
// takes the first target offered, its padding trimmed, HTML in the Windows
// clipboard form and bare bitmaps turned into what the type promises.
class QtClipboardManager : public ClipboardManager {
 public:
  // The application's clipboard when none is given.
  explicit QtClipboardManager(QClipboard* clipboard = nullptr);

  bool setContent(const ClipboardContent& content) override;
  bool setContents(const std::vector<ClipboardContent>& contents) override;
  std::optional<ClipboardContent> getContent(const QStringList& types) override;

 private:
  QClipboard* clipboard() const;
  QClipboard* clipboard_;
};

}  // namespace quillet
