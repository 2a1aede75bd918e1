#pragma once

// Tools start with opaque black ink, which a dark page would hide: on a
// dark background that default becomes white. Also the stable colour of a
// collaborator.

#include <record_kit/color/srgb_color.h>

#include <cstdint>

namespace quillet {

class ElementPaint;
class Tool;

// White on a dark background (relative luminance below 0.5), else black.
SRGBColor getDefaultColor(SRGBColor background);
// The grid's line colour on a page of that background: the default
// colour (exact opaque black) becomes the page's ink colour at a quarter
// alpha, light enough not to weigh on the page and seen on dark ones; a
// colour the user chose stays.
SRGBColor gridLineColor(SRGBColor chosen, SRGBColor background);
// The record with its exact opaque black replaced by the default colour of
// the background: pens, shapes and polygons through their solid paint,
// labels' text, table borders and barcodes. Any other colour (a black with
// another alpha too) and any other kind stay as they are.
Tool updateToolDefaultColor(const Tool& tool, SRGBColor background);
// A solid paint of exactly opaque black becomes the colour with its blur
// kept; every other paint comes back unchanged.
ElementPaint updatePaintDefaultColor(const ElementPaint& paint, SRGBColor color);
// An opaque colour drawn from the seed, never pure white; the same seed
// gives the same colour on every run and every machine.
SRGBColor getRandomColor(std::int64_t seed);

}  // namespace quillet
