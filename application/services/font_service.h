#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class QuilletFileSystem;

// One family a text style can choose.
struct AvailableFontFamily {
  QString family;
  // The application provides it, or it was registered from a pack.
  bool isAppFont = false;
  // Installed on the system.
  bool isSystemFont = false;
  bool operator==(const AvailableFontFamily&) const = default;
};

// Registers the fonts packs carry, each under "Custom-" and its file name
// so that it cannot clash with an installed font, once per family for the
// whole run; and lists the families a text style can choose. One instance
// lives for the run. UI thread only.
class FontService {
 public:
  explicit FontService(std::shared_ptr<QuilletFileSystem> fileSystem = nullptr);

  // "Custom-" + name.
  static QString customFontFamily(const QString& name);
  // The family a font file registers as: its name without the extension
  // (a dot first is no extension), prefixed once.
  static QString familyOfFile(const QString& fileName);

  // The family registered, or none when the engine refused the bytes (a
  // later call may try again). A family registered already keeps its first
  // bytes.
  QCoro::Task<std::optional<QString>> loadFont(QString fileName, QByteArray bytes);
  // Every font of the pack, its own or its parent document's, in order.
  QCoro::Task<> loadFontsFromPack(NoteData pack);
  // The fonts of the core and user packs and of the packs the document
  // carries; never fails (what registered stays registered).
  QCoro::Task<> loadFonts(std::optional<NoteData> document = std::nullopt);
  // The installed families, sorted, fetched once.
  QCoro::Task<QStringList> getSystemFonts();
  QCoro::Task<std::vector<AvailableFontFamily>> getFonts();

  const QSet<QString>& registeredFamilies() const { return registered_; }

 private:
  std::shared_ptr<QuilletFileSystem> fileSystem_;
  QHash<QString, bool> loads_;
  QSet<QString> registered_;
  std::optional<QStringList> systemFonts_;
};

}  // namespace quillet
