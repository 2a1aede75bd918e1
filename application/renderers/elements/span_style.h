#pragma once

#include <quillet_api/models/text/text_style.h>

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>

namespace quillet {

// How a span property looks: as a character format of the text layout, and
// as the CSS of an SVG tspan.
namespace SpanStyle {

// Each field from the property, else from the paragraph's span property,
// else the default (12 px, the foreground, regular, upright, no decoration).
// A weight index outside the nine weights is clamped, so a damaged style
// never keeps the label (or its page) from showing.
QTextCharFormat toTextFormat(const DefinedSpanProperty& property, const std::optional<DefinedParagraphProperty>& paragraph,
                             SRGBColor foreground, double scale);
// Each field the property leaves open taken from base: a style inside
// another (bold inside a heading) keeps what it does not set itself.
DefinedSpanProperty filledFrom(const DefinedSpanProperty& own, const DefinedSpanProperty& base);
// The family of code: the system's monospace font, then the label's fallbacks.
inline constexpr auto kMonospaceFamily = "monospace";
void setMonospace(QTextCharFormat& format, const QStringList& fallback);
// The font of the whole label: family with its fallbacks, at the root style.
QFont rootFont(const QTextCharFormat& format, const QString& family, const QStringList& fallback);
// The eleven declarations of the property itself, one per line.
QString toCss(const DefinedSpanProperty& property, const QString& family, const QStringList& fallback);
// 'family', 'fallback', ... with every ' escaped.
QString fontFamiliesToCss(const QString& family, const QStringList& fallback);

}  // namespace SpanStyle

}  // namespace quillet
