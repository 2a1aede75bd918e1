#pragma once

// What the platform says about the network: the kinds of connection that are
// up right now, and a stream of changes.

#include <async_state/core/subscription.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

enum class ConnectivityKind { none, wifi, ethernet, mobile, other };

class ConnectivityMonitor {
 public:
  using Listener = std::function<void(const std::vector<ConnectivityKind>&)>;
  virtual ~ConnectivityMonitor() = default;
  virtual std::vector<ConnectivityKind> current() const = 0;
  [[nodiscard]] virtual Subscription listen(Listener listener) = 0;

  // The platform's, through Qt's network information; reports "other" when
  // the platform offers no backend.
  static std::shared_ptr<ConnectivityMonitor> platform();
};

// Online: some connection that is not "none".
bool isOnline(const std::vector<ConnectivityKind>& kinds);

}  // namespace quillet
