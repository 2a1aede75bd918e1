#pragma once

#include <QString>

#include <optional>

namespace quillet {

// A number as typed: blanks trimmed, "," read as ".", decimal notation with
// an optional sign and exponent. None when it does not parse or is not finite.
std::optional<double> parseDoubleInput(const QString& text);

}  // namespace quillet
