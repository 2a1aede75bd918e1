#pragma once

// Stand-ins for what a settings cubit asks of the platform, for benchmarks
// that build one without a window.

#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_window.h>
#include <async_state/async/ready_task.h>

#include <QString>

namespace quillet::bench {

class NoWindow final : public SettingsWindow {
 public:
  void setBrightness(WindowBrightness) override {}
  QCoro::Task<> applyNativeTitleBar(bool) override { return readyTask(); }
};

class FixedVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QStringLiteral("0"); }
};

}  // namespace quillet::bench
