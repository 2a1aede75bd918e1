#pragma once

// What new documents, templates and packs start from: their metadata, the
// default tool bar and first page, the tool presets and the built-in pack.
// Every result is a new immutable value.

#include <record_kit/color/srgb_color.h>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;
class Background;
class DocumentInfo;
class DocumentPage;
class FileMetadata;
class NoteData;
class Tool;
enum class NoteFileType;
enum class PatternBackground;

class DocumentDefaults {
 public:
  // Reads an application asset ("defaults/pack.tqlet") as bytes; throws when it is missing.
  using AssetReader = std::function<QByteArray(const QString& path)>;

  static NoteData createDocument(const QString& name = QString(), bool createDefaultPage = true);
  static FileMetadata createMetadata(const QString& name, NoteFileType type);
  static FileMetadata createMetadata(const QString& name = QString());
  // The default tool bar, its colours fitted to the background colour when given.
  static DocumentInfo createInfo(std::optional<SRGBColor> background = std::nullopt);
  static std::vector<Tool> createTools(std::optional<SRGBColor> background = std::nullopt);
  // A plain white page.
  static DocumentPage createPage();
  // The built-in pack's 30 presets, without ids.
  static std::vector<Tool> createToolPresets();
  static NoteData createTemplate(const QString& name = QString(), const std::optional<QByteArray>& thumbnail = {});
  static NoteData createTemplate(const QString& name, const std::optional<QByteArray>& thumbnail,
                                 const std::vector<Background>& backgrounds);
  static NoteData createPack();
  // The built-in pack with the presets "core-0" … "core-29"; read once per
  // run. A failed read is not kept, so the next call tries again.
  static QCoro::Task<NoteData> getCorePack();

  // The 14 pattern templates in their order, then the four red-lined ones,
  // each with its thumbnail; only those of the tone when one is given.
  static QCoro::Task<std::vector<NoteData>> getCoreTemplates(const AppLocalizations& texts,
                                                             std::optional<PatternBackground> background = {});

  // Style keys ("h1", "p", "a", ...) to their display names.
  static std::map<QString, QString> getParagraphTranslations(const AppLocalizations& texts);
  static std::map<QString, QString> getSpanTranslations(const AppLocalizations& texts);
  static QString translateParagraph(const QString& name, const AppLocalizations& texts);
  static QString translateBlock(const QString& name, const AppLocalizations& texts);

  // The display name of a style name through a map of style keys: "\/x"
  // gives "/x" untranslated, a leading "$" is dropped, unknown names stay.
  static QString translate(const QString& name, const std::map<QString, QString>& names);

  // Where assets come from (the application's resources by default); for tests.
  static void setAssetReader(AssetReader reader);
  static QByteArray readAsset(const QString& path);
  // Forgets the kept built-in pack.
  static void resetCorePack();
};

}  // namespace quillet
