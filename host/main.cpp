#include <application/logging/logger.h>
#include <application/i18n/app_localizations.h>
#include <application/shell/command_line.h>
#include <application/shell/data_folder_lock.h>
#include <application/shell/startup.h>
#include <application/shell/window_platform.h>
#include <host/host_window.h>
#include <host/window_tree_dump.h>
#include <tov_file_system/api/private_files.h>
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  // Before any thread: every file and folder the program makes is its user's alone.
  quillet::keepCreatedFilesPrivate();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tovari"));
  QApplication::setApplicationName(QStringLiteral("Quillet"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
  // For the layout tests only: off unless its variable names a file.
  quillet::WindowTreeDump::installFromEnvironment(&app);

  // Qt has taken its own options (-platform and so on) out of argv by now.
  QByteArrayList rawArguments;
  for (int i = 0; i < argc; ++i) rawArguments.push_back(QByteArray(argv[i]));
  const QStringList arguments = quillet::hostArguments(rawArguments);

  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(support);

  quillet::LinuxWindowPlatform platform;
  quillet::HostWindow window(platform);
  if (!window.create(QStringLiteral("quillet"), QPoint(10, 10), QSize(1280, 720))) return 1;
  // The system services (file dialogs, display metrics, drops onto the
  // window) answer the application from here on, until the run has ended.
  quillet::QtSysapiPlugin systemServices(&window);

  std::unique_ptr<quillet::QuilletRun> run;
  try {
    run = quillet::startQuillet(arguments, window, platform, support);
  } catch (const quillet::CommandLineError& e) {
    std::fprintf(stderr, "quillet: %s\nUsage: quillet [-p|--path DATA_DIRECTORY] [FILE]\n", e.what());
    return 2;
  } catch (const quillet::DataFolderInUseError& e) {
    // The window that has the folder comes forward, with the file this start was given.
    std::fprintf(stderr, "quillet: %s\n", e.what());
    if (quillet::DataFolderLock::forwardToHolder(e.folder(), quillet::absoluteFileArguments(arguments))) return 0;
    QMessageBox::information(nullptr, QStringLiteral("Quillet"),
                             quillet::AppLocalizations::of(nullptr).dataFolderInUse(e.folder(), int(e.pid())));
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillet: start-up failed: %s\n", e.what());
    return 1;
  }
  const int code = QApplication::exec();
  // Pending preference writes finish here, then the log file.
  run.reset();
  quillet::Logger::instance().flush();
  return code;
}
