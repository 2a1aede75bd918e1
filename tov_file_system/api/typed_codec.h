#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace quillet {

// How a typed store turns its values into bytes and back.
template <class T>
struct TypedCodec {
  std::function<QByteArray(const T&)> onEncode;
  // Throws when the bytes are no value.
  std::function<T(const QByteArray&)> onDecode;
  // Adjusts a value when it is created (also a copy); none keeps it as it is.
  std::function<std::optional<T>(const T&)> onCreate;
};

}  // namespace quillet
