#pragma once

#include <type_traits>

namespace quillet {

// Marks the kinds of item a pack can hold as a named item (components, text
// style sheets, colour palettes, tools, tool bars). The kinds are generated
// records that cannot share a base class, so each one opts in by
// specialising IsPackAsset next to its declaration.
template <class T>
struct IsPackAsset : std::false_type {};

template <class T>
concept PackAsset = IsPackAsset<T>::value;

}  // namespace quillet
