/*
 * Brings caller paths into one normal form, maps them to local paths below the storage directory,
 * and runs a store's set-up one call at a time. normalizePath works on the text alone and never
 * looks at the disk; getAbsolutePath builds on it and on getDirectory, then checks the joined
 * result once more. The set-up relies on the derived store for reset, isInitialized and
 * runInitialize.
 */
#include <tov_file_system/api/general_file_system.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system_api/location/universal_path.h>

#include <QStringList>

namespace quillet {
namespace {

// "C:" and "C:x" both count as drives, "1:" does not.
bool isDrive(const QString& segment) { return segment.size() >= 2 && segment[0].isLetter() && segment[1] == u':'; }

[[noreturn]] void outside(const char* name, const QString& value) {
  throw InvalidArgumentError(QString::fromLatin1(name), QString::fromLatin1(kPathOutsideStorage), value);
}

// A NUL would cut the name short on the disk, and a lone surrogate has no
// UTF-8 form, so names differing only in one would name the same file.
void checkCharacters(const QString& path) {
  const auto refuse = [&](const char* message) {
    throw InvalidArgumentError(QStringLiteral("path"), QString::fromLatin1(message), path);
  };
  if (path.contains(QChar::Null)) refuse("Path must not contain a NUL character");
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path[i];
    // A complete pair is stepped over as one character, so a low half that comes first or a high
    // half at the end falls through to the refusal.
    if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      refuse("Path must be valid Unicode text");
    }
  }
}

}  // namespace

GeneralFileSystem::GeneralFileSystem(FileSystemConfig config) : config_(std::move(config)) {}
GeneralFileSystem::~GeneralFileSystem() = default;

// The lock is held until runInitialize completes. A call that waited behind another therefore
// checks isInitialized after that set-up has ended, and returns without repeating it. With force
// the check is skipped, because the store has just been emptied.
QCoro::Task<> GeneralFileSystem::initialize(bool force) {
  auto locking = lock_.lock();
  const AsyncMutexLock held = co_await locking;
  if (force) {
    auto resetting = reset();
    co_await resetting;
  } else {
    auto checking = isInitialized();
    if (co_await checking) co_return;
  }
  auto running = runInitialize();
  co_await running;
}

QString GeneralFileSystem::remoteName() const {
  const auto record = storage();
  return record ? record->identifier() : QString();
}

QString GeneralFileSystem::normalizePath(const QString& path) {
  // Backslashes turn into slashes before the split, so ".." is recognised in either notation.
  // "a\.\b/../c" gives "/a/c" and "" gives "/", while "a/../.." is refused, because the second
  // ".." finds nothing left to remove.
  QString slashed = path;
  slashed.replace(u'\\', u'/');
  checkCharacters(slashed);
  QStringList kept;
  for (const QString& segment : slashed.split(u'/', Qt::SkipEmptyParts)) {
    if (segment == u".") continue;
    if (segment == u"..") {
      if (kept.isEmpty()) outside("path", slashed);
      kept.removeLast();
      continue;
    }
    // "C:/x" would be joined below the storage folder as a folder "C:", which
    // on Windows names another drive instead.
    if (kept.isEmpty() && isDrive(segment)) outside("path", slashed);
    kept.append(segment);
  }
  return u'/' + kept.join(u'/');
}

QString GeneralFileSystem::normalizeRelativePath(const QString& path) { return normalizePath(path).mid(1); }

QCoro::Task<QString> GeneralFileSystem::getDirectory() {
  // The local record's own folder wins; an empty one counts as not set and falls back to the
  // configuration.
  const std::optional<ExternalStorage> record = storage();
  if (record && record->is<LocalStorage>()) {
    QString full = record->getFullPath(config_.pathKey);
    if (!full.isEmpty()) co_return full;
  }
  if (!config_.getDirectory) throw FileSystemError(QStringLiteral("The storage kind has no directory"));
  auto asking = config_.getDirectory(record);
  QString directory = co_await asking;
  co_return directory;
}

QCoro::Task<QString> GeneralFileSystem::getAbsolutePath(QString relativePath) {
  const QString relative = normalizeRelativePath(relativePath);
  auto asking = getDirectory();
  const QString directory = co_await asking;
  // Both sides are normalised so that they compare as text. The equality test lets the storage
  // directory itself through, which is what "" and "/" resolve to.
  const QString base = upath::normalize(directory);
  QString absolute = upath::normalize(upath::join(directory, relative));
  if (absolute != base && !upath::isWithin(base, absolute)) outside("relativePath", relative);
  co_return absolute;
}

QString GeneralFileSystem::convertNameToFileSystem(const std::optional<QString>& name,
                                                   const FileNameOptions& options) const {
  return convertNameToFile(name, options, config_.getUnnamedName);
}

QCoro::Task<std::optional<QByteArray>> GeneralFileSystem::loadAbsolute(QString) { co_return std::nullopt; }

QCoro::Task<> GeneralFileSystem::saveAbsolute(QString, QByteArray) { co_return; }

QCoro::Task<bool> GeneralFileSystem::moveAbsolute(QString, QString) { co_return false; }

}  // namespace quillet
