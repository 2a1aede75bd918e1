/*
 * Splits a picked file's name into its parts and turns lists of file types into a dialog's filter
 * text. The type list feeds importExtensions, whose result importNameFilter turns into patterns;
 * both keep the order they are given and drop repeats. The functions share no state apart from one
 * constant list.
 */
#include <application/api/open/picked_file.h>

namespace quillet {

ImportedFile importedFileNamed(const QString& fileName, QByteArray bytes) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return {std::move(bytes), QString(), fileName};
  return {std::move(bytes), fileName.mid(dot + 1), fileName.left(dot)};
}

const std::vector<AssetFileType>& allImportTypes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<AssetFileType> types = {AssetFileType::note,
                                                   AssetFileType::textNote,
                                                   AssetFileType::page,
                                                   AssetFileType::image,
                                                   AssetFileType::markdown,
                                                   AssetFileType::rawText,
                                                   AssetFileType::pdf,
                                                   AssetFileType::svg,
                                                   AssetFileType::xopp,
                                                   AssetFileType::oneNote,
                                                   AssetFileType::oneNotePackage,
                                                   AssetFileType::archive};
  return types;
}

QStringList importExtensions(const std::vector<AssetFileType>& types) {
  QStringList extensions;
  // The first type that names an extension decides its place. The comparison is case-sensitive.
  for (AssetFileType type : types)
    for (const QString& extension : AssetFileTypeHelper::getFileExtensions(type))
      if (!extensions.contains(extension)) extensions.push_back(extension);
  return extensions;
}

QString importNameFilter(const QStringList& extensions) {
  QStringList patterns;
  // Repeats are checked here too, since a caller may pass a list that importExtensions did not
  // make.
  for (const QString& extension : extensions)
    if (const QString pattern = QStringLiteral("*.") + extension; !patterns.contains(pattern))
      patterns.push_back(pattern);
  return patterns.join(u' ');
}

}  // namespace quillet
