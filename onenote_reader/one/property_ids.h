/*
 * Names the 32-bit numbers that identify stored objects and their properties in OneNote data, with
 * one namespace for object types and one for property ids. Both kinds are plain std::uint32_t, so
 * the compiler accepts one where the other is meant, and only the namespace at the point of use
 * tells them apart. The numbers are fixed by the file format: a mistyped digit still compiles and
 * simply stops matching the stored data. A property id also fixes how its value is stored, so
 * changing its upper bits changes the decoding too.
 */
#pragma once

// The object types (JCID) and property ids of OneNote content that the
// reader walks. Values are full property ids (id and type bits).

#include <cstdint>

namespace quillet::onenote_reader::jcid {

// The low 16 bits number the type and the bits above are flags: 0x00060007 is type 0x0007 with
// 0x00020000 (holds a property set) and 0x00040000 (a graph node). Compare the whole value, not
// just the low half.
inline constexpr std::uint32_t sectionNode = 0x00060007;
inline constexpr std::uint32_t pageSeriesNode = 0x00060008;
inline constexpr std::uint32_t pageManifestNode = 0x00060037;
// Has the property set flag but not the graph node flag, unlike the page node types around it.
inline constexpr std::uint32_t pageMetaData = 0x00020030;
inline constexpr std::uint32_t pageNode = 0x0006000B;
inline constexpr std::uint32_t titleNode = 0x0006002C;
inline constexpr std::uint32_t outlineNode = 0x0006000C;
inline constexpr std::uint32_t outlineGroup = 0x00060019;
inline constexpr std::uint32_t outlineElementNode = 0x0006000D;
inline constexpr std::uint32_t richTextNode = 0x0006000E;
inline constexpr std::uint32_t tableNode = 0x00060022;
inline constexpr std::uint32_t tableRowNode = 0x00060023;
inline constexpr std::uint32_t tableCellNode = 0x00060024;
inline constexpr std::uint32_t imageNode = 0x00060011;
inline constexpr std::uint32_t embeddedFileNode = 0x00060035;
inline constexpr std::uint32_t inkContainer = 0x00060014;
inline constexpr std::uint32_t inkDataNode = 0x0002003B;
inline constexpr std::uint32_t inkStrokeNode = 0x00020047;
inline constexpr std::uint32_t tocContainer = 0x00020001;
// The printed document of a printout (a file data object).
inline constexpr std::uint32_t xpsContainer = 0x0008003A;
// A run's formatting.
inline constexpr std::uint32_t paragraphStyleObject = 0x0012004D;

}  // namespace quillet::onenote_reader::jcid

