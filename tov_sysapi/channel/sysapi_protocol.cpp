/*
 * Builds and reads the maps that cross the system service channels, and prepares extensions for
 * file dialogs. Reading is lenient: only an argument that is no map is refused as a whole, while a
 * field of the wrong kind falls back to its default.
 */
#include <tov_sysapi/channel/sysapi_protocol.h>

#include <tov_sysapi/channel/method_channel.h>

namespace quillet::sysapi {

QVariantMap selectedFileEntry(const QString& path) {
  // The later of both separators wins, and -1 means neither occurs. In "C:\docs\a.png" the last
  // one is at 7, so the name is "a.png"; a path ending in a separator gets an empty name.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return {{QStringLiteral("path"), path}, {QStringLiteral("name"), slash < 0 ? path : path.mid(slash + 1)}};
}

std::optional<FileDialogOptions> readFileDialogOptions(const QVariant& arguments) {
  if (!isChannelMap(arguments)) return std::nullopt;
  const QVariantMap map = arguments.toMap();
  FileDialogOptions options;
  options.extension = channelString(map.value(QStringLiteral("extension"))).value_or(QString());
  const QVariant multiple = map.value(QStringLiteral("multiple"));
  // Only a real bool counts; 1 or "true" reads as false.
  options.multiple = multiple.typeId() == QMetaType::Bool && multiple.toBool();
  options.title = channelString(map.value(QStringLiteral("title"))).value_or(QString());
  options.name = channelString(map.value(QStringLiteral("name"))).value_or(QString());
  const QVariant extensions = map.value(QStringLiteral("extensions"));
  // An empty list is still stored, so it stays distinct from an absent one.
  if (isChannelList(extensions)) {
    QStringList list;
    // Elements of another kind are skipped; repetitions stay.
    for (const QVariant& item : extensions.toList())
      if (const auto text = channelString(item)) list.push_back(*text);
    options.extensions = list;
  }
  return options;
}

QString fileDialogFilter(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns.push_back(QStringLiteral("*.") + extension);
  return patterns.join(QLatin1Char(';'));
}

// "Photo.PNG" with "png" stays as it is, while "photo.jpg" becomes "photo.jpg.png".
QString appendExtension(const QString& path, const QString& extension) {
  const QString suffix = QStringLiteral(".") + extension;
  return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QVariantMap dropEventMap(const QString& phase, double x, double y, const QVariantList& items) {
  return {{QStringLiteral("phase"), phase},
          {QStringLiteral("x"), x},
          {QStringLiteral("y"), y},
          {QStringLiteral("items"), items}};
}

}  // namespace quillet::sysapi
