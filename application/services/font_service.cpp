/*
 * Registers the fonts that packs carry with Qt and merges them with the installed ones into one
 * sorted list. Loading narrows step by step: loadFonts walks the stored packs and then those
 * inside a document, loadFontsFromPack walks one pack's fonts, and loadFont registers a single
 * file and records its family. getFonts runs that chain first, because the record it fills decides
 * which families are marked as the application's.
 */
#include <application/services/font_service.h>

#include <application/services/quillet_file_system.h>
#include <tov_sysapi/native/sysapi.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/note_data.h>

#include <QFont>
#include <QFontDatabase>

#include <algorithm>

namespace quillet {

namespace {

// getFonts lists these as application fonts even when no pack has registered them.
const QStringList kApplicationFamilies{QStringLiteral("Comfortaa"), QStringLiteral("Noto Sans Arabic"),
                                       QStringLiteral("Roboto")};

}  // namespace

FontService::FontService(std::shared_ptr<QuilletFileSystem> fileSystem) : fileSystem_(std::move(fileSystem)) {}

QString FontService::customFontFamily(const QString& name) { return QStringLiteral("Custom-") + name; }

QString FontService::familyOfFile(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // With dot > 0, "Lato.ttf" gives "Custom-Lato" and ".ttf" gives "Custom-.ttf". A file already
  // called "Custom-Lato.ttf" keeps its single prefix.
  const QString family = dot > 0 ? fileName.left(dot) : fileName;
  return family.startsWith(QLatin1String("Custom-")) ? family : customFontFamily(family);
}

QCoro::Task<std::optional<QString>> FontService::loadFont(QString fileName, QByteArray bytes) {
  const QString family = familyOfFile(fileName);
  // Registration with Qt is immediate: the first bytes of a family win.
  if (!loads_.contains(family)) {
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // Leaving before the family is recorded is what lets a later call try again with other bytes.
    if (families.isEmpty()) co_return std::nullopt;
    // The family is reached by its own name; the prefixed one stands for it.
    QFont::insertSubstitutions(family, families);
    loads_.insert(family, true);
    registered_.insert(family);
  }
  co_return family;
}

QCoro::Task<> FontService::loadFontsFromPack(NoteData pack) {
  for (const QString& name : quillet::getFonts(pack)) {
    if (const auto bytes = quillet::getFont(pack, name)) {
      auto loading = loadFont(name, *bytes);
      co_await loading;
    }
  }
}

QCoro::Task<> FontService::loadFonts(std::optional<NoteData> document) {
  // One try spans both loops, so a pack that throws also ends the loading of all packs after it,
  // the document's included.
  try {
    if (fileSystem_) {
      auto listing = fileSystem_->getCoreAndUserPacks();
      const std::vector<QuilletFileSystem::PackEntry> packs = co_await listing;
      for (const QuilletFileSystem::PackEntry& entry : packs) {
        auto loading = loadFontsFromPack(entry.second);
        co_await loading;
      }
    }
    if (document) {
      for (const QString& name : getBundledPacks(*document)) {
        const auto bytes = getBundledPackData(*document, name);
        if (!bytes) continue;
        auto loading = loadFontsFromPack(NoteData::fromArchiveBytes(*bytes));
        co_await loading;
      }
    }
  } catch (...) {
    // A pack that cannot be read stops the run; what registered stays.
  }
}

QCoro::Task<QStringList> FontService::getSystemFonts() {
  if (!systemFonts_) {
    // The system's families only, never those the run registered itself.
    QStringList families;
    try {
      families = SysAPI::getFonts();
    } catch (...) {
      families.clear();
    }
    families.removeDuplicates();
    std::sort(families.begin(), families.end());
    // An empty list after a failure is kept too, so the system is asked once per service.
    systemFonts_ = families;
  }
  co_return *systemFonts_;
}

QCoro::Task<std::vector<AvailableFontFamily>> FontService::getFonts() {
  {
    // No document is passed, so fonts from a document's packs appear here only if an earlier
    // loadFonts or loadFontsFromPack registered them.
    auto loading = loadFonts();
    co_await loading;
  }
  auto fetching = getSystemFonts();
  const QStringList system = co_await fetching;
  QSet<QString> application(kApplicationFamilies.begin(), kApplicationFamilies.end());
  application.unite(registered_);
  QSet<QString> installed(system.begin(), system.end());
  // Starting from the installed families and adding just the missing ones keeps a shared family to
  // one row: an installed "Roboto" comes out with both flags true.
  QStringList all = system;
  for (const QString& family : application)
    if (!installed.contains(family)) all.push_back(family);
  all.removeDuplicates();
  // Plain code-unit order: upper case before lower case.
  std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  std::vector<AvailableFontFamily> fonts;
  for (const QString& family : all) fonts.push_back({family, application.contains(family), installed.contains(family)});
  co_return fonts;
}

}  // namespace quillet
