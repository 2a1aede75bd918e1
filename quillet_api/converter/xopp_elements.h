#pragma once

// The element rules of the Xournal++ export, one per kind it writes.

#include <quillet_api/converter/xopp_xml_writer.h>

#include <record_kit/color/srgb_color.h>
#include <record_kit/json/json_value.h>

#include <QPointF>

#include <cstdint>
#include <optional>

namespace quillet {

class NoteData;
class PadElement;
class Area;
class Background;

namespace xopp_export {

// The attributes kept under "xopp:attributes" in an extra map, each value as
// text; anything but an object gives none.
XmlAttributes preservedAttributes(const JsonObject& extra);
XmlAttributes attributesOf(const JsonValue* attributes);
// "#rrggbbaa" of a 32-bit ARGB colour.
QString colorText(SRGBColor argb);

// Whether the element is written on the page of that area (none: the page
// has no areas, and everything belongs).
bool isInArea(const PadElement& element, const Area* area);

XmlElement exportBackground(const Background* background);
// The element as Xournal++ writes it, shifted by -origin; none for kinds
// that are not exported and for elements without content (a stroke without
// points, an image whose data the document lacks or cannot decode).
std::optional<XmlElement> exportElement(const NoteData& note, const PadElement& element, QPointF origin);

}  // namespace xopp_export
}  // namespace quillet
