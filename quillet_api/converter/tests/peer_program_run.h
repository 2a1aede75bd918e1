#pragma once

// A peer program (Xournal++, poppler's tools) run to its end, with HOME and
// the XDG folders in a folder of the test's own when one is given, so the
// peer's settings and caches stay out of the user's.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillet::test_support {

struct ProgramRun {
  int exitCode = -1;
  QString out;
  QString err;
};

inline ProgramRun runPeer(const QString& program, const QStringList& args, const QString& home = QString()) {
  QProcess process;
  if (!home.isEmpty()) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    process.setProcessEnvironment(env);
  }
  process.start(program, args);
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace quillet::test_support
