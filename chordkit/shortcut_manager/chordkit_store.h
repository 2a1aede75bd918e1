#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

// Where the registry keeps its bindings, as one text. The application
// implements it over its preferences.
class ChordkitStore {
 public:
  virtual ~ChordkitStore() = default;
  // The stored text, none when nothing was stored.
  virtual QCoro::Task<std::optional<QString>> load() = 0;
  // Replaces the stored text.
  virtual QCoro::Task<> save(QString text) = 0;
};

}  // namespace quillet
