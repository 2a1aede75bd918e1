#pragma once

// Real files and real archivers for the archive tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace quillet::test_support {

struct ToolResult {
  int exitCode = -1;
  QString output;
};

// Runs program with args in dir and waits for it; output holds stdout and stderr.
inline ToolResult runTool(const QString& program, const QStringList& args, const QString& dir = QString()) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!dir.isEmpty()) process.setWorkingDirectory(dir);
  process.start(program, args);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The entry lines of "zipinfo -l": permissions, version, system, size,
// attributes, compressed size, method, date, time, name.
inline QStringList zipinfoLines(const QString& zipPath) {
  const auto result = runTool("zipinfo", {"-l", zipPath});
  QStringList lines;
  for (const QString& line : result.output.split(u'\n'))
    if (line.size() > 10 && (line.startsWith(u'-') || line.startsWith(u'd'))) lines.push_back(line.simplified());
  return lines;
}

// The archive with the uncompressed size of its central directory entries
// set: a small archive that declares large entries, which readers must
// refuse before they inflate anything.
inline QByteArray withDeclaredSize(QByteArray bytes, std::uint32_t size) {
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
    for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = char((size >> (8 * i)) & 0xFF);
  return bytes;
}

// Bytes that deflate cannot shrink.
inline QByteArray noise(qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  std::uint32_t state = 12345;
  for (qsizetype i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = char(state >> 24);
  }
  return out;
}

// Text that compresses well but not to nothing, like a page of strokes.
inline QByteArray strokeText(int points, int seed = 1) {
  QByteArray out = "{\"points\":[";
  unsigned state = unsigned(seed);
  for (int i = 0; i < points; ++i) {
    state = state * 1103515245u + 12345u;
    out += "{\"x\":" + QByteArray::number(double(state % 100000) / 7.0) + ",\"y\":" + QByteArray::number(i) +
           ".5,\"pressure\":0." + QByteArray::number(state % 97) + "},";
  }
  out.chop(1);
  return out + "]}";
}

}  // namespace quillet::test_support
