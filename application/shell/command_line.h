#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace quillet {

class QuilletSettings;

// A command line that the parser refuses: an unknown option, or `path`
// without its value.
class CommandLineError : public std::runtime_error {
 public:
  explicit CommandLineError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct CommandLine {
  // --path / -p: the data directory of this run.
  std::optional<QString> path;
  // Every other argument; only the first is used, as a file to open.
  QStringList positional;
};

// `arguments` are those after the program name. Throws CommandLineError.
CommandLine parseCommandLine(const QStringList& arguments);

// The same arguments with the file to open as an absolute path, for another
// process that runs in another working folder; as given when they do not parse.
QStringList absoluteFileArguments(const QStringList& arguments);

// The route of a file named on the command line: "/local/..." inside the
// documents directory (compared by path components of the real paths, so
// "Documents-old/a.qlet" is not inside "Documents"), "/native?path=..."
// elsewhere (a link that leads nowhere too), none when no such file exists.
std::optional<QString> fileLocation(QString argument, const QString& documentsDirectory);
// The route of a file named on the command line that does not exist:
// "/native?path=..." with its absolute path, where the editor opens a new
// note that is saved there.
QString missingFileLocation(QString argument);

// The first route of the run: the command line's file (also one that does
// not exist yet), else what `onStartup` chooses. `documentsDirectory` is
// asked only when the file exists, so the data-directory override is in
// effect by then.
QString initialLocation(const CommandLine& commandLine, const QuilletSettings& settings,
                        const std::function<QString()>& documentsDirectory);

// The location that `onStartup` chooses when the command line names no file.
QString startupBehaviorLocation(const QuilletSettings& settings);

}  // namespace quillet
