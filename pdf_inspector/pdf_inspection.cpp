#include <pdf_inspector/pdf_inspection.h>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

namespace {

// The renderer stops drawing forms nested deeper than this.
constexpr int kMaxFormNesting = 40;

struct Refusal {
  PdfVerdict verdict;
  std::string problem;
};

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                      : a * b;
}
std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The end of a decoding: counts, keeps when asked, and stops the decoding
// once it has seen more than its limit, so a bomb never inflates further.
class BoundedSink final : public Pipeline {
 public:
  BoundedSink(std::uint64_t limit, std::string* kept) : Pipeline("bounded sink", nullptr), limit_(limit), kept_(kept) {}
  void write(unsigned char const* data, size_t length) override {
    count_ = add(count_, length);
    if (count_ > limit_) {
      over_ = true;
      throw std::length_error("decoded beyond the limit");
    }
    if (kept_) kept_->append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}
  std::uint64_t count() const { return count_; }
  bool over() const { return over_; }

 private:
  std::uint64_t limit_;
  std::string* kept_;
  std::uint64_t count_ = 0;
  bool over_ = false;
};

// Where the parser's reports go, one line each: counted, and the reading
// stopped once there are more than the limit (the parser keeps every report,
// and a damaged object stream can make it report the same flaws again for
// every object before them).
class ProblemCount final : public Pipeline {
 public:
  explicit ProblemCount(std::uint64_t limit) : Pipeline("problem count", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t length) override {
    count_ = add(count_, std::uint64_t(std::count(data, data + length, '\n')));
    if (count_ > limit_)
      throw Refusal{PdfVerdict::damaged, "reading it met more than " + std::to_string(limit_) + " problems"};
  }
  void finish() override {}

 private:
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
};

bool isNamed(QPDFObjectHandle dictionary, const char* key, const char* name) {
  return dictionary.isDictionary() && dictionary.getKey(key).isNameAndEquals(name);
}

std::uint64_t positiveInteger(QPDFObjectHandle value) {
  if (!value.isInteger()) return 0;
  const long long n = value.getIntValue();
  return n > 0 ? std::uint64_t(n) : 0;
}

class Inspector {
 public:
  Inspector(QPDF& pdf, const PdfInspectionLimits& limits) : pdf_(pdf), limits_(limits) {}

  int run() {
    checkObjectStreams();
    const std::vector<QPDFObjectHandle> pages = walkPageTree();
    for (std::size_t i = 0; i < pages.size(); ++i) checkPage(pages[i], int(i) + 1);
    return int(pages.size());
  }

 private:
  // The bytes a stream decodes to (as far as the renderer's filters go),
  // each stream decoded once; more than `limit` refuses the file.
  std::uint64_t decodedSize(QPDFObjectHandle stream, std::uint64_t limit, const std::string& what) {
    const QPDFObjGen id = stream.getObjGen();
    if (const auto found = decoded_.find(id); found != decoded_.end()) {
      if (found->second > limit) refuseSize(what, limit);
      return found->second;
    }
    const std::uint64_t size = decode(stream, std::max(limit, limits_.maxStreamBytes), nullptr, what);
    decoded_.emplace(id, size);
    if (size > limit) refuseSize(what, limit);
    return size;
  }

