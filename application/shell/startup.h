#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace quillet {

class QuilletApp;
class QuilletFileSystem;
class SettingsCubit;
class WindowPlatform;

// Everything start-up creates for the run; it lives until the process ends.
class QuilletRun {
 public:
  QuilletRun();
  ~QuilletRun();
  QuilletRun(const QuilletRun&) = delete;
  QuilletRun& operator=(const QuilletRun&) = delete;

  SettingsCubit& settings() const;
  QuilletFileSystem& fileSystem() const;
  QuilletApp& app() const;
  const QString& initialLocation() const;

 private:
  friend std::unique_ptr<QuilletRun> startQuillet(const QStringList&, QWidget&, WindowPlatform&, const QString&);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The application's entry: logging (with the previous run's log archived),
// the settings from "preferences.json" (the shortcuts' too), the connections'
// encryption passwords, the window's options, the command line
// (`--path`/`-p` DIR, then the file to open), the first route, the file
// system and the sync service, then the root in `window`, which shows itself
// once built and then tells of a preferences file it could not read whole. `arguments` are those after the program name;
// `supportDirectory` holds the logs and preferences. Throws on a failed step
// (a bad command line: CommandLineError), after the logger has recorded it.
std::unique_ptr<QuilletRun> startQuillet(const QStringList& arguments, QWidget& window, WindowPlatform& platform,
                                         const QString& supportDirectory);

}  // namespace quillet
