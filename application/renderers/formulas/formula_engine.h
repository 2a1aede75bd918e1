#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

// A formula typeset as SVG. Sizes are in em of the text around it: the box
// above and below the baseline, and the part of it below the baseline.
struct FormulaSvg {
  QByteArray markup;
  double width = 0;
  double height = 0;
  double depth = 0;
};
using FormulaSvgPtr = std::shared_ptr<const FormulaSvg>;

// What typesetting one formula gave: the SVG, or why there is none.
struct FormulaResult {
  FormulaSvgPtr svg;
  QString error;
  bool ok() const { return svg != nullptr; }
};

// Typesets TeX formulas into SVG with the MathJax script built into the
// program, in a JavaScript engine on a thread of its own: loading the
// script takes a good part of a second, each formula some milliseconds, so
// neither may hold up the UI. The engine starts with the first formula
// asked for. Results, failures included, are cached per formula.
class FormulaEngine {
 public:
  // Formulas whose results are kept (the least recently used go first).
  static constexpr int kCacheEntries = 4096;
  // Longer sources are refused without typesetting.
  static constexpr int kMaxSourceLength = 20000;

  // The program's engine; needs a QCoreApplication and ends with it.
  static FormulaEngine& instance();

  // Typesets in the engine's thread (or takes the cached result) and
  // resumes the caller on its own thread. Display style lays the formula
  // out as a block of its own: larger operators, limits above and below.
  QCoro::Task<FormulaResult> typeset(QString tex, bool display);
  // The cached result, if the formula was typeset before.
  std::optional<FormulaResult> cached(const QString& tex, bool display) const;

  // How long loading the script took, in milliseconds; none before it ran.
  std::optional<double> startUpMilliseconds() const;
  // Formulas typeset (not taken from the cache) so far.
  int typesetCount() const;

  struct State;
  // Stops the thread, when the application ends.
  ~FormulaEngine();

 private:
  FormulaEngine();
  std::shared_ptr<State> state_;
};

}  // namespace quillet
