/*
 * Rewrites a document in steps that each take a NoteData and return a changed one. Pages, the info
 * entry, components and toolbars are updated through entryTree, and a step that changes several
 * kinds feeds each result into the next update. The steps build on one another: moveInfoOutOfPage
 * writes the painters that listBackgroundsAndTools turns into tools, addLayers requires those
 * tools and creates the layers, and resolvePackReferences and addPaints work on both. Resolving a
 * reference opens a stored pack through noteDataMigrator, so one migration can start another.
 */
#include <quillet_api/converter/note_data_migrations.h>

#include <quillet_api/converter/entry_tree.h>
#include <quillet_api/converter/json_value_access.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/note_paths.h>

#include <record_kit/core/unique_id.h>

#include <exception>
#include <map>

namespace quillet::migrations {

using namespace entryTree;
using namespace jsonAccess;

namespace {

const QString kType = QStringLiteral("type");
const QString kTools = QStringLiteral("tools");
const QString kProperty = QStringLiteral("property");
const QString kContent = QStringLiteral("content");
const QString kLayers = QStringLiteral("layers");

NoteData updateInfo(const NoteData& document, const ObjectUpdate& update) {
  return updateEntry(document, notePaths::info, update);
}

NoteData updatePages(const NoteData& document, const ObjectUpdate& update) {
  return updateEntries(document, notePaths::pages, update);
}

// Opens the packs stored in a document once each, for the references of one step.
class PackResolver {
 public:
  // Keeps a reference, so document must outlive the resolver.
  explicit PackResolver(const NoteData& document) : document_(document) {}

  // {"name": <name>, "item": <the item's JSON object>} for a reference
  // {"pack": <pack>, "name": <name>} to "QLET/<folder>/<name>.json" of the
  // stored pack "QLET/packs/<pack>.qlet"; none when anything is missing.
  JsonValue resolve(const JsonValue* reference, const QString& folder) {
    // Accepts a null pointer, so callers can pass the result of present or find straight in. Every
    // miss gives a null JsonValue.
    if (!reference || !reference->isObject()) return {};
    const JsonObject& ref = reference->toObject();
    const QString pack = text(ref, QStringLiteral("pack"));
    const QString name = text(ref, QStringLiteral("name"));
    if (pack.isEmpty() || name.isEmpty()) return {};
    const NoteData* opened = open(pack);
    if (!opened) return {};
    try {
      const auto item = readObject(*opened, "QLET/" + folder + u'/' + name + ".json");
      if (item) return JsonObject{{"name", name}, {"item", *item}};
    } catch (const std::exception&) {
      // An unreadable item counts as a missing one.
    }
    return {};
  }

 private:
  // A pack that is absent or fails to open is remembered as an empty optional, so many references
  // to it cost one attempt.
  const NoteData* open(const QString& pack) {
    auto it = packs_.find(pack);
    if (it == packs_.end()) {
      std::optional<NoteData> opened;
      try {
        if (const auto bytes = document_.getAsset("QLET/packs/" + pack + ".qlet")) opened = noteDataMigrator(*bytes);
      } catch (const PackDepthError&) {
        // This error must not count as a pack that resolves nothing. resolve calls open outside
        // its own try, so it ends the whole step.
        throw;
      } catch (const std::exception&) {
        // A pack that cannot be opened resolves nothing.
      }
      it = packs_.emplace(pack, std::move(opened)).first;
    }
    // Nodes of a std::map stay in place, so the pointer remains good while further packs are
    // added.
    return it->second ? &*it->second : nullptr;
  }

