#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <memory>

namespace quillet {

class AppLocalizations;
struct DocumentPanelContext;
class HandlerHost;
class ToolCubit;

// What a selection's panel reaches of the open editor: the editor (its bloc
// state, events, bake) through the handler host, the tool runtime that owns
// the selection, and the widget the panel's controls are made under (their
// texts follow its language).
struct SelectionContext {
  HandlerHost& host;
  ToolCubit& tools;
  QWidget* parent = nullptr;
  // Which collapsible sections the user opened, by name, so that a rebuilt
  // panel keeps them open.
  std::map<QString, bool> openSections;
  // What the document's own panel edits beyond the host; none shows it empty.
  std::shared_ptr<const DocumentPanelContext> document;

  const AppLocalizations& texts() const;
};

}  // namespace quillet
