#pragma once

// A network manager that is never destroyed right after its last answer.

#include <memory>

class QNetworkAccessManager;

namespace quillet {

// Destroying a network manager stops its network thread, and Qt's thread may
// then still be tidying up after the last answer (a refused login is one)
// and touch what it freed, crashing the program. A manager let go of is
// therefore kept, idle and never used again, and only the oldest of many is
// destroyed, long after its last answer. Replies still under way end as they
// would with their manager gone.
struct NetworkManagerRetirer {
  void operator()(QNetworkAccessManager* manager) const;
};

using NetworkManagerPtr = std::unique_ptr<QNetworkAccessManager, NetworkManagerRetirer>;

// A new manager, made on (and to be used from) the calling thread.
NetworkManagerPtr makeNetworkManager();

}  // namespace quillet
