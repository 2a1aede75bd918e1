#include <application/shell/command_line.h>

#include <application/cubits/settings/quillet_settings.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quillet {

namespace {

QString encoded(const QString& component) { return QString::fromLatin1(QUrl::toPercentEncoding(component)); }

}  // namespace

QStringList absoluteFileArguments(const QStringList& arguments) {
  try {
    const CommandLine line = parseCommandLine(arguments);
    QStringList out;
    if (line.path) out << QStringLiteral("--path") << *line.path;
    for (const QString& file : line.positional) out << QFileInfo(file).absoluteFilePath();
    return out;
  } catch (const CommandLineError&) {
    return arguments;
  }
}

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption path({QStringLiteral("p"), QStringLiteral("path")},
                                QStringLiteral("The data directory, whose Documents folder holds the documents."),
                                QStringLiteral("directory"));
  parser.addOption(path);
  // The parser takes the first entry as the program's name.
  if (!parser.parse(QStringList{QStringLiteral("quillet")} + arguments)) {
    throw CommandLineError(parser.errorText());
  }
  CommandLine result;
  if (parser.isSet(path)) result.path = parser.value(path);
  result.positional = parser.positionalArguments();
  return result;
}

std::optional<QString> fileLocation(QString argument, const QString& documentsDirectory) {
  argument.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QFileInfo file(argument);
  // A link that leads nowhere is opened as what it is, and the editor says so.
  if (!file.exists() && !file.isSymLink()) return std::nullopt;
  // Real paths on both sides, so links and "." or ".." pieces cannot make a
  // file look inside or outside; a missing documents folder holds nothing.
  const QString real = file.canonicalFilePath();
  const QString documents = QFileInfo(documentsDirectory).canonicalFilePath();
  if (!documents.isEmpty() && !real.isEmpty()) {
    const QString relative = QDir(documents).relativeFilePath(real);
    if (!relative.isEmpty() && relative != QStringLiteral(".") && !relative.startsWith(QStringLiteral("../")) &&
        relative != QStringLiteral("..") && !QDir::isAbsolutePath(relative)) {
      QString location = QStringLiteral("/local");
      for (const QString& segment : relative.split(QLatin1Char('/'))) {
        location += QLatin1Char('/') + encoded(segment);
      }
      return location;
    }
  }
  QString absolute = file.absoluteFilePath();
  absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QStringLiteral("/native?path=") + encoded(absolute);
}

QString startupBehaviorLocation(const QuilletSettings& settings) {
  switch (settings.onStartup()) {
    case StartupBehavior::openHomeScreen: break;
    case StartupBehavior::openLastNote: {
      const auto& history = settings.history();
      if (history.empty()) break;
      const AssetLocation& last = history.front();
      return QStringLiteral("/new?remote=") + encoded(last.remote()) + QStringLiteral("&path=") + encoded(last.path());
    }
    case StartupBehavior::openNewNote: return QStringLiteral("/new");
  }
  return QStringLiteral("/");
}

QString missingFileLocation(QString argument) {
  argument.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString absolute = QFileInfo(argument).absoluteFilePath();
  absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QStringLiteral("/native?path=") + encoded(absolute);
}

QString initialLocation(const CommandLine& commandLine, const QuilletSettings& settings,
                        const std::function<QString()>& documentsDirectory) {
  if (!commandLine.positional.isEmpty()) {
    QString argument = commandLine.positional.front();
    argument.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo file(argument);
    if (file.exists() || file.isSymLink()) {
      if (auto location = fileLocation(argument, documentsDirectory())) return *location;
    }
    // A file the user named that is not there yet: the editor says so and
    // opens a new note that is saved under that name.
    return missingFileLocation(argument);
  }
  return startupBehaviorLocation(settings);
}

}  // namespace quillet
