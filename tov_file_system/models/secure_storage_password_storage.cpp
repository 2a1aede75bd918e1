// The only file that sees the credential store's library.

#include <tov_file_system/models/password_storage.h>

#include <async_state/async/completer.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <qt6keychain/keychain.h>

namespace quillet {
namespace {

template <class Job>
void prepare(Job& job, const QString& key) {
  job.setAutoDelete(false);
  // A secret must never land in a plain file when no keyring answers.
  job.setInsecureFallback(false);
  job.setKey(key);
}

// Starts the job and completes when it has finished; a job may finish
// inside start() (no session bus), so the wait is set up first. The waiter
// resumes from the event loop, not inside the job's own signal: it destroys
// the job, which the library still uses after emitting.
QCoro::Task<> run(QKeychain::Job* job) {
  Completer<> done;
  QObject::connect(
      job, &QKeychain::Job::finished, job, [done]() mutable { done.complete(); }, Qt::QueuedConnection);
  job->start();
  auto waiting = done.wait();
  co_await waiting;
}

// Whether a Secret Service answers on the session bus, running or started on
// demand. Asked only once a job has failed, to tell a desktop without a
// keyring from a keyring that refused.
bool secretServiceReachable() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString name = QStringLiteral("org.freedesktop.secrets");
  if (bus.interface()->isServiceRegistered(name).value()) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(name);
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
  if (job.error() == QKeychain::NoBackendAvailable || !secretServiceReachable())
    throw KeyringUnavailableError(job.errorString());
  throw PasswordStorageError(QString::fromLatin1(what) + job.errorString());
}

}  // namespace

QCoro::Task<std::optional<QString>> SecureCredentialStore::read(QString key) {
  QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
  prepare(job, key);
  auto running = run(&job);
  co_await running;
  if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job.error() != QKeychain::NoError) fail("Could not read the password from the credential store: ", job);
  co_return job.textData();
}

QCoro::Task<> SecureCredentialStore::write(QString key, QString secret) {
  QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
  prepare(job, key);
  job.setTextData(secret);
  auto running = run(&job);
  co_await running;
  if (job.error() != QKeychain::NoError) fail("Could not store the password in the credential store: ", job);
}

QCoro::Task<> SecureCredentialStore::remove(QString key) {
  QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
  prepare(job, key);
  auto running = run(&job);
  co_await running;
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
    fail("Could not delete the password from the credential store: ", job);
}

QString SecureStoragePasswordStorage::keyOf(const ExternalStorage& storage) {
  return QStringLiteral("remote ") + storage.encodeIdentifier();
}

QCoro::Task<std::optional<QString>> SecureStoragePasswordStorage::read(ExternalStorage storage) {
  return SecureCredentialStore::read(keyOf(storage));
}

QCoro::Task<> SecureStoragePasswordStorage::write(ExternalStorage storage, QString password) {
  return SecureCredentialStore::write(keyOf(storage), std::move(password));
}

QCoro::Task<> SecureStoragePasswordStorage::remove(ExternalStorage storage) {
  return SecureCredentialStore::remove(keyOf(storage));
}

QCoro::Task<std::optional<QString>> ConnectionPasswordStorage::read(ExternalStorage storage) {
  const QString identifier = storage.identifier();
  if (const auto kept = runOnly_.constFind(identifier); kept != runOnly_.constEnd()) co_return QString(*kept);
  try {
    auto reading = SecureStoragePasswordStorage::read(std::move(storage));
    std::optional<QString> password = co_await reading;
    missing_.remove(identifier);
    co_return password;
  } catch (const KeyringUnavailableError&) {
    missing_.insert(identifier);
  }
  co_return std::nullopt;
}

QCoro::Task<> ConnectionPasswordStorage::write(ExternalStorage storage, QString password) {
  const QString identifier = storage.identifier();
  auto writing = SecureStoragePasswordStorage::write(std::move(storage), std::move(password));
  co_await writing;
  // Stored for good: the run's copy would only shadow a later change.
  runOnly_.remove(identifier);
  missing_.remove(identifier);
}

QCoro::Task<> ConnectionPasswordStorage::remove(ExternalStorage storage) {
  runOnly_.remove(storage.identifier());
  missing_.remove(storage.identifier());
  try {
    auto removing = SecureStoragePasswordStorage::remove(std::move(storage));
    co_await removing;
  } catch (const KeyringUnavailableError&) {
    // Without a keyring nothing was ever stored there.
  }
}

void ConnectionPasswordStorage::keepForThisRun(const ExternalStorage& storage, const QString& password) {
  runOnly_.insert(storage.identifier(), password);
}

const std::shared_ptr<ConnectionPasswordStorage>& passwordStorage() {
  static const auto store = std::make_shared<ConnectionPasswordStorage>();
  return store;
}

}  // namespace quillet
