#pragma once

#include <typeinfo>

#include <QString>

namespace quillet {

// Readable name of a type for log lines ("quillet::PageChanged").
QString demangledTypeName(const std::type_info& type);

// The kind of an event or state for logs: its `kindName` when it declares one
// (`static constexpr const char *kindName = "pageChanged";`), else its C++ name.
template <class T>
QString kindNameOf() {
  if constexpr (requires { T::kindName; }) {
    return QString::fromUtf8(T::kindName);
  } else {
    return demangledTypeName(typeid(T));
  }
}

}  // namespace quillet
