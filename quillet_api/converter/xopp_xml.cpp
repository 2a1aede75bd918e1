#include <quillet_api/converter/xopp_xml.h>

#include <quillet_api/converter/xopp_decode.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/converter/xopp_xml_split.h>
#include <record_kit/core/spread_work.h>

#include <QThreadPool>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quillet::xopp_import {

namespace {

[[noreturn]] void fail(const QString& message) { throw XoppFormatError(message.toStdString()); }

// A document repeats a handful of element and attribute names; those share
// one string instead of allocating one for each use. Only the first few
// names are kept, so a crafted document of many names costs no more.
class NamePool {
 public:
  QString get(QStringView name) {
    for (const QString& known : names_)
      if (known == name) return known;
    QString copy = name.toString();
    if (names_.size() < kMaxNames) names_.push_back(copy);
    return copy;
  }

 private:
  static constexpr std::size_t kMaxNames = 32;
  std::vector<QString> names_;
};

// The memory of the child being kept, set aside from the load's budget as
// it grows, a step of a megabyte at a time.
class TreeHold {
 public:
  void grow(const XmlTree& tree) {
    if (!budget_) return;
    const std::uint64_t need = treeBytes(tree.footprint());
    if (need <= held_) return;
    const std::uint64_t more = std::max<std::uint64_t>(need - held_, kStep);
    if (!budget_->take(more))
      throw LoadBudgetError("Reading the Xournal++ document needs more than the " +
                            std::to_string(budget_->total() >> 20) + " MiB of memory it may use (in one of its pages)");
    held_ += more;
  }
  void release() {
    if (budget_) budget_->giveBack(held_);
    held_ = 0;
  }
  ~TreeHold() { release(); }

 private:
  static constexpr std::uint64_t kStep = std::uint64_t(1) << 20;
  LoadBudget* budget_ = LoadBudget::current();
  std::uint64_t held_ = 0;
};

// A run of a layer's elements, parsed by a spare core or, when none has
// taken it by the time the reader needs it, by the reader's thread itself.
struct RunJob {
  QByteArray text;
  std::atomic<bool> taken{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // What parsing gave: the run's nodes, how many, and whether it is well-formed.
  std::unique_ptr<XmlTree> tree;
  std::size_t nodes = 0;
  bool ok = false;
  // What it holds of the load's budget.
  std::uint64_t held = 0;
};

QThreadPool& runPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;  // kept to the end: a run may be parsed after its import gave up
    made->setMaxThreadCount(int(std::max<std::size_t>(spareCores(), 1)));
    return made;
  }();
  return *pool;
}

}  // namespace

// Builds a tree of the nodes the reader reads, or joins a run's to it.
class XmlTreeBuilder {
 public:
  explicit XmlTreeBuilder(NamePool& names) : names_(names) {}

  void start(const QXmlStreamReader& reader) {
    XmlTree::Node node;
    node.name = names_.get(reader.qualifiedName());
    node.isElement = true;
    const QXmlStreamAttributes attributes = reader.attributes();
    node.attributes.reserve(std::size_t(attributes.size()));
    for (const QXmlStreamAttribute& a : attributes) {
      node.attributes.emplace_back(names_.get(a.qualifiedName()), a.value().toString());
      tree_.footprint_.characters += std::size_t(a.value().size());
    }
    tree_.footprint_.attributes += node.attributes.size();
    ++tree_.footprint_.nodes;
    open_.push_back(std::uint32_t(tree_.nodes_.size()));
    tree_.nodes_.push_back(std::move(node));
  }

  void end() {
    tree_.nodes_[open_.back()].end = std::uint32_t(tree_.nodes_.size());
    open_.pop_back();
  }

  void text(const QXmlStreamReader& reader) {
    XmlTree::Node node;
    node.text = reader.text().toString();
    node.end = std::uint32_t(tree_.nodes_.size() + 1);
    tree_.footprint_.characters += std::size_t(node.text.size());
    tree_.footprint_.blanks += std::size_t(node.text.count(u' '));
    ++tree_.footprint_.nodes;
    tree_.nodes_.push_back(std::move(node));
  }

  // The nodes of a run, as if read here.
  void join(XmlTree&& run) {
    const auto offset = std::uint32_t(tree_.nodes_.size());
    if (tree_.nodes_.capacity() < tree_.nodes_.size() + run.nodes_.size())
      tree_.nodes_.reserve(std::max(tree_.nodes_.size() + run.nodes_.size(), 2 * tree_.nodes_.size()));
    for (XmlTree::Node& node : run.nodes_) {
      node.end += offset;
      tree_.nodes_.push_back(std::move(node));
    }
    tree_.footprint_.nodes += run.footprint_.nodes;
    tree_.footprint_.attributes += run.footprint_.attributes;
    tree_.footprint_.characters += run.footprint_.characters;
    tree_.footprint_.blanks += run.footprint_.blanks;
  }

  bool closesLast() const { return open_.size() == 1; }
  const XmlTree& tree() const { return tree_; }
  XmlTree take() {
    XmlTree taken = std::move(tree_);
    tree_ = XmlTree();
    open_.clear();
    return taken;
  }

