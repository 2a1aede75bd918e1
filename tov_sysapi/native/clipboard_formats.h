#pragma once

// Which clipboard forms carry a MIME type, and the conversions between the
// forms Windows programs exchange (the HTML clipboard format with its
// fragment offsets, device-independent bitmaps) and plain files.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

enum class ClipboardDirection { write, read };

// A Windows clipboard format: a standard one by number, else one
// registered by name.
struct WindowsClipboardFormat {
  int standard = 0;
  QString registeredName;
  bool operator==(const WindowsClipboardFormat&) const = default;
};
inline constexpr int kCfTiff = 6;
inline constexpr int kCfDib = 8;
inline constexpr int kCfUnicodeText = 13;
inline constexpr int kCfDibV5 = 17;

// The Windows formats of a type, in the order they are written or tried.
std::vector<WindowsClipboardFormat> windowsClipboardFormats(const QString& type, ClipboardDirection direction);
// The targets X11 and Wayland programs offer and ask for, in that order.
QStringList desktopClipboardTargets(const QString& type, ClipboardDirection direction);

// Types whose bytes are text, so that padding after them is no content.
bool isTextLikeType(const QString& type);
// The bytes without the NULs that pad them at the end, for text-like types.
QByteArray trimTextPadding(const QString& type, const QByteArray& data);

// HTML wrapped as the Windows HTML clipboard format: a 105-byte header of
// offsets, the document with its fragment markers.
QByteArray htmlToWindowsHtml(const QByteArray& html);
// The fragment of that format; bytes that are not in it come back as they
// are.
QByteArray windowsHtmlToHtml(const QByteArray& data);
// Whether the bytes begin with that format's header.
bool isWindowsHtml(const QByteArray& data);

// A BMP file without its 14-byte file header; other bytes unchanged.
QByteArray bmpToDib(const QByteArray& bmp);
// A BMP file around a device-independent bitmap, or none when its header
// cannot be read.
std::optional<QByteArray> dibToBmp(const QByteArray& dib);

}  // namespace quillet
