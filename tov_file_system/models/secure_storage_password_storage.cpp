// The only file that sees the credential store's library.

#include <tov_file_system/models/password_storage.h>

#include <async_state/async/completer.h>

#include <qt6keychain/keychain.h>

namespace quillet {
namespace {

template <class Job>
void prepare(Job& job, const QString& key) {
  job.setAutoDelete(false);
  // A password must never land in a plain file when no keyring answers.
  job.setInsecureFallback(false);
  job.setKey(key);
}

// Starts the job and completes when it has finished; a job may finish
// inside start() (no session bus), so the wait is set up first.
QCoro::Task<> run(QKeychain::Job* job) {
  Completer<> done;
  QObject::connect(job, &QKeychain::Job::finished, job, [done]() mutable { done.complete(); });
  job->start();
  auto waiting = done.wait();
  co_await waiting;
}

}  // namespace

QString SecureStoragePasswordStorage::keyOf(const ExternalStorage& storage) {
  return QStringLiteral("remote ") + storage.encodeIdentifier();
}

QCoro::Task<std::optional<QString>> SecureStoragePasswordStorage::read(ExternalStorage storage) {
  QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
  prepare(job, keyOf(storage));
  auto running = run(&job);
  co_await running;
  if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job.error() != QKeychain::NoError) {
    throw PasswordStorageError(QStringLiteral("Could not read the password from the credential store: ") +
                               job.errorString());
  }
  co_return job.textData();
}

QCoro::Task<> SecureStoragePasswordStorage::write(ExternalStorage storage, QString password) {
  QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
  prepare(job, keyOf(storage));
  job.setTextData(password);
  auto running = run(&job);
  co_await running;
  if (job.error() != QKeychain::NoError) {
    throw PasswordStorageError(QStringLiteral("Could not store the password in the credential store: ") +
                               job.errorString());
  }
}

}  // namespace quillet