  const NoteData& document_;
  std::map<QString, std::optional<NoteData>> packs_;
};

// The style sheet reference of a text or markdown element or tool. It is read
// from "stylesheet" where "styleSheet" (the key its readers use) has none,
// and the resolved item goes under "styleSheet".
JsonObject resolveStyleSheet(JsonObject object, PackResolver& packs) {
  const JsonValue* reference = present(object, QStringLiteral("styleSheet"));
  if (!reference) reference = present(object, QStringLiteral("stylesheet"));
  // A reference that cannot be resolved is written as null; the pair of names is not kept. The
  // lookup comes before object is rebuilt, because reference points into it.
  JsonValue resolved = packs.resolve(reference, QStringLiteral("styles"));
  return object.removed(QStringLiteral("stylesheet")).inserted(QStringLiteral("styleSheet"), std::move(resolved));
}

// A filled pen used its colour for the fill too; the colour stays the
// stroke's, so the step below 13 paints it instead of falling back to black.
JsonObject updatePenFill(JsonObject property) {
  // {"fill": true, "color": 255} gets 255 as its fill, or null when there is no colour. Every
  // other case, a missing fill included, becomes 0.
  const JsonValue* fill = property.find(QStringLiteral("fill"));
  if (fill && fill->isBool() && fill->toBool()) {
    const JsonValue* color = property.find(QStringLiteral("color"));
    return property.inserted(QStringLiteral("fill"), color ? *color : JsonValue());
  }
  return property.inserted(QStringLiteral("fill"), 0);
}

bool isLabelType(const QString& type) { return type == u"text" || type == u"markdown"; }

// The fallback serves for an absent colour, for null and for a value that is not an integer.
JsonValue solidOf(const JsonObject& object, const QString& key, std::int64_t fallback) {
  const JsonValue* color = object.find(key);
  return solidPaint(color && color->isInteger() ? color->toInteger() : fallback);
}

JsonObject addStrokePaint(JsonObject property) {
  if (present(property, QStringLiteral("paint"))) return property;
  // The literal is unsigned, so it widens to 4278190080 and not to a negative number. A paint
  // already present is kept by the check above.
  return property.inserted(QStringLiteral("paint"), solidOf(property, QStringLiteral("color"), 0xFF000000));
}

JsonObject addFillPaint(const JsonObject& property) {
  // A pen with "color" 255 and "fill" 255 gets the same solid paint as stroke and fill; without a
  // fill the fill paint is made from 0. The old keys stay.
  JsonObject out = addStrokePaint(property);
  if (present(out, QStringLiteral("fillPaint"))) return out;
  return out.inserted(QStringLiteral("fillPaint"), solidOf(out, QStringLiteral("fill"), 0));
}

JsonObject addShapePaints(const JsonObject& property) {
  return updateChild(addStrokePaint(property), QStringLiteral("shape"), [](JsonObject shape) {
    const QString type = text(shape, kType);
    // Only these three kinds get a fill paint; another shape is returned as it was, with just the
    // stroke paint added on the property around it.
    const bool closed = type == u"circle" || type == u"rectangle" || type == u"triangle";
    if (!closed || present(shape, QStringLiteral("fillPaint"))) return shape;
    return shape.inserted(QStringLiteral("fillPaint"), solidOf(shape, QStringLiteral("fillColor"), 0));
  });
}

// Elements and tools share it: pens and polygons fill, shapes fill their shape.
JsonObject addPaintsByType(const JsonObject& object) {
  const QString type = text(object, kType);
  if (type == u"pen" || type == u"polygon") return updateChild(object, kProperty, addFillPaint);
  if (type == u"shape") return updateChild(object, kProperty, addShapePaints);
  return object;
}

JsonObject addToolPaints(JsonObject tool) {
  // Holds the old name through the changes below, so "mode" can record it: {"type": "markdown"}
  // becomes {"type": "label", "mode": "markdown"}.
  const QString type = text(tool, kType);
  if (type == u"pathEraser")
    tool = tool.inserted(kType, QStringLiteral("eraser")).inserted(QStringLiteral("mode"), QStringLiteral("path"));
  // The text and markdown tools became one label tool with a mode; left as
  // they were, no current reader knows them and the whole tool bar is lost.
  if (isLabelType(type)) tool = tool.inserted(kType, QStringLiteral("label")).inserted(QStringLiteral("mode"), type);
  return addPaintsByType(tool);
}

}  // namespace

NoteData moveInfoOutOfPage(const NoteData& document) {
  // "default.json" is preferred, and otherwise the first listed page that is no folder is used.
  // With no page at all the name stays, readObject finds nothing and the document is returned
  // unchanged.
  QString source = notePaths::pages + QStringLiteral("default.json");
  if (!document.getAsset(source)) {
    for (const QString& name : document.getAssets(notePaths::pages)) {
      if (name.endsWith(u'/')) continue;
      source = notePaths::pages + name;
      break;
    }
  }
  const auto page = readObject(document, source);
  if (!page) return document;
  // Stays null when the page has no painters, so the info entry has the key either way.
  JsonValue painters;
  if (present(*page, QStringLiteral("painters"))) {
    std::vector<JsonValue> kept;
    // Drops the waypoint painters; members that are no objects are kept.
    for (const JsonValue& painter : listOrEmpty(*page, QStringLiteral("painters"), source))
      if (!(painter.isObject() && text(painter.toObject(), kType) == u"waypoint")) kept.push_back(painter);
    painters = JsonArray(std::move(kept));
  }
  // The info entry receives the page's whole object with the filtered painters. The page entry
  // itself is not touched.
  return writeObject(document, notePaths::info, page->inserted(QStringLiteral("painters"), painters));
}

NoteData listBackgroundsAndTools(const NoteData& document) {
  const NoteData paged = updatePages(document, [](JsonObject page) {
    const JsonValue* background = present(page, QStringLiteral("background"));
    // Such a page has no background to list.
    if (!background) return page.inserted(QStringLiteral("backgrounds"), JsonArray());
    // A copy, because page is reassigned below and background points into the old one.
    JsonValue listed = *background;
    const QString type = background->isObject() ? text(background->toObject(), kType) : QString();
    if (type == u"box") {
      // {"type": "box", "a": 1} becomes {"type": "texture", "texture": {"type": "pattern", "a":
      // 1}}, and the page's own background gets the same value as the list.
      listed = JsonObject{{"type", "texture"},
                          {"texture", background->toObject().inserted(kType, QStringLiteral("pattern"))}};
      page = page.inserted(QStringLiteral("background"), listed);
    }
    // An "empty" background stays on the page but is not listed.
    return page.inserted(QStringLiteral("backgrounds"), type == u"empty" ? JsonArray() : JsonArray{listed});
  });
  return updateInfo(paged, [](JsonObject info) {
    const JsonValue* tool = info.find(QStringLiteral("tool"));
    info = info.inserted(QStringLiteral("view"), tool ? *tool : JsonValue());
    const JsonArray painters = requireList(info, QStringLiteral("painters"), notePaths::info);
    // Both renames happen in one pass over the old types. Done one after the other, "move" would
    // become "hand" and then "select".
    return info.inserted(kTools, mapObjects(painters, [](JsonObject painter) {
                           const QString type = text(painter, kType);
                           if (type == u"hand") return painter.inserted(kType, QStringLiteral("select"));
                           if (type == u"move") return painter.inserted(kType, QStringLiteral("hand"));
                           return painter;
                         }));
  });
}

NoteData addLayers(const NoteData& document) {
  const NoteData paged = updatePages(document, [](const JsonObject& page) {
    // Each element's "layer" value is copied to "collection", or null when it has none. The page's
    // own "content" stays beside the new layer.
    const JsonArray content = mapObjects(listOrEmpty(page, kContent, QStringLiteral("page")), [](JsonObject element) {
      const JsonValue* layer = element.find(QStringLiteral("layer"));
      return element.inserted(QStringLiteral("collection"), layer ? *layer : JsonValue());
    });
    // Every page gets a single layer holding all its elements, with a new id, so two runs over the
    // same document differ.
    const JsonObject layer{{"id", createUniqueId()}, {"content", content}};
    return page.inserted(kLayers, JsonArray{layer});
  });
  return updateInfo(paged, [](const JsonObject& info) {
    return info.inserted(kTools, mapObjects(requireList(info, kTools, notePaths::info), [](JsonObject tool) {
                           if (text(tool, kType) == u"layer") return tool.inserted(kType, QStringLiteral("collection"));
                           return tool;
                         }));
  });
}

NoteData resolvePackReferences(const NoteData& document) {
  // One resolver serves the pages and the info entry, so a pack used by both is opened once. It
  // reads from the document as it was before this step.
  PackResolver packs(document);
  const NoteData paged = updateLayerElements(document, notePaths::pages, [&](JsonObject element) {
    const QString type = text(element, kType);
    if (isLabelType(type)) return resolveStyleSheet(std::move(element), packs);
    if (type == u"pen") return updateChild(element, kProperty, updatePenFill);
    return element;
  });
  return updateInfo(paged, [&](const JsonObject& info) {
    // A missing tool list is passed over here, while addLayers throws for it.
    return mapList(info, kTools, notePaths::info, [&](JsonObject tool) {
      const QString type = text(tool, kType);
      if (isLabelType(type)) return resolveStyleSheet(std::move(tool), packs);
      if (type == u"stamp") {
        JsonValue component = packs.resolve(present(tool, QStringLiteral("component")), QStringLiteral("components"));
        return tool.inserted(QStringLiteral("component"), std::move(component));
      }
      if (type == u"pen") return updateChild(tool, kProperty, updatePenFill);
      return tool;
    });
  });
}

NoteData addPaints(const NoteData& document) {
  NoteData result = updateLayerElements(document, notePaths::pages, addPaintsByType);
  result =
      updateInfo(result, [](const JsonObject& info) { return mapList(info, kTools, notePaths::info, addToolPaints); });
  // Components hold elements, which keep their types and only gain paints; toolbars hold tools, so
  // they also need the renames of addToolPaints.
  result = updateEntries(result, QStringLiteral("QLET/components/"), [](const JsonObject& component) {
    return mapList(component, QStringLiteral("elements"), QStringLiteral("component"), addPaintsByType);
  });
  return updateEntries(result, QStringLiteral("QLET/toolbars/"), [](const JsonObject& toolbar) {
    return mapList(toolbar, kTools, QStringLiteral("toolbar"), addToolPaints);
  });
}

}  // namespace quillet::migrations