  std::uint64_t decode(QPDFObjectHandle stream, std::uint64_t limit, std::string* kept, const std::string& what) {
    BoundedSink sink(limit, kept);
    try {
      // Filters qpdf cannot apply (JPEG 2000, JBIG2, fax) pass the data as
      // stored; a stream that stops decoding counts what came out before.
      stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false);
    } catch (const std::length_error&) {
    } catch (const QPDFExc&) {
    }
    if (sink.over()) refuseSize(what, limit);
    return sink.count();
  }

  [[noreturn]] static void refuseSize(const std::string& what, std::uint64_t limit) {
    throw Refusal{PdfVerdict::tooLarge, what + " decodes to more than " + mebibytes(limit)};
  }

  // Object streams and cross-reference streams are decoded whole by the
  // renderer the moment one object in them is needed.
  void checkObjectStreams() {
    std::set<int> objectStreams;
    std::vector<QPDFObjGen> plain;
    for (const auto& [id, entry] : pdf_.getXRefTable()) {
      if (entry.getType() == 2) objectStreams.insert(entry.getObjStreamNumber());
      if (entry.getType() == 1) plain.push_back(id);
    }
    for (const int number : objectStreams) {
      QPDFObjectHandle stream = pdf_.getObjectByID(number, 0);
      if (stream.isStream())
        decodedSize(stream, limits_.maxObjectStreamBytes, "object stream " + std::to_string(number));
    }
    for (const QPDFObjGen& id : plain) {
      QPDFObjectHandle object = pdf_.getObjectByObjGen(id);
      if (object.isStream() && isNamed(object.getDict(), "/Type", "/XRef"))
        decodedSize(object, limits_.maxObjectStreamBytes, "cross-reference stream " + std::to_string(id.getObj()));
    }
  }

  // The leaves in order, without trusting the tree: a node reached twice
  // (a loop, or a subtree shared so that pages multiply) and a tree deeper
  // than the limit are refused.
  std::vector<QPDFObjectHandle> walkPageTree() {
    QPDFObjectHandle root = pdf_.getRoot().getKey("/Pages");
    if (!root.isDictionary()) throw Refusal{PdfVerdict::damaged, "the document has no page tree"};
    if (positiveInteger(root.getKey("/Count")) > std::uint64_t(limits_.maxPages))
      throw Refusal{PdfVerdict::tooLarge, "the page tree claims more than " + std::to_string(limits_.maxPages) + " pages"};
    std::vector<QPDFObjectHandle> pages;
    std::set<QPDFObjGen> nodes;
    std::vector<std::pair<QPDFObjectHandle, int>> stack{{root, 1}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (!node.isDictionary()) continue;
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (!kids.isArray()) {
        pages.push_back(node);
        if (int(pages.size()) > limits_.maxPages)
          throw Refusal{PdfVerdict::tooLarge, "the document has more than " + std::to_string(limits_.maxPages) + " pages"};
        continue;
      }
      if (node.isIndirect() && !nodes.insert(node.getObjGen()).second)
        throw Refusal{PdfVerdict::damaged, "the page tree loops or shares a node"};
      if (depth >= limits_.maxPageTreeDepth)
        throw Refusal{PdfVerdict::damaged,
                      "the page tree is deeper than " + std::to_string(limits_.maxPageTreeDepth) + " levels"};
      const std::vector<QPDFObjectHandle> children = kids.getArrayAsVector();
      for (auto kid = children.rbegin(); kid != children.rend(); ++kid) stack.emplace_back(*kid, depth + 1);
    }
    return pages;
  }

  // A key the page may take from the nodes above it.
  QPDFObjectHandle inherited(QPDFObjectHandle page, const char* key) {
    QPDFObjectHandle node = page;
    for (int level = 0; level <= limits_.maxPageTreeDepth && node.isDictionary(); ++level) {
      QPDFObjectHandle value = node.getKey(key);
      if (!value.isNull()) return value;
      node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
  }

  struct PageCost {
    std::uint64_t content = 0;
    std::uint64_t images = 0;
  };

  void checkPage(QPDFObjectHandle page, int number) {
    const std::string name = "page " + std::to_string(number);
    PageCost cost;
    QPDFObjectHandle resources = inherited(page, "/Resources");
    const QPDFObjGen scope = resources.isIndirect() ? resources.getObjGen() : page.getObjGen();
    pageForms_.clear();
    cost.content = drawCost(page.getKey("/Contents"), resources, scope, 0, name);
    // Everything else the page reaches once: fonts, colour profiles, images,
    // forms (also as annotation appearances), patterns.
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> stack{resources};
    for (const std::string& key : page.getKeys())
      if (key != "/Parent" && key != "/Contents" && key != "/Resources") stack.push_back(page.getKey(key));
    while (!stack.empty()) {
      QPDFObjectHandle object = stack.back();
      stack.pop_back();
      if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
      if (object.isArray()) {
        for (QPDFObjectHandle& item : object.getArrayAsVector()) stack.push_back(item);
        continue;
      }
      const bool isStream = object.isStream();
      QPDFObjectHandle dictionary = isStream ? object.getDict() : object;
      if (!dictionary.isDictionary()) continue;
      // Other pages (through a link's destination) are checked as pages.
      if (isNamed(dictionary, "/Type", "/Page") || isNamed(dictionary, "/Type", "/Pages")) continue;
      if (isStream) account(object, dictionary, resources, scope, cost, name);
      for (const std::string& key : dictionary.getKeys())
        if (key != "/Parent") stack.push_back(dictionary.getKey(key));
      if (cost.content > limits_.maxPageContentBytes)
        throw Refusal{PdfVerdict::tooLarge, name + " has more than " + mebibytes(limits_.maxPageContentBytes) +
                                                " of content to draw"};
      if (cost.images > limits_.maxPageImageBytes)
        throw Refusal{PdfVerdict::tooLarge,
                      name + " has more than " + mebibytes(limits_.maxPageImageBytes) + " of image pixels"};
    }
  }

  void account(QPDFObjectHandle stream, QPDFObjectHandle dictionary, QPDFObjectHandle pageResources,
               QPDFObjGen pageScope, PageCost& cost, const std::string& page) {
    const std::string what = page + ", stream " + std::to_string(stream.getObjGen().getObj());
    if (isNamed(dictionary, "/Subtype", "/Image")) {
      const std::uint64_t pixels =
          times(times(positiveInteger(dictionary.getKey("/Width")), positiveInteger(dictionary.getKey("/Height"))), 4);
      cost.images = add(cost.images, std::max(pixels, decodedSize(stream, limits_.maxStreamBytes, what)));
      return;
    }
    // Forms and tiling patterns are content of their own, with a box.
    if (isNamed(dictionary, "/Subtype", "/Form") || dictionary.hasKey("/BBox")) {
      // Those the content draws are counted already, as often as drawn.
      if (pageForms_.count(stream.getObjGen())) return;
      cost.content = add(cost.content, drawFormCost(stream, pageResources, pageScope, 1, what));
      return;
    }
    cost.content = add(cost.content, decodedSize(stream, limits_.maxStreamBytes, what));
  }

  // The bytes drawing this content costs: its own, and each form it draws as
  // often as it draws it. A form that draws itself is refused: the renderer
  // would follow it forty levels down, multiplying at each. `scope` names the
  // resources apart from their object: a direct dictionary is its owner's.
  std::uint64_t drawCost(QPDFObjectHandle content, QPDFObjectHandle resources, QPDFObjGen scope, int nesting,
                         const std::string& what) {
    if (nesting > kMaxFormNesting) return 0;
    std::vector<QPDFObjectHandle> parts;
    if (content.isStream()) parts.push_back(content);
    if (content.isArray())
      for (QPDFObjectHandle& part : content.getArrayAsVector())
        if (part.isStream()) parts.push_back(part);
    if (parts.empty()) return 0;
    const bool memo = content.isStream();
    const std::pair<QPDFObjGen, QPDFObjGen> key{content.isStream() ? content.getObjGen() : QPDFObjGen(), scope};
    if (memo) {
      if (const auto found = drawn_.find(key); found != drawn_.end()) return found->second;
      if (!drawing_.insert(key).second) throw Refusal{PdfVerdict::damaged, what + ": a form draws itself"};
    }
    std::string text;
    for (QPDFObjectHandle& part : parts) {
      decode(part, limits_.maxPageContentBytes - std::min<std::uint64_t>(text.size(), limits_.maxPageContentBytes),
             &text, what);
      text += '\n';
    }
    std::uint64_t cost = text.size();
    QPDFObjectHandle forms = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    for (const auto& [name, uses] : formUses(text)) {
      QPDFObjectHandle form = forms.isDictionary() ? forms.getKey(name) : QPDFObjectHandle::newNull();
      if (!form.isStream() || !isNamed(form.getDict(), "/Subtype", "/Form")) continue;
      const std::uint64_t each = drawFormCost(form, resources, scope, nesting + 1, what);
      cost = add(cost, times(each, uses));
      if (cost > limits_.maxPageContentBytes)
        throw Refusal{PdfVerdict::tooLarge, what + " draws more than " + mebibytes(limits_.maxPageContentBytes) +
                                                " of forms"};
    }
    if (memo) {
      drawing_.erase(key);
      drawn_.emplace(key, cost);
    }
    return cost;
  }

  // A form with its own resources, or those of where it is drawn.
  std::uint64_t drawFormCost(QPDFObjectHandle form, QPDFObjectHandle outer, QPDFObjGen outerScope, int nesting,
                             const std::string& what) {
    pageForms_.insert(form.getObjGen());
    QPDFObjectHandle own = form.getDict().getKey("/Resources");
    if (!own.isDictionary()) return drawCost(form, outer, outerScope, nesting, what);
    return drawCost(form, own, own.isIndirect() ? own.getObjGen() : form.getObjGen(), nesting, what);
  }

  // How often the content draws each named XObject ("/Name Do").
  static std::map<std::string, std::uint64_t> formUses(const std::string& text) {
    std::map<std::string, std::uint64_t> uses;
    auto input = std::make_shared<BufferInputSource>("content", text);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string name;
    for (;;) {
      const qpdf_offset_t before = input->tell();
      const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
      const QPDFTokenizer::token_type_e type = token.getType();
      if (type == QPDFTokenizer::tt_eof) break;
      if (input->tell() <= before) input->seek(before + 1, SEEK_SET);
      if (type == QPDFTokenizer::tt_name) {
        name = token.getValue();
        continue;
      }
      if (type == QPDFTokenizer::tt_word) {
        if (token.getValue() == "Do" && !name.empty()) ++uses[name];
        // An inline image's data is skipped, not read as operators.
        if (token.getValue() == "ID") tokenizer.expectInlineImage(input);
      }
      name.clear();
    }
    return uses;
  }

  QPDF& pdf_;
  const PdfInspectionLimits& limits_;
  std::map<QPDFObjGen, std::uint64_t> decoded_;
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, std::uint64_t> drawn_;
  std::set<std::pair<QPDFObjGen, QPDFObjGen>> drawing_;
  // The forms the current page's content draws.
  std::set<QPDFObjGen> pageForms_;
};

