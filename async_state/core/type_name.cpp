/*
 * Turns a mangled type name into readable text, falling back to the raw name when demangling
 * fails.
 */
#include <async_state/core/type_name.h>

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace quillet {

QString demangledTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

}  // namespace quillet
