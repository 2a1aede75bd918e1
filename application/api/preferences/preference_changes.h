#pragma once

#include <record_kit/json/json_value.h>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quillet {

// A batch of preference writes and removals that a store applies as one: a
// reader of the stored copy sees either all of them or none.
class PreferenceChanges {
 public:
  struct Change {
    QString key;
    std::optional<JsonValue> value;  // none removes the key
  };

  void set(QString key, JsonValue value) { changes_.push_back({std::move(key), std::move(value)}); }
  void remove(QString key) { changes_.push_back({std::move(key), std::nullopt}); }

  // In the order given; a later change of a key wins over an earlier one.
  const std::vector<Change>& changes() const { return changes_; }
  bool empty() const { return changes_.empty(); }

 private:
  std::vector<Change> changes_;
};

}  // namespace quillet