const char* verdictName(PdfVerdict verdict) {
  switch (verdict) {
    case PdfVerdict::readable: return "readable";
    case PdfVerdict::passwordProtected: return "password";
    case PdfVerdict::tooLarge: return "too-large";
    case PdfVerdict::damaged: break;
  }
  return "damaged";
}

}  // namespace

PdfInspection inspectPdf(std::string_view bytes, const PdfInspectionLimits& limits) {
  PdfInspection result;
  try {
    QPDF pdf;
    auto log = QPDFLogger::create();
    log->setWarn(std::make_shared<ProblemCount>(limits.maxProblems));
    log->setInfo(std::make_shared<Pl_Discard>());
    log->setError(std::make_shared<Pl_Discard>());
    pdf.setLogger(log);
    pdf.processMemoryFile("PDF document", bytes.data(), bytes.size());
    Inspector inspector(pdf, limits);
    result.pages = inspector.run();
    result.verdict = PdfVerdict::readable;
  } catch (const Refusal& refusal) {
    result.verdict = refusal.verdict;
    result.problem = refusal.problem;
  } catch (const QPDFExc& error) {
    result.verdict = error.getErrorCode() == qpdf_e_password ? PdfVerdict::passwordProtected : PdfVerdict::damaged;
    result.problem = error.what();
  } catch (const std::bad_alloc&) {
    result.verdict = PdfVerdict::tooLarge;
    result.problem = "checking it took more memory than allowed";
  } catch (const std::exception& error) {
    result.verdict = PdfVerdict::damaged;
    result.problem = error.what();
  } catch (...) {
    result.verdict = PdfVerdict::damaged;
    result.problem = "it cannot be read";
  }
  if (result.verdict != PdfVerdict::readable) result.pages = 0;
  return result;
}

std::string inspectionLine(const PdfInspection& inspection) {
  std::string problem = inspection.problem;
  std::replace(problem.begin(), problem.end(), '\n', ' ');
  std::replace(problem.begin(), problem.end(), '\r', ' ');
  return std::string(verdictName(inspection.verdict)) + " " + std::to_string(inspection.pages) + " " + problem + "\n";
}

std::optional<PdfInspection> readInspectionLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  PdfInspection inspection;
  const std::string_view verdict = line.substr(0, first);
  bool known = false;
  for (const PdfVerdict v : {PdfVerdict::readable, PdfVerdict::damaged, PdfVerdict::passwordProtected,
                             PdfVerdict::tooLarge}) {
    if (verdict == verdictName(v)) {
      inspection.verdict = v;
      known = true;
    }
  }
  const std::string_view pages = line.substr(first + 1, second - first - 1);
  if (!known || pages.empty() || pages.size() > 9 ||
      !std::all_of(pages.begin(), pages.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  inspection.pages = std::stoi(std::string(pages));
  inspection.problem = std::string(line.substr(second + 1));
  return inspection;
}

}  // namespace quillet
