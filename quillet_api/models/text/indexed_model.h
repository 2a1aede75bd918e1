#pragma once

#include <QtGlobal>

namespace quillet {

// A value found in rich text together with the offset where it begins.
template <class T>
struct IndexedModel {
  qsizetype index;
  T model;
};

}  // namespace quillet
