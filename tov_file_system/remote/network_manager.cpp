#include <tov_file_system/remote/network_manager.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <deque>

namespace quillet {

namespace {

constexpr std::size_t kKept = 32;

}  // namespace

void NetworkManagerRetirer::operator()(QNetworkAccessManager* manager) const {
  if (!manager) return;
  qDeleteAll(manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly));
  // Only the program's main thread keeps managers: a worker's event loop may
  // end before the oldest is let go of.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() != QThread::currentThread()) {
    delete manager;
    return;
  }
  // Held from a global and never freed: what it keeps is still reachable at exit.
  static auto* kept = new std::deque<QNetworkAccessManager*>;
  kept->push_back(manager);
  if (kept->size() > kKept) {
    delete kept->front();
    kept->pop_front();
  }
}

NetworkManagerPtr makeNetworkManager() { return NetworkManagerPtr(new QNetworkAccessManager); }

}  // namespace quillet