 private:
  NamePool& names_;
  XmlTree tree_;
  std::vector<std::uint32_t> open_;
};

namespace {

// Parses a run as the content of an element of its own, by the rules the
// document's reader follows.
void parseRun(RunJob& job) {
  QXmlStreamReader reader;
  reader.setNamespaceProcessing(false);
  reader.addData(QString());
  reader.addData(QByteArrayLiteral("<r>"));
  reader.addData(job.text);
  reader.addData(QByteArrayLiteral("</r>"));
  NamePool names;
  XmlTreeBuilder builder(names);
  std::size_t depth = 0;
  bool closed = false;
  for (bool reading = true; reading;) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        if (depth++ == 0) break;
        ++job.nodes;
        builder.start(reader);
        break;
      case QXmlStreamReader::EndElement:
        if (--depth == 0) {
          closed = true;
          reading = false;
          break;
        }
        builder.end();
        break;
      case QXmlStreamReader::Characters:
        ++job.nodes;
        builder.text(reader);
        break;
      case QXmlStreamReader::StartDocument:
      case QXmlStreamReader::EntityReference: break;
      default:
        // The splitter cuts no run of anything else; an error ends it too.
        reading = false;
        break;
    }
  }
  job.ok = closed && !reader.hasError();
  job.text.clear();
  if (job.ok) job.tree = std::make_unique<XmlTree>(builder.take());
}

void runJob(RunJob& job) {
  parseRun(job);
  const std::lock_guard lock(job.mutex);
  job.done = true;
  job.finished.notify_all();
}

// Runs being parsed, in the order their placeholders come.
class RunQueue {
 public:
  ~RunQueue() {
    // Those no core has taken yet are not parsed at all.
    for (const auto& job : jobs_) {
      job->taken.store(true);
      giveBack(*job);
    }
  }

  // Sets the run's memory aside from the load's budget until it is joined;
  // throws LoadBudgetError when it lacks room.
  void add(XmlRun run) {
    auto job = std::make_shared<RunJob>();
    // The run's text, and the tree of as many nodes as it can make.
    job->held = std::uint64_t(run.text.size()) + treeBytes({.nodes = 2 * run.elements + 1,
                                                            .attributes = run.attributes,
                                                            .characters = std::size_t(run.text.size()),
                                                            .blanks = 0});
    if (budget_ && !budget_->take(job->held))
      throw LoadBudgetError("Reading the Xournal++ document needs more than the " +
                            std::to_string(budget_->total() >> 20) + " MiB of memory it may use (in one of its pages)");
    if (!budget_) job->held = 0;
    job->text = std::move(run.text);
    runPool().start([job] {
      if (!job->taken.exchange(true)) runJob(*job);
    });
    jobs_.push_back(std::move(job));
  }

  std::size_t waiting() const { return jobs_.size(); }
  bool frontDone() {
    const std::lock_guard lock(jobs_.front()->mutex);
    return jobs_.front()->done;
  }

  // The run's memory, once it is joined (or given up).
  void giveBack(RunJob& job) {
    if (budget_) budget_->giveBack(job.held);
    job.held = 0;
  }

  // The next run, parsed.
  std::shared_ptr<RunJob> next() {
    std::shared_ptr<RunJob> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (!job->taken.exchange(true)) {
      parseRun(*job);
      return job;
    }
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done; });
    return job;
  }

 private:
  LoadBudget* budget_ = LoadBudget::current();
  std::deque<std::shared_ptr<RunJob>> jobs_;
};

// Xournal++ never writes this outside the placeholders.
bool isRunPlaceholder(const QXmlStreamReader& reader) {
  return reader.processingInstructionTarget() == QLatin1String(kRunPlaceholderTarget) &&
         reader.processingInstructionData().isEmpty();
}

}  // namespace

std::uint64_t treeBytes(const XmlTree::Footprint& footprint) {
  // A node with its strings and its place in the tree's vector (which may
  // hold twice the nodes, and a copy of them while it grows); an attribute's
  // pair of strings; UTF-16 text.
  return footprint.nodes * 192 + footprint.attributes * 64 + footprint.characters * 2;
}

