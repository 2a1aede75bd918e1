#pragma once

#include <quillet_api/models/document/load_errors.h>

#include <record_kit/core/errors.h>

#include <new>
#include <string>

namespace quillet {

// Runs a load and keeps its failures inside the errors a loader promises:
// a value that cannot be written back (a finite number whose arithmetic
// overflows to infinity) is a format error of the load's own kind, and
// running out of memory is a LoadBudgetError.
template <class FormatError, class Load>
auto guardLoad(Load&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const JsonWriteError& error) {
    throw FormatError(std::string("The document holds a value that cannot be stored: ") + error.what());
  } catch (const std::bad_alloc&) {
    throw LoadBudgetError("The document needs more memory than a load may use");
  }
}

}  // namespace quillet
