/*
 * Turns the optional fields of a span style into a Qt character format, a root font or a block of
 * CSS. Open fields are resolved in two ways: the format asks the span, then its paragraph, then a
 * default, while the CSS reads the span alone and goes straight to defaults. A nested style that
 * should inherit in the CSS therefore has to be merged through filledFrom first. rootFont reads
 * size, weight and slant back from a finished format, so that format must be built before it.
 * Nothing is kept between calls.
 */
#include <application/renderers/elements/span_style.h>

#include <application/renderers/svg_writer.h>
#include <vireo_core/color/color_helper.h>

#include <QBrush>
#include <QPen>

#include <cmath>
#include <string_view>

namespace quillet {

namespace {

// Getters of the optional fields return references; these copy them.
#define QUILLET_SPAN_FIELD(name) \
  [](const DefinedSpanProperty& p) { return p.name(); }

// A field that is set, even to false or 0, ends the search: a span with italic false stays upright
// inside an italic paragraph. An empty result means that neither level sets the field, and the
// caller then chooses the default.
template <class Get>
auto field(const DefinedSpanProperty& own, const std::optional<DefinedParagraphProperty>& paragraph, Get get)
    -> std::decay_t<decltype(get(own))> {
  if (auto value = get(own)) return value;
  if (paragraph) return get(paragraph->span());
  return std::nullopt;
}

// Qt's character format has no double underline, so a double one is shown as a single line.
QTextCharFormat::UnderlineStyle underlineStyleOf(TextDecorationStyle style) {
  switch (style) {
    case TextDecorationStyle::solid:
    case TextDecorationStyle::double_: return QTextCharFormat::SingleUnderline;
    case TextDecorationStyle::dotted: return QTextCharFormat::DotLine;
    case TextDecorationStyle::dashed: return QTextCharFormat::DashUnderline;
    case TextDecorationStyle::wavy: return QTextCharFormat::WaveUnderline;
  }
  return QTextCharFormat::SingleUnderline;
}

QString hexOf(SRGBColor color) { return color.toHexString(); }

}  // namespace

QTextCharFormat SpanStyle::toTextFormat(const DefinedSpanProperty& property,
                                        const std::optional<DefinedParagraphProperty>& paragraph,
                                        SRGBColor foreground, double scale) {
  QTextCharFormat format;
  const double size = field(property, paragraph, QUILLET_SPAN_FIELD(size)).value_or(12);
  // A scale that is not finite counts as 1. Size 12 at scale 1.5 gives 18.
  const double scaled = size * (std::isfinite(scale) ? scale : 1);
  // Text of no size (or a damaged one) is laid out at the smallest size.
  format.setFontPointSize(std::isfinite(scaled) && scaled > 0 ? scaled : 0.01);
  format.setForeground(ColorHelper::toColor(field(property, paragraph, QUILLET_SPAN_FIELD(color)).value_or(foreground)));
  format.setFontItalic(field(property, paragraph, QUILLET_SPAN_FIELD(italic)).value_or(false));
  const int weight = DefinedSpanProperty::fontWeightIndex(field(property, paragraph, QUILLET_SPAN_FIELD(fontWeight)));
  // The index counts from 0, so index 3 becomes weight 400 and index 8 becomes 900.
  format.setFontWeight(100 * (weight + 1));
  const double spacing = field(property, paragraph, QUILLET_SPAN_FIELD(letterSpacing)).value_or(0);
  // Without the absolute type Qt would read the spacing as a percentage of the glyph's advance.
  format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  format.setFontLetterSpacing(std::isfinite(spacing) ? spacing * scale : 0);
  const SRGBColor decoration =
      field(property, paragraph, QUILLET_SPAN_FIELD(decorationColor)).value_or(SRGBColor(0xFF000000));
  const bool underline = field(property, paragraph, QUILLET_SPAN_FIELD(underline)).value_or(false);
  if (underline) {
    format.setUnderlineStyle(
        underlineStyleOf(field(property, paragraph, QUILLET_SPAN_FIELD(decorationStyle)).value_or(TextDecorationStyle::solid)));
    // Only the underline can take the decoration colour, because the format has no separate colour
    // for strike-out and overline.
    format.setUnderlineColor(ColorHelper::toColor(decoration));
  }
  format.setFontStrikeOut(field(property, paragraph, QUILLET_SPAN_FIELD(lineThrough)).value_or(false));
  format.setFontOverline(field(property, paragraph, QUILLET_SPAN_FIELD(overline)).value_or(false));
  const SRGBColor background = field(property, paragraph, QUILLET_SPAN_FIELD(backgroundColor)).value_or(SRGBColor(0));
  // A fully transparent background, which is also the default, leaves the property unset instead
  // of storing an invisible brush.
  if (background.a() != 0) format.setBackground(ColorHelper::toColor(background));
  return format;
}

// Works on a copy, so neither argument changes. With own setting only bold and base only size 24,
// the result is bold at 24. Fields open in both stay open, as no defaults are added here. The list
// is written out by hand, so a new span field is inherited only once it has its own line.
DefinedSpanProperty SpanStyle::filledFrom(const DefinedSpanProperty& own, const DefinedSpanProperty& base) {
  return own.modified([&](auto& f) {
    if (!f.size) f.size = base.size();
    if (!f.color) f.color = base.color();
    if (!f.fontWeight) f.fontWeight = base.fontWeight();
    if (!f.lineThrough) f.lineThrough = base.lineThrough();
    if (!f.underline) f.underline = base.underline();
    if (!f.overline) f.overline = base.overline();
    if (!f.italic) f.italic = base.italic();
    if (!f.letterSpacing) f.letterSpacing = base.letterSpacing();
    if (!f.decorationColor) f.decorationColor = base.decorationColor();
    if (!f.decorationStyle) f.decorationStyle = base.decorationStyle();
    if (!f.decorationThickness) f.decorationThickness = base.decorationThickness();
    if (!f.backgroundColor) f.backgroundColor = base.backgroundColor();
  });
}

void SpanStyle::setMonospace(QTextCharFormat& format, const QStringList& fallback) {
  format.setFontFamilies(QStringList{QString::fromLatin1(kMonospaceFamily)} + fallback);
  format.setFontStyleHint(QFont::Monospace);
  format.setFontFixedPitch(true);
}

// Expects a format with a positive point size, which toTextFormat guarantees. Spacing, colours and
// decorations are not carried over and remain with the format.
QFont SpanStyle::rootFont(const QTextCharFormat& format, const QString& family, const QStringList& fallback) {
  QFont font;
  QStringList families{family};
  families += fallback;
  font.setFamilies(families);
  font.setPointSizeF(format.fontPointSize());
  font.setWeight(QFont::Weight(format.fontWeight()));
  font.setItalic(format.fontItalic());
  // Glyphs scale with the zoom, so they must not snap to a pixel grid.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QString SpanStyle::fontFamiliesToCss(const QString& family, const QStringList& fallback) {
  QStringList quoted;
  // The name is taken by value because replace changes it in place. A family called It's becomes
  // 'It\'s'.
  auto quote = [](QString name) { return u'\'' + name.replace(u'\'', QStringLiteral("\\'")) + u'\''; };
  quoted << quote(family);
  for (const QString& name : fallback) quoted << quote(name);
  return quoted.join(QStringLiteral(", "));
}

// Lengths are written unscaled, and an open colour becomes opaque black, since no foreground is
// passed in as it is for toTextFormat.
QString SpanStyle::toCss(const DefinedSpanProperty& property, const QString& family, const QStringList& fallback) {
  const int weight = DefinedSpanProperty::fontWeightIndex(property.fontWeight());
  const std::string_view styleName = jsonName(property.decorationStyle().value_or(TextDecorationStyle::solid));
  // A string_view need not end in a zero byte, so its length is passed along.
  const QString decorationStyle = QString::fromUtf8(styleName.data(), qsizetype(styleName.size()));
  const QString line = QStringList{property.underline().value_or(false) ? QStringLiteral("underline") : QStringLiteral("none"),
                                   property.lineThrough().value_or(false) ? QStringLiteral("line-through") : QStringLiteral("none"),
                                   property.overline().value_or(false) ? QStringLiteral("overline") : QStringLiteral("none")}
                           .join(u' ');
  const std::pair<const char*, QString> declarations[] = {
      {"font-family", fontFamiliesToCss(family, fallback)},
      {"font-weight", QString::number(100 * (weight + 1))},
      {"font-style", property.italic().value_or(false) ? QStringLiteral("italic") : QStringLiteral("normal")},
      {"font-size", svgNumber(property.size().value_or(12)) + QStringLiteral("px")},
      {"color", hexOf(property.color().value_or(SRGBColor(0xFF000000)))},
      {"letter-spacing", svgNumber(property.letterSpacing().value_or(0)) + QStringLiteral("px")},
      {"text-decoration-color", hexOf(property.decorationColor().value_or(SRGBColor(0xFF000000)))},
      {"text-decoration-style", decorationStyle},
      {"text-decoration-thickness", svgNumber(property.decorationThickness().value_or(1)) + QStringLiteral("px")},
      {"text-decoration-line", line},
      {"background-color", hexOf(property.backgroundColor().value_or(SRGBColor(0)))},
  };
  QString css;
  for (const auto& [name, value] : declarations)
    css += QStringLiteral("      ") + QLatin1String(name) + QStringLiteral(": ") + value + QStringLiteral(";\n");
  return css;
}

}  // namespace quillet