namespace quillet::onenote_reader::prop {

// Structure.
inline constexpr std::uint32_t elementChildNodes = 0x24001C20;
// Bits 26 to 30 give the storage kind: 0x24001C1F >> 26 is 9, an array of object references.
inline constexpr std::uint32_t contentChildNodes = 0x24001C1F;
// Kind 0x2C >> 2 = 11, an array of object space references, so these ids do not resolve as objects
// of the current space.
inline constexpr std::uint32_t childGraphSpaceElementNodes = 0x2C001D63;
inline constexpr std::uint32_t metaDataObjectsAboveGraphSpace = 0x24003442;
// Pages.
inline constexpr std::uint32_t cachedTitleString = 0x1C001CF3;
inline constexpr std::uint32_t pageLevel = 0x14001DFF;
inline constexpr std::uint32_t pageHeight = 0x14001C02;
inline constexpr std::uint32_t author = 0x1C001D75;
inline constexpr std::uint32_t creationTimeStamp = 0x14001D09;
// Eight bytes wide (kind 6), while creationTimeStamp is four (kind 5) despite the similar name, so
// the two need different decoding.
inline constexpr std::uint32_t topologyCreationTimeStamp = 0x18001C65;
inline constexpr std::uint32_t lastModifiedTime = 0x14001D7A;
// The eight-byte counterpart of lastModifiedTime, which holds four bytes.
inline constexpr std::uint32_t lastModifiedTimeStamp = 0x18001D77;
// Layout.
inline constexpr std::uint32_t offsetFromParentHoriz = 0x14001C14;
inline constexpr std::uint32_t offsetFromParentVert = 0x14001C15;
inline constexpr std::uint32_t layoutMaxWidth = 0x14001C1B;
inline constexpr std::uint32_t layoutMaxHeight = 0x14001C1C;
inline constexpr std::uint32_t layoutOutlineReservedWidth = 0x14001CDB;
inline constexpr std::uint32_t layoutMinimumOutlineWidth = 0x14001CEC;
inline constexpr std::uint32_t isLayoutSizeSetByUser = 0x08001CBD;
inline constexpr std::uint32_t layoutAlignmentInParent = 0x14001C3E;
inline constexpr std::uint32_t layoutAlignmentSelf = 0x14001C84;
// A single byte (kind 3), unlike the four-byte layout values above.
inline constexpr std::uint32_t outlineElementChildLevel = 0x0C001C03;
inline constexpr std::uint32_t rgOutlineIndentDistance = 0x1C001C12;
inline constexpr std::uint32_t listSpacingMu = 0x14001CCB;
// Text.
inline constexpr std::uint32_t richEditTextUnicode = 0x1C001C22;
// Shares kind 7, length-prefixed bytes, with richEditTextUnicode. The id's kind does not reveal
// the character encoding, so the caller must choose it by property.
inline constexpr std::uint32_t textExtendedAscii = 0x1C003498;
// Character positions where one run gives way to the next, packed as 32-bit values. One boundary
// at 4 in a text of 10 characters gives two runs, 0 to 4 and 4 to 10.
inline constexpr std::uint32_t textRunIndex = 0x1C001E12;
inline constexpr std::uint32_t textRunFormatting = 0x24001E13;
inline constexpr std::uint32_t paragraphStyle = 0x2000342C;
// Kind 2, a boolean, has no value bytes: the stored id carries the value in its top bit. True is
// stored as 0x88001C04, which equals this constant only once that bit is masked off.
inline constexpr std::uint32_t bold = 0x08001C04;
inline constexpr std::uint32_t italic = 0x08001C05;
inline constexpr std::uint32_t underline = 0x08001C06;
inline constexpr std::uint32_t strikethrough = 0x08001C07;
inline constexpr std::uint32_t superscript = 0x08001C08;
inline constexpr std::uint32_t subscript = 0x08001C09;
inline constexpr std::uint32_t font = 0x1C001C0A;
// A two-byte count of half-points, so 22 means 11 points.
inline constexpr std::uint32_t fontSize = 0x10001C0B;
inline constexpr std::uint32_t hidden = 0x08001E16;
inline constexpr std::uint32_t hyperlink = 0x08001E14;
inline constexpr std::uint32_t hyperlinkProtected = 0x08001E19;
inline constexpr std::uint32_t wzHyperlinkUrl = 0x1C001E20;
inline constexpr std::uint32_t languageId = 0x14001C3B;
// Length-prefixed data held in the style itself, not a reference; paragraphStyle is the one that
// points to a style object.
inline constexpr std::uint32_t paragraphStyleId = 0x1C00345A;
inline constexpr std::uint32_t paragraphAlignment = 0x0C003477;
inline constexpr std::uint32_t paragraphSpaceBefore = 0x1400342E;
inline constexpr std::uint32_t paragraphSpaceAfter = 0x1400342F;
inline constexpr std::uint32_t paragraphLineSpacingExact = 0x14003430;
inline constexpr std::uint32_t mathFormatting = 0x08003401;
// Objects embedded in a paragraph's text, such as ink written into it.
inline constexpr std::uint32_t textRunIsEmbeddedObject = 0x08001E22;
inline constexpr std::uint32_t textRunDataObject = 0x24003458;
// Tables.
inline constexpr std::uint32_t rowCount = 0x14001D57;
inline constexpr std::uint32_t columnCount = 0x14001D58;
inline constexpr std::uint32_t tableColumnWidths = 0x1C001D66;
inline constexpr std::uint32_t tableBordersVisible = 0x08001D5E;
// Length-prefixed data rather than a boolean, unlike tableBordersVisible, so it cannot be read as
// a single flag.
inline constexpr std::uint32_t tableColumnsLocked = 0x1C001D7D;
inline constexpr std::uint32_t cellBackgroundColor = 0x14001E26;
// Pictures and attached files.
inline constexpr std::uint32_t pictureContainer = 0x20001C3F;
inline constexpr std::uint32_t imageFilename = 0x1C001DD7;
inline constexpr std::uint32_t imageAltText = 0x1C001E58;
inline constexpr std::uint32_t pictureWidth = 0x140034CD;
inline constexpr std::uint32_t pictureHeight = 0x140034CE;
inline constexpr std::uint32_t isBackground = 0x08001D13;
inline constexpr std::uint32_t embeddedFileContainer = 0x20001D9B;
inline constexpr std::uint32_t embeddedFileName = 0x1C001D9C;
inline constexpr std::uint32_t iRecordMedia = 0x14001D24;
// Ink.
inline constexpr std::uint32_t inkData = 0x20003415;
// An array of references, where inkData is a single one: a container leads through inkData to a
// data node, and that node's strokes are listed here.
inline constexpr std::uint32_t inkStrokes = 0x24003416;
inline constexpr std::uint32_t inkPath = 0x1C00340B;
inline constexpr std::uint32_t inkStrokeProperties = 0x20003409;
inline constexpr std::uint32_t inkDimensions = 0x1C00340A;
inline constexpr std::uint32_t inkWidth = 0x1400340D;
// One below inkWidth, the reverse of the picture pair, where the width has the lower id. Do not
// derive one id from the other.
inline constexpr std::uint32_t inkHeight = 0x1400340C;
inline constexpr std::uint32_t inkColor = 0x1400340F;
// One byte, as is inkPenTip, while inkColor takes four.
inline constexpr std::uint32_t inkTransparency = 0x0C003414;
inline constexpr std::uint32_t inkPenTip = 0x0C003412;
inline constexpr std::uint32_t inkScalingX = 0x14001C46;
inline constexpr std::uint32_t inkScalingY = 0x14001C47;
// The box of an ink drawing, in half-inches (on the page, or in the line of
// the paragraph it is written into).
inline constexpr std::uint32_t embeddedInkStartX = 0x1400349E;
inline constexpr std::uint32_t embeddedInkStartY = 0x1400349F;
inline constexpr std::uint32_t embeddedInkWidth = 0x140034A0;
inline constexpr std::uint32_t embeddedInkHeight = 0x140034A1;
// Notebook table of contents.
inline constexpr std::uint32_t tocChildren = 0x24001CF6;
inline constexpr std::uint32_t folderChildFilename = 0x1C001D6B;
inline constexpr std::uint32_t notebookElementOrderingId = 0x14001CB9;
// Stored as four bytes, like the ordering id above it.
inline constexpr std::uint32_t sectionColor = 0x14001CBE;

}  // namespace quillet::onenote_reader::prop
