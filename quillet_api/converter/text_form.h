#pragma once

#include <record_kit/json/json_value.h>

#include <QByteArray>

#include <memory>

namespace quillet {

class NoteData;
class ZipArchive;

// The text form of a document: one JSON object holding its entries.
JsonObject convertDocumentToText(const NoteData& note);
// The archive of a decoded text form, without password. Throws on malformed input.
std::shared_ptr<const ZipArchive> convertTextDataToArchive(const JsonObject& data);
// Brings text forms of file versions below 8 into the current shape.
JsonObject legacyNoteDataJsonMigrator(const JsonObject& data);
// The text form serialised with one tab per indentation level, UTF-8.
QByteArray exportAsTextBytes(const NoteData& note);

}  // namespace quillet
