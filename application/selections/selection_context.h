#pragma once

#include <QString>
#include <QWidget>

#include <map>

namespace quillet {

class AppLocalizations;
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

  const AppLocalizations& texts() const;
};

}  // namespace quillet
