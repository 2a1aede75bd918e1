#include <tov_sysapi/native/qt_clipboard_manager.h>

#include <tov_sysapi/native/clipboard_formats.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillet {

namespace {

// What a target read as a type holds, in the form the type promises;
// none when it holds nothing usable.
std::optional<QByteArray> convertedClipboardData(const QString& type, QByteArray data) {
  if (type == QLatin1String("text/html") && isWindowsHtml(data)) data = windowsHtmlToHtml(data);
  if (type == QLatin1String("image/bmp") && !data.startsWith("BM")) {
    const auto bmp = dibToBmp(data);
    if (!bmp) return std::nullopt;
    data = *bmp;
  }
  data = trimTextPadding(type, data);
  if (data.isEmpty()) return std::nullopt;
  return data;
}

}  // namespace

QtClipboardManager::QtClipboardManager(QClipboard* clipboard) : clipboard_(clipboard) {}

QClipboard* QtClipboardManager::clipboard() const {
  return clipboard_ ? clipboard_ : QGuiApplication::clipboard();
}

bool QtClipboardManager::setContent(const ClipboardContent& content) { return setContents({content}); }

bool QtClipboardManager::setContents(const std::vector<ClipboardContent>& contents) {
  QClipboard* board = clipboard();
  if (!board || contents.empty() || contents.front().data.isEmpty()) return false;
  auto* mime = new QMimeData();
  for (const ClipboardContent& content : contents) {
    if (content.data.isEmpty()) continue;
    if (content.type == QLatin1String("text/plain"))
      // Qt offers text under every text target of the desktop (UTF8_STRING too).
      mime->setText(QString::fromUtf8(content.data));
    else
      for (const QString& target : desktopClipboardTargets(content.type, ClipboardDirection::write))
        if (!mime->hasFormat(target)) mime->setData(target, content.data);
  }
  board->setMimeData(mime, QClipboard::Clipboard);
  // The system may refuse the data (no owner on some platforms): read it back.
  const QMimeData* held = board->mimeData(QClipboard::Clipboard);
  const ClipboardContent& first = contents.front();
  return held && (first.type == QLatin1String("text/plain")
                      ? held->hasText()
                      : held->hasFormat(desktopClipboardTargets(first.type, ClipboardDirection::write).front()));
}

std::optional<ClipboardContent> QtClipboardManager::getContent(const QStringList& types) {
  QClipboard* board = clipboard();
  const QMimeData* held = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
  if (!held) return std::nullopt;
  for (const QString& type : types) {
    if (type == QLatin1String("text/plain")) {
      // Qt decodes every text target the desktop uses.
      if (!held->hasText()) continue;
      if (auto data = convertedClipboardData(type, held->text().toUtf8())) return ClipboardContent{*data, type};
      continue;
    }
    for (const QString& target : desktopClipboardTargets(type, ClipboardDirection::read)) {
      if (!held->hasFormat(target)) continue;
      if (auto data = convertedClipboardData(type, held->data(target))) return ClipboardContent{*data, type};
    }
  }
  return std::nullopt;
}

}  // namespace quillet