void XmlTree::parseChildren(XoppTextSource& source, XmlChildHandler& handler, std::size_t maxNodes, bool cutRuns) {
  QXmlStreamReader reader;
  // Names and attributes are kept exactly as written, xmlns declarations
  // included, and an undeclared prefix is no error.
  reader.setNamespaceProcessing(false);
  // An empty text first makes the reader take all that follows as UTF-8,
  // which the source has checked, whatever encoding the document declares.
  reader.addData(QString());
  const auto failXml = [&](const QString& message) {
    source.drain();
    fail(message);
  };
  // Runs are cut only where spare cores can parse them.
  XmlRunSplitter splitter(cutRuns && spareCores() > 0);
  RunQueue runs;
  // How many runs the splitter may cut ahead of the reader: enough to keep
  // every core busy, few enough to bound what they hold.
  const std::size_t runsAhead = 2 * (spareCores() + 1);
  bool sourceDone = false;
  QByteArray chunk;
  QByteArray text;
  std::vector<XmlRun> cut;
  // Hands the reader the next piece of text; false at the end of the text.
  const auto pull = [&] {
    if (sourceDone) return false;
    text.clear();
    if (source.next(chunk)) {
      splitter.feed(chunk.constData(), chunk.size(), text, cut);
      for (XmlRun& run : cut) runs.add(std::move(run));
      cut.clear();
    } else {
      sourceDone = true;
      splitter.finish(text);
    }
    if (!text.isEmpty()) reader.addData(text);
    return true;
  };
  NamePool names;
  TreeHold held;
  // Every node of the document is counted, kept or not, as if it were held
  // whole: a document has as many however it is read.
  std::size_t nodes = 0;
  const auto count = [&](std::size_t more) {
    if (nodes + more > maxNodes) failXml(QStringLiteral("Xournal++ document has too many XML nodes"));
    nodes += more;
  };
  std::size_t depth = 0;
  // The child of the root being kept.
  XmlTreeBuilder child(names);
  bool keeping = false;
  for (bool reading = true; reading;) {
    switch (reader.readNext()) {
      case QXmlStreamReader::Invalid:
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && pull()) break;
        reading = false;
        break;
      case QXmlStreamReader::EndDocument: reading = false; break;
      case QXmlStreamReader::DTD:
        // Entity declarations are the only way a document can make the
        // parser expand text; Xournal++ never writes a DTD.
        failXml(QStringLiteral("Xournal++ document must not declare a document type"));
        break;
      case QXmlStreamReader::StartElement: {
        count(1);
        ++depth;
        if (depth == 1) {
          handler.root(names.get(reader.qualifiedName()));
          break;
        }
        if (depth == 2) keeping = handler.wants(names.get(reader.qualifiedName()));
        if (!keeping) break;
        child.start(reader);
        held.grow(child.tree());
        break;
      }
      case QXmlStreamReader::EndElement:
        if (depth == 0) break;
        --depth;
        if (keeping) {
          const bool last = child.closesLast();
          child.end();
          if (last) {
            keeping = false;
            // The handler sets the tree's memory aside itself.
            held.release();
            handler.take(child.take());
          }
        }
        // What follows the root is read from all the text left, as it would
        // be from the whole text: the reader takes running out of text after
        // the root for the end of the document.
        if (depth == 0)
          while (pull()) {
          }
        break;
      case QXmlStreamReader::Characters:
        // Blanks around the root belong to no element.
        if (depth == 0) break;
        count(1);
        if (keeping) {
          child.text(reader);
          held.grow(child.tree());
        }
        break;
      case QXmlStreamReader::ProcessingInstruction: {
        // The runs stand only among the children of a layer.
        if (depth < 3 || runs.waiting() == 0 || !isRunPlaceholder(reader)) break;
        // More text is cut while the run is parsed, so that the next ones are on their way.
        while (runs.waiting() < runsAhead && !runs.frontDone() && pull()) {
        }
        const std::shared_ptr<RunJob> run = runs.next();
        if (!run->ok) fail(QStringLiteral("Xournal++ document is not well-formed XML"));
        count(run->nodes);
        if (keeping) child.join(std::move(*run->tree));
        run->tree.reset();
        runs.giveBack(*run);
        if (keeping) held.grow(child.tree());
        break;
      }
      default:
        // Comments, other processing instructions and unresolved entity references carry no content.
        break;
    }
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
    failXml(QStringLiteral("Xournal++ document is not well-formed XML: %1 (line %2, column %3)")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
  }
  if (reader.hasError() && nodes > 0) fail(QStringLiteral("Xournal++ document ends before its root element is closed"));
}

std::optional<XmlElement> XmlTree::root() const {
  if (nodes_.empty()) return std::nullopt;
  return XmlElement(*this, 0);
}

const QString* XmlElement::attribute(QStringView name) const {
  for (const auto& [key, value] : node().attributes)
    if (key == name) return &value;
  return nullptr;
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> result;
  const std::uint32_t end = node().end;
  for (std::uint32_t i = index_ + 1; i < end; i = tree_->node(i).end) {
    if (tree_->node(i).isElement) result.emplace_back(*tree_, i);
  }
  return result;
}

std::optional<XmlElement> XmlElement::firstChild(QStringView name) const {
  const std::uint32_t end = node().end;
  for (std::uint32_t i = index_ + 1; i < end; i = tree_->node(i).end) {
    const XmlTree::Node& child = tree_->node(i);
    if (child.isElement && child.name == name) return XmlElement(*tree_, i);
  }
  return std::nullopt;
}

QString XmlElement::innerText() const {
  const std::uint32_t end = node().end;
  QString text;
  bool first = true;
  for (std::uint32_t i = index_ + 1; i < end; ++i) {
    const XmlTree::Node& n = tree_->node(i);
    if (n.isElement) continue;
    // One text node (the usual case) is shared, not copied.
    if (first) {
      text = n.text;
      first = false;
    } else {
      text += n.text;
    }
  }
  return text;
}

}  // namespace quillet::xopp_import
