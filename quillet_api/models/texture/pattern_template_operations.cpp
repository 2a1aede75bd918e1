/*
 * Derives the image path, the background and the drawable texture of each built-in pattern
 * template. The path and the background are read from the enumerator's name, so renaming one
 * changes both. A texture starts from the fields shared by a light and dark pair, and the dark
 * twin then gets its own fill and, where needed, line colours.
 */
#include <quillet_api/models/texture/pattern_template.h>

namespace quillet {

QString assetName(PatternTemplate value) {
  // toString gives "PatternTemplate.<name>".
  const QString name = toString(value).section(u'.', 1);
  // Each capital becomes an underscore and its small letter, so quadSimpleDark gives
  // quad_simple_dark.png.
  QString out;
  for (const QChar c : name) {
    if (c >= u'A' && c <= u'Z') {
      out += u'_';
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out + QStringLiteral(".png");
}

QString asset(PatternTemplate value) { return QStringLiteral("templates/") + assetName(value); }

// A new dark template must end in "Dark", or texture leaves it with the light fill.
PatternBackground background(PatternTemplate value) {
  return toString(value).endsWith(QStringLiteral("Dark")) ? PatternBackground::dark : PatternBackground::light;
}

namespace {

constexpr SRGBColor kGrey(0xFF3A3A3A);
constexpr SRGBColor kLightGrey(0xFF9E9E9E);
constexpr SRGBColor kWhite(0xFFFFFFFF);
constexpr SRGBColor kBlack(0xFF000000);

// The light version of a template with a dark twin; the twins differ in the fill.
PatternTexture::Fields lightFields(PatternTemplate value) {
  switch (value) {
    case PatternTemplate::plain:
    case PatternTemplate::plainDark: return {};
    case PatternTemplate::ruled:
    case PatternTemplate::ruledDark: return {.boxHeight = 40};
    case PatternTemplate::ruledSimple:
    case PatternTemplate::ruledSimpleDark: return {.boxHeight = 40, .boxXColor = kGrey, .boxYColor = kGrey};
    case PatternTemplate::quad:
    case PatternTemplate::quadDark: return {.boxWidth = 40, .boxHeight = 40};
    case PatternTemplate::quadSimple:
    case PatternTemplate::quadSimpleDark:
      return {.boxWidth = 40, .boxHeight = 40, .boxXColor = kGrey, .boxYColor = kGrey};
    case PatternTemplate::music:
    case PatternTemplate::musicDark: return {.boxHeight = 40, .boxYCount = 5, .boxYSpace = 80, .boxYColor = kBlack};
    // Wide horizontal lines in the fill colour leave short pieces of the
    // narrow vertical ones, which show as dots.
    case PatternTemplate::dotted:
    case PatternTemplate::dottedDark:
      return {.boxWidth = 40,
              .boxHeight = 40,
              .boxYCount = 2,
              .boxXColor = kLightGrey,
              .boxYColor = kWhite,
              .boxXStroke = 5,
              .boxYStroke = 35};
  }
  return {};
}

}  // namespace

SurfaceTexture texture(PatternTemplate value) {
  PatternTexture::Fields fields = lightFields(value);
  // Line colours not replaced here carry over, so ruledSimpleDark keeps its grey lines on black.
  if (background(value) == PatternBackground::dark) {
    fields.boxColor = kBlack;
    if (value == PatternTemplate::musicDark) fields.boxYColor = kWhite;
    if (value == PatternTemplate::dottedDark) {
      fields.boxXColor = kGrey;
      // The wide lines must match the black fill, or they would show as bars instead of leaving
      // dots.
      fields.boxYColor = kBlack;
    }
  }
  return PatternTexture(std::move(fields));
}

}  // namespace quillet
