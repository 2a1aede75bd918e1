/*
 * Holds what the tool panels have in common: reading the selected tools, sending edits, and the
 * title, caption, icon and help of the selection. An edit maps the tools to a new list in
 * updateEach, and update compares that list with the current one, sends it as one event and then
 * makes it the selection. Title, icon and help speak of the kind when the tools share one, and
 * otherwise fall back to general values. Several methods read the first tool, so the selection
 * must not be empty.
 */
#include <application/selections/tools/tool_selection.h>

#include <application/cubits/editor_tool.h>
#include <application/handlers/handler_host.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/selections/tools/handler_runtime_properties.h>

namespace quillet {

// Copies of the tools in selection order; items of other types are skipped.
std::vector<Tool> ToolSelection::tools() const {
  std::vector<Tool> result;
  for (const SelectionItem& item : selected())
    if (const Tool* tool = std::get_if<Tool>(&item)) result.push_back(*tool);
  return result;
}

// An empty list also counts as one kind, as the loop has nothing to reject. Callers that go on to
// read the first tool need a non-empty selection.
bool ToolSelection::allOfOneKind() const {
  const std::vector<Tool> all = tools();
  for (const Tool& tool : all)
    if (!tool.sameKind(all.front())) return false;
  return true;
}

void ToolSelection::update(SelectionContext& context, std::vector<Tool> tools) {
  if (!context.host.state()) return;
  // No change, no event: nothing recorded, marked unsaved or sent.
  const std::vector<Tool> current = this->tools();
  // Different sizes settle it first, which keeps current[i] in range in the loop. The comparison
  // goes by position, so the same tools in another order count as a change.
  bool changed = tools.size() != current.size();
  for (std::size_t i = 0; !changed && i < tools.size(); ++i) changed = !tools[i].sameFields(current[i]);
  if (!changed) return;
  context.host.addDocumentEvent(ToolsChanged({.tools = List<Tool>(tools)}));
  // Comes after the event, and without it the next edit would start from the old tools.
  replaceItems(std::vector<SelectionItem>(tools.begin(), tools.end()));
}

void ToolSelection::updateEach(SelectionContext& context, const std::function<Tool(const Tool&)>& edit) {
  std::vector<Tool> next;
  for (const Tool& tool : tools()) next.push_back(edit(tool));
  update(context, std::move(next));
}

void ToolSelection::setName(SelectionContext& context, const QString& name) {
  updateEach(context, [&name](const Tool& tool) { return tool.withName(name); });
}

// Tools are removed by id, so one without an id is left out of the event. The selection's own list
// is not touched here.
void ToolSelection::onDelete(SelectionContext& context) {
  if (!context.host.state()) return;
  std::vector<QString> ids;
  for (const Tool& tool : tools())
    if (tool.id()) ids.push_back(*tool.id());
  context.host.addDocumentEvent(ToolsRemoved({.tools = List<QString>(std::move(ids))}));
}

// The name that the tools share, or an empty string as soon as one differs: "A" and "A" give "A",
// "A" and "B" give nothing.
QString ToolSelection::getLocalizedName(const SelectionContext& context) const {
  (void)context;
  const std::vector<Tool> all = tools();
  for (const Tool& tool : all)
    if (tool.name() != all.front().name()) return {};
  return all.front().name();
}

QString ToolSelection::nameFormatter(const SelectionContext& context, const QString& name) const {
  if (!name.isEmpty()) return name;
  if (allOfOneKind()) return toolLocalizedName(tools().front(), context.parent);
  return context.texts().tool();
}

// With a shared name the title is taken, so the caption tells the kind: the empty string makes
// nameFormatter skip the name. Without one, the title falls back to the kind and the caption is
// the kind's own text.
QString ToolSelection::getLocalizedCaption(const SelectionContext& context) const {
  if (!getLocalizedName(context).isEmpty()) return nameFormatter(context, QString());
  if (allOfOneKind()) return toolLocalizedCaption(tools().front(), context.parent);
  return {};
}

IconGlyph ToolSelection::icon() const {
  if (allOfOneKind()) return toolIcon(tools().front());
  return iconGlyph("selection.tool");
}

QStringList ToolSelection::help() const {
  if (!allOfOneKind()) return {};
  return toolHelp(tools().front());
}

// Runtime rows belong to one handler, found by the tool's id, so several selected tools get none.
// The panels of the kinds append their own rows to this list.
std::vector<QWidget*> ToolSelection::buildProperties(SelectionContext& context) {
  if (size() != 1) return {};
  return {new HandlerRuntimeProperties(context.tools, context.host, tools().front().id(), context.parent)};
}

}  // namespace quillet
