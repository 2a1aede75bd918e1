#pragma once

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/pack/named_item.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

class ColorPalette;
class QuilletComponent;
class TextStyleSheet;
class Tool;
class Toolbar;

// The pack items of a document: each one the JSON entry
// "QLET/<folder>/<name>.json". What the document lacks or cannot read comes
// from its parent document. Name lists hold the parent's names first, then
// the document's own; named items drop the names whose item cannot be read.
// Setters throw InvalidEntryNameError for a name with "/" or "\" or one that
// is "." or ".."; removing takes away only the document's own entry.

// "QLET/components/"
std::optional<QuilletComponent> getComponent(const NoteData& note, const QString& name);
QStringList getComponents(const NoteData& note);
std::vector<NamedItem<QuilletComponent>> getNamedComponents(const NoteData& note);
NoteData setComponent(const NoteData& note, const QString& name, const QuilletComponent& component);
NoteData removeComponent(const NoteData& note, const QString& name);

// "QLET/styles/"
std::optional<TextStyleSheet> getStyle(const NoteData& note, const QString& name);
QStringList getStyles(const NoteData& note);
std::vector<NamedItem<TextStyleSheet>> getNamedStyles(const NoteData& note);
NoteData setStyle(const NoteData& note, const QString& name, const TextStyleSheet& style);
NoteData removeStyle(const NoteData& note, const QString& name);

// "QLET/palettes/"
std::optional<ColorPalette> getPalette(const NoteData& note, const QString& name);
QStringList getPalettes(const NoteData& note);
std::vector<NamedItem<ColorPalette>> getNamedPalettes(const NoteData& note);
NoteData setPalette(const NoteData& note, const QString& name, const ColorPalette& palette);
NoteData removePalette(const NoteData& note, const QString& name);

// "QLET/tool-presets/". A document replaces a parent's preset only with a
// preset of the same tool kind; otherwise the parent's stays in force.
std::optional<Tool> getToolPreset(const NoteData& note, const QString& name);
QStringList getToolPresets(const NoteData& note);
std::vector<NamedItem<Tool>> getNamedToolPresets(const NoteData& note);
NoteData setToolPreset(const NoteData& note, const QString& name, const Tool& tool);
NoteData removeToolPreset(const NoteData& note, const QString& name);

// "QLET/toolbars/"
std::optional<Toolbar> getToolbar(const NoteData& note, const QString& name);
QStringList getToolbars(const NoteData& note);
std::vector<NamedItem<Toolbar>> getNamedToolbars(const NoteData& note);
NoteData setToolbar(const NoteData& note, const QString& name, const Toolbar& toolbar);
NoteData removeToolbar(const NoteData& note, const QString& name);

}  // namespace quillet
