#pragma once

#include <QString>

#include <optional>

namespace quillet {

// A width-to-height ratio as typed: "16:9", "1.5", "1,5", "√2:1", "sqrt2",
// "1:√2"; none for anything else or a ratio not above 0.
std::optional<double> readAspectRatio(const QString& text);

// The text that shows the ratio x, keeping `current` when it already reads
// within 0.001 of x: "" for no ratio (x ≤ 0), "√2:1", "1:√2", "16:9", "2",
// else three decimals. Every text for a ratio above 0 reads back as a ratio.
QString aspectRatioText(double x, const QString& current = QString());

}  // namespace quillet
