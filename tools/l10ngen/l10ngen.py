#!/usr/bin/env python3
"""Generates a message catalogue's C++ from its data files.

    l10ngen.py --root SRC --out GEN [--stamp FILE] catalogue.json...

A catalogue SRC/pkg/dir/name.json becomes GEN/pkg/dir/name.h and name.cpp.
Its folder holds messages/<locale>.json, one object of key to text per locale;
messages/en.json has every message and fixes their order, the other locales
hold only their own texts. messages/arguments.json (optional) names the
arguments of the messages that take any, in order, with their kinds ("int" or
"text"). The catalogue file itself gives:

    class            the C++ type, e.g. "AppLocalizations"
    locales          the variants' canonical names, in the order of the list
                     of supported locales ("pt_BR", "zh_Hant", "de", ...)
    parents          a variant that falls back to another before English
    servedInEnglish  languages the catalogue has no variant of that load the
                     English one instead of failing (the application's
                     languages that the catalogue lacks)
    canonicalLocale  whether the catalogue keeps its locale name (needed by
                     the plural rules of messages with arguments)
    emptyTexts       per locale, the messages whose empty text is meant

A message with arguments is a pattern: "{name}" inserts an argument and
"{count, plural, zero{...} one{...} few{...} other{...}}" chooses a form by an
integer argument (see application/i18n/message_format.h). Patterns are checked
here and stored with their arguments numbered, so nothing is parsed by name at
run time; a locale's pattern must name the same arguments as the English one.
An empty text counts as missing (the locale reads its parent's or the English
text) unless the catalogue file lists it under "emptyTexts". Files whose text
is unchanged are not rewritten.
"""

from __future__ import annotations

import argparse
import json
import re
import sys
from pathlib import Path

# The CLDR categories, in their order; a message may give any of them besides
# its one and other forms (Russian "few" and "many", Arabic "two").
PLURAL_FORMS = ("zero", "one", "two", "few", "many", "other")
LANGUAGE_REPLACEMENTS = {"in": "id", "iw": "he", "ji": "yi", "jw": "jv", "mo": "ro"}
REGION_REPLACEMENTS = {"BU": "MM", "DD": "DE", "FX": "FR", "TP": "TL", "YD": "YE", "ZR": "CD"}
TOOL_NAME = "l10ngen"


class CatalogueError(Exception):
    pass


def read_object(path: Path) -> dict:
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, json.JSONDecodeError) as e:
        raise CatalogueError(f"{path}: {e}") from e
    if not isinstance(data, dict):
        raise CatalogueError(f"{path}: expected an object")
    return data


# --- patterns -----------------------------------------------------------------

def compile_pattern(text: str, arguments: list[tuple[str, str]], where: str,
                    plurals: dict[int, dict[str, str]] | None = None) -> str:
    """Checks a pattern and returns it with numbered arguments, without blanks
    inside its braces; `plurals` collects each plural's compiled forms by its
    argument's number."""
    index = {name: i for i, (name, _) in enumerate(arguments)}
    pos = 0

    def fail(why: str):
        raise CatalogueError(f"{where}: {why} at {pos} in {text!r}")

    def body(stop_at_close: bool) -> str:
        nonlocal pos
        out = []
        while pos < len(text):
            c = text[pos]
            if c == "}":
                if stop_at_close:
                    return "".join(out)
                fail("unmatched '}'")
            if c == "{":
                out.append(placeholder())
                continue
            out.append(c)
            pos += 1
        if stop_at_close:
            fail("unclosed '{'")
        return "".join(out)

    def name() -> str:
        nonlocal pos
        m = re.compile(r"\s*([A-Za-z][A-Za-z0-9]*)\s*").match(text, pos)
        if not m:
            fail("expected a name")
        pos = m.end()
        return m.group(1)

    def placeholder() -> str:
        nonlocal pos
        pos += 1  # '{'
        arg = name()
        if arg not in index:
            fail(f"unknown argument {arg!r}")
        if pos < len(text) and text[pos] == "}":
            pos += 1
            return "{%d}" % index[arg]
        if not text.startswith(",", pos):
            fail("expected '}' or ','")
        pos += 1
        if name() != "plural" or not text.startswith(",", pos):
            fail("expected 'plural,'")
        pos += 1
        if arguments[index[arg]][1] != "int":
            fail(f"plural of the text argument {arg!r}")
        forms = {}
        while True:
            while pos < len(text) and text[pos] == " ":
                pos += 1
            if pos < len(text) and text[pos] == "}":
                pos += 1
                break
            form = name()
            if form not in PLURAL_FORMS or form in forms:
                fail(f"bad plural form {form!r}")
            if not text.startswith("{", pos):
                fail("expected '{'")
            pos += 1
            forms[form] = body(True)
            pos += 1  # '}'
        if "other" not in forms or "one" not in forms:
            fail("a plural needs its one and other forms")
        if plurals is not None:
            plurals[index[arg]] = forms
        return "{%d,plural," % index[arg] + "".join(f"{f}{{{forms[f]}}}" for f in PLURAL_FORMS if f in forms) + "}"

    return body(False)


def argument_names(compiled: str) -> set[int]:
    """The numbers of the arguments a compiled pattern inserts or counts by."""
    return {int(n) for n in re.findall(r"\{(\d+)(?=[,}])", compiled)}


def check_arguments(compiled: str, forms: dict[int, dict[str, str]], english: str,
                    arguments: list[tuple[str, str]], where: str) -> None:
    """A translation names the English text's arguments, and where the English
    plural shows its count for many, so does each of its forms but zero and one."""
    english_forms: dict[int, dict[str, str]] = {}
    wanted = argument_names(compile_pattern(english, arguments, where, english_forms))
    named = argument_names(compiled)
    if named != wanted:
        raise CatalogueError(f"{where} names the arguments {sorted(named)} where English names {sorted(wanted)}")
    for number, english_plural in english_forms.items():
        shown = "{%d}" % number
        if shown not in english_plural["other"]:
            continue
        for form, body in forms.get(number, {}).items():
            if form not in ("zero", "one") and shown not in body:
                raise CatalogueError(f"{where}: its {form} form does not show the count")


# --- reading a catalogue -------------------------------------------------------

class Catalogue:
    def __init__(self, path: Path, root: Path):
        config = read_object(path)
        self.path = path
        self.rel = path.resolve().relative_to(root.resolve()).with_suffix("")
        self.cls = config["class"]
        self.locales: list[str] = config["locales"]
        self.parents: dict[str, str] = config.get("parents", {})
        self.served_in_english: list[str] = config.get("servedInEnglish", [])
        self.canonical = bool(config.get("canonicalLocale", False))
        if "en" not in self.locales:
            raise CatalogueError(f"{path}: no English variant")
        folder = path.parent / "messages"
        english = read_object(folder / "en.json")
        self.keys = list(english)
        clashes = [k for k in self.keys if k in RESERVED or not re.fullmatch(r"[a-z][A-Za-z0-9]*", k)]
        if clashes:
            raise CatalogueError(f"{folder / 'en.json'}: keys that cannot be member names: {clashes}")
        argfile = folder / "arguments.json"
        raw_args = read_object(argfile) if argfile.exists() else {}
        self.arguments: dict[str, list[tuple[str, str]]] = {}
        for key, spec in raw_args.items():
            if key not in english:
                raise CatalogueError(f"{argfile}: {key} is not a message")
            self.arguments[key] = [(n, k) for n, k in spec.items()]
            for n, k in self.arguments[key]:
                if k not in ("int", "text"):
                    raise CatalogueError(f"{argfile}: {key}.{n} has kind {k!r}")
        if self.arguments and not self.canonical:
            raise CatalogueError(f"{path}: messages with arguments need canonicalLocale")
        empty_texts: dict[str, list[str]] = config.get("emptyTexts", {})
        self.texts: dict[str, dict[str, str]] = {}
        for loc in self.locales:
            table = read_object(folder / f"{loc}.json")
            for key, text in list(table.items()):
                if key not in english:
                    raise CatalogueError(f"{folder / (loc + '.json')}: unknown message {key}")
                if not isinstance(text, str):
                    raise CatalogueError(f"{folder / (loc + '.json')}: {key} is not a text")
                # A text left empty while translating reads as untranslated,
                # never as an empty label.
                if text == "":
                    if key not in empty_texts.get(loc, []):
                        del table[key]
                    continue
                if key in self.arguments:
                    forms: dict[int, dict[str, str]] = {}
                    table[key] = compile_pattern(text, self.arguments[key], f"{loc}.json {key}", forms)
                    if loc != "en":
                        check_arguments(table[key], forms, english[key], self.arguments[key],
                                        f"{folder / (loc + '.json')}: {key}")
            self.texts[loc] = table
        for child, parent in self.parents.items():
            if child not in self.locales or parent not in self.locales or parent in self.parents:
                raise CatalogueError(f"{path}: bad parent {child} -> {parent}")


# --- C++ -----------------------------------------------------------------------

def cpp_string(text: str) -> str:
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x20:
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return 'u"' + "".join(out) + '"'


def utf16_length(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


def text_entry(text: str) -> str:
    return "{%s, %d}" % (cpp_string(text), utf16_length(text))


def split_tag(name: str) -> tuple[str, str, str]:
    parts = name.split("_")
    language, script, country = parts[0], "", ""
    for p in parts[1:]:
        if len(p) == 4:
            script = p
        else:
            country = p
    return language, script, country


CPP_KEYWORDS = set("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast requires return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
    xor xor_eq""".split())
# Names the catalogue class uses for itself.
RESERVED = {"Message", "messageCount", "delegate", "of", "install", "english", "supportedLocales",
            "variantLocale", "messageKey", "messageForKey", "variantName", "canonicalLocale",
            "messageText", "formatted"}


def ident(key: str) -> str:
    """The C++ name of a message: its key, with "_" after a C++ keyword."""
    return key + "_" if key in CPP_KEYWORDS else key


def parameters(c: "Catalogue", key: str) -> str:
    return ", ".join(f"{'qint64' if kind == 'int' else 'const QString&'} {name}"
                     for name, kind in c.arguments.get(key, []))


def header(c: Catalogue) -> str:
    cls = c.cls
    lines = [
        f"// Generated by tools/l10ngen from {c.rel}.json; do not edit.",
        "#pragma once",
        "",
        "#include <QList>",
        "#include <QString>",
        "",
        "#include <initializer_list>",
        "#include <memory>",
        "#include <optional>",
        "",
        "#include <vireo_core/locale/locale_tag.h>",
        "",
        "class QObject;",
        "",
        "namespace quillet {",
        "",
        f"class {cls};",
    ]
    if c.arguments:
        lines += ["struct MessageArgument;"]
    lines += [
        "",
        f"// Loads the {cls} of a locale for a localization scope.",
        f"class {cls}Delegate {{",
        " public:",
        "  // Whether load() gives a catalogue for the locale; only its language counts.",
        "  bool isSupported(const LocaleTag& locale) const;",
        "  // The catalogue for the locale; throws std::invalid_argument where",
        "  // isSupported is false.",
        f"  std::shared_ptr<const {cls}> load(const LocaleTag& locale) const;",
        "  // A new delegate never asks for the catalogues to be loaded again.",
        f"  bool shouldReload(const {cls}Delegate&) const {{ return false; }}",
        "};",
        "",
        f"// The messages of one locale. Immutable; copies share nothing mutable.",
        f"class {cls} {{",
        " public:",
        "  enum class Message : quint16 {",
    ]
    lines += [f"    {ident(k)}," for k in c.keys]
    lines += [
        "  };",
        f"  static constexpr int messageCount = {len(c.keys)};",
        "",
        f"  static const {cls}Delegate delegate;",
        "",
        "  // The catalogue that the nearest scope around the context holds (the",
        "  // context and its parents, see install), else the application object's,",
        "  // which covers a widget built before it joins a window; English where",
        "  // no scope holds one.",
        f"  static const {cls}& of(const QObject* context);",
        "  // Makes the object a scope holding the catalogue, replacing the one it held.",
        f"  static void install(QObject& scope, std::shared_ptr<const {cls}> catalogue);",
        "  // Ends the object's scope: it reads the next scope around it again.",
        "  static void uninstall(QObject& scope);",
        f"  static const {cls}& english();",
        "",
        "  // The locales that have a variant of their own, in the list's order.",
        "  static const QList<LocaleTag>& supportedLocales();",
        "  // The variant's locale (one of supportedLocales) that a locale reads,",
        "  // English for the languages served in English, nothing if unsupported.",
        "  static std::optional<LocaleTag> variantLocale(const LocaleTag& locale);",
        "  static QString messageKey(Message message);",
        "  static std::optional<Message> messageForKey(QStringView key);",
        "",
        "  // The variant's name: \"de\", \"pt_BR\", \"zh_Hant\".",
        "  QString variantName() const;",
    ]
    if c.canonical:
        lines += [
            "  // The canonical locale name, which the plural rules read.",
            "  const QString& canonicalLocale() const { return canonicalLocale_; }",
        ]
    lines += [
        "  // The message as this variant stores it, its own, its parent's or the",
        "  // English one; for a message with arguments, its pattern.",
        "  QString messageText(Message message) const;",
        "",
    ]
    lines += [f"  QString {ident(k)}({parameters(c, k)}) const;" for k in c.keys]
    lines += [
        "",
        " private:",
        f"  explicit {cls}(int variant);",
        f"  friend std::shared_ptr<const {cls}> lookup{cls}(const LocaleTag& locale);",
    ]
    if c.arguments:
        lines.append("  QString formatted(Message message, std::initializer_list<MessageArgument> arguments) const;")
    lines += ["", "  int variant_;"]
    if c.canonical:
        lines.append("  QString canonicalLocale_;")
    lines += [
        "};",
        "",
        "// A new catalogue of the variant for the locale: Traditional Chinese for zh",
        "// with the script Hant, Brazilian Portuguese for pt with the country BR,",
        "// else the language's. Throws std::invalid_argument for a language that",
        "// has no variant and is not served in English.",
        f"std::shared_ptr<const {cls}> lookup{cls}(const LocaleTag& locale);",
        "",
        "}  // namespace quillet",
        "",
    ]
    return "\n".join(lines)


def source(c: Catalogue) -> str:
    cls = c.cls
    index = {k: i for i, k in enumerate(c.keys)}
    variant_index = {loc: i for i, loc in enumerate(c.locales)}
    english = c.texts["en"]
    missing = [k for k in c.keys if k not in english]
    if missing:
        raise CatalogueError(f"en.json lacks {missing}")
    L = [
        f"// Generated by tools/l10ngen from {c.rel}.json; do not edit.",
        f'#include <{c.rel}.h>',
        "",
    ]
    if c.arguments:
        L.append("#include <application/i18n/message_format.h>")
    L += [
        "",
        "#include <QCoreApplication>",
        "#include <QObject>",
        "#include <QVariant>",
        "",
        "#include <algorithm>",
        "#include <stdexcept>",
        "",
        "namespace quillet {",
        "namespace {",
        "",
        "struct Text {",
        "  const char16_t* data;",
        "  qsizetype size;",
        "};",
        "",
        "struct Entry {",
        "  quint16 message;",
        "  Text text;",
        "};",
        "",
        "struct Variant {",
        "  const char16_t* name;",
        "  const char16_t* language;",
        "  const char16_t* script;",
        "  const char16_t* country;",
        "  int parent;  // -1: English is next",
        "  const Entry* entries;  // sorted by message",
        "  int entryCount;",
        "};",
        "",
        "const char* const kKeys[] = {",
    ]
    L += [f'    "{k}",' for k in c.keys]
    L += ["};", "", "const Text kEnglish[] = {"]
    L += [f"    {text_entry(english[k])}," for k in c.keys]
    L += ["};", ""]
    for loc in c.locales:
        if loc == "en":
            continue
        own = c.texts[loc]
        if not own:
            continue
        L.append(f"const Entry kEntries_{loc}[] = {{")
        for k in sorted(own, key=lambda k: index[k]):
            L.append(f"    {{{index[k]}, {text_entry(own[k])}}},")
        L += ["};", ""]
    L.append("const Variant kVariants[] = {")
    for loc in c.locales:
        language, script, country = split_tag(loc)
        parent = variant_index[c.parents[loc]] if loc in c.parents else -1
        has = loc != "en" and bool(c.texts[loc])
        entries = f"kEntries_{loc}, {len(c.texts[loc])}" if has else "nullptr, 0"
        L.append(f'    {{u"{loc}", u"{language}", u"{script}", u"{country}", {parent}, {entries}}},')
    L += ["};", ""]
    whole = sorted((split_tag(loc)[0], variant_index[loc]) for loc in c.locales if loc not in c.parents)
    L.append("// Languages in alphabetical order, with their whole-language variant.")
    L.append("const std::pair<const char16_t*, int> kLanguages[] = {")
    L += [f'    {{u"{lang}", {i}}},' for lang, i in whole]
    L += ["};", ""]
    L.append("const char16_t* const kServedInEnglish[] = {" + ", ".join(f'u"{x}"' for x in c.served_in_english) + ("" if c.served_in_english else "nullptr") + "};")
    L += [
        f"constexpr int kEnglishVariant = {variant_index['en']};",
        "",
        "QString fromText(const Text& text) {",
        "  return QString::fromRawData(reinterpret_cast<const QChar*>(text.data), text.size);",
        "}",
        "",
        "// Deprecated subtags read as their preferred values; the script is kept as it is.",
        "QString preferredLanguage(const QString& language) {",
    ]
    for old, new in LANGUAGE_REPLACEMENTS.items():
        L.append(f'  if (language == u"{old}") return QStringLiteral("{new}");')
    L += ["  return language;", "}", "", "QString preferredRegion(const QString& region) {"]
    for old, new in REGION_REPLACEMENTS.items():
        L.append(f'  if (region == u"{old}") return QStringLiteral("{new}");')
    L += [
        "  return region;",
        "}",
        "",
        "// -1 when the language has no variant and is not served in English.",
        "int variantFor(const LocaleTag& locale) {",
        "  const QString language = preferredLanguage(locale.language);",
        '  if (language == u"zh" && locale.script == u"Hant") {',
        f"    return {variant_index.get('zh_Hant', -1)};",
        "  }",
        '  if (language == u"pt" && preferredRegion(locale.country) == u"BR") {',
        f"    return {variant_index.get('pt_BR', -1)};",
        "  }",
        "  for (const auto& [tag, variant] : kLanguages) {",
        "    if (language == tag) return variant;",
        "  }",
        "  for (const char16_t* tag : kServedInEnglish) {",
        "    if (tag && language == tag) return kEnglishVariant;",
        "  }",
        "  return -1;",
        "}",
        "",
        "// The locale as the error names it: its subtags joined by underscores.",
        "QString localeText(const LocaleTag& locale) {",
        "  QString text = preferredLanguage(locale.language);",
        "  if (!locale.script.isEmpty()) text += u'_' + locale.script;",
        "  if (!locale.country.isEmpty()) text += u'_' + preferredRegion(locale.country);",
        "  return text;",
        "}",
        "",
        "// The variant that supplies a message: the variant itself, its parent, or",
        "// English (-1).",
        "struct Found {",
        "  Text text;",
        "  bool english;",
        "};",
        "",
        "Found find(int variant, int message) {",
        "  for (int v = variant; v >= 0 && v != kEnglishVariant; v = kVariants[v].parent) {",
        "    const Variant& row = kVariants[v];",
        "    const Entry* end = row.entries + row.entryCount;",
        "    const Entry* it = std::lower_bound(row.entries, end, message,",
        "        [](const Entry& e, int m) { return e.message < m; });",
        "    if (it != end && it->message == message) return {it->text, false};",
        "  }",
        "  return {kEnglish[message], true};",
        "}",
        "",
        f'const char* const kScopeProperty = "_quillet_{cls}";',
        "",
        "}  // namespace",
        "",
        f"bool {cls}Delegate::isSupported(const LocaleTag& locale) const {{",
        "  return variantFor(locale) >= 0;",
        "}",
        "",
        f"std::shared_ptr<const {cls}> {cls}Delegate::load(const LocaleTag& locale) const {{",
        f"  return lookup{cls}(locale);",
        "}",
        "",
        f"const {cls}Delegate {cls}::delegate{{}};",
        "",
        f"{cls}::{cls}(int variant) : variant_(variant)",
    ]
    if c.canonical:
        L.append("    , canonicalLocale_(QString::fromUtf16(kVariants[variant].name))")
    L += [
        "{}",
        "",
        f"std::shared_ptr<const {cls}> lookup{cls}(const LocaleTag& locale) {{",
        "  const int variant = variantFor(locale);",
        "  if (variant < 0) {",
        f'    throw std::invalid_argument((QStringLiteral("{cls}.delegate failed to load unsupported locale \\"") +',
        "        localeText(locale) +",
        '        QStringLiteral("\\". This is likely an issue with the localizations generation tool. "',
        '                       "Please file an issue on GitHub with a reproducible sample app and the "',
        f'                       "{TOOL_NAME} configuration that was used.")).toStdString());',
        "  }",
        f"  return std::shared_ptr<const {cls}>(new {cls}(variant));",
        "}",
        "",
        f"const {cls}& {cls}::english() {{",
        f"  static const {cls} catalogue(kEnglishVariant);",
        "  return catalogue;",
        "}",
        "",
        f"const {cls}& {cls}::of(const QObject* context) {{",
        "  for (const QObject* o = context; o; o = o->parent()) {",
        "    const QVariant held = o->property(kScopeProperty);",
        f"    if (held.isValid()) return *held.value<std::shared_ptr<const {cls}>>();",
        "  }",
        "  if (const QObject* application = QCoreApplication::instance()) {",
        "    const QVariant held = application->property(kScopeProperty);",
        f"    if (held.isValid()) return *held.value<std::shared_ptr<const {cls}>>();",
        "  }",
        "  return english();",
        "}",
        "",
        f"void {cls}::install(QObject& scope, std::shared_ptr<const {cls}> catalogue) {{",
        "  if (!catalogue) catalogue = lookup" + cls + '(LocaleTag::parse(u"en"));',
        "  scope.setProperty(kScopeProperty, QVariant::fromValue(std::move(catalogue)));",
        "}",
        "",
        f"void {cls}::uninstall(QObject& scope) {{ scope.setProperty(kScopeProperty, QVariant()); }}",
        "",
        f"const QList<LocaleTag>& {cls}::supportedLocales() {{",
        "  static const QList<LocaleTag> locales = [] {",
        "    QList<LocaleTag> list;",
        "    for (const Variant& v : kVariants) {",
        "      list.append(LocaleTag{QString::fromUtf16(v.language), QString::fromUtf16(v.script),",
        "                            QString::fromUtf16(v.country)});",
        "    }",
        "    return list;",
        "  }();",
        "  return locales;",
        "}",
        "",
        f"std::optional<LocaleTag> {cls}::variantLocale(const LocaleTag& locale) {{",
        "  const int variant = variantFor(locale);",
        "  if (variant < 0) return std::nullopt;",
        "  return supportedLocales()[variant];",
        "}",
        "",
        f"QString {cls}::messageKey(Message message) {{",
        "  return QString::fromLatin1(kKeys[static_cast<int>(message)]);",
        "}",
        "",
        f"std::optional<{cls}::Message> {cls}::messageForKey(QStringView key) {{",
        "  for (int i = 0; i < messageCount; ++i) {",
        "    if (key == QLatin1String(kKeys[i])) return static_cast<Message>(i);",
        "  }",
        "  return std::nullopt;",
        "}",
        "",
        f"QString {cls}::variantName() const {{",
        "  return QString::fromUtf16(kVariants[variant_].name);",
        "}",
        "",
        f"QString {cls}::messageText(Message message) const {{",
        "  return fromText(find(variant_, static_cast<int>(message)).text);",
        "}",
        "",
    ]
    if c.arguments:
        L += [
            f"QString {cls}::formatted(Message message, std::initializer_list<MessageArgument> arguments) const {{",
            "  const Found found = find(variant_, static_cast<int>(message));",
            "  // An English text follows English plural rules, whatever the locale.",
            '  return formatMessage(fromText(found.text), arguments,',
            '                       found.english ? QStringLiteral("en") : canonicalLocale_);',
            "}",
            "",
        ]
    for k in c.keys:
        signature = f"QString {cls}::{ident(k)}({parameters(c, k)}) const"
        if k in c.arguments:
            names = ", ".join(f"MessageArgument({name})" for name, _ in c.arguments[k])
            L.append(f"{signature} {{ return formatted(Message::{ident(k)}, {{{names}}}); }}")
        else:
            L.append(f"{signature} {{ return messageText(Message::{ident(k)}); }}")
    L += ["", "}  // namespace quillet", ""]
    return "\n".join(L)


def write_if_changed(path: Path, text: str) -> None:
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", type=Path, required=True)
    ap.add_argument("--out", type=Path, required=True)
    ap.add_argument("--stamp", type=Path)
    ap.add_argument("catalogues", type=Path, nargs="+")
    args = ap.parse_args()
    try:
        for path in args.catalogues:
            c = Catalogue(path, args.root)
            write_if_changed(args.out / c.rel.with_suffix(".h"), header(c))
            write_if_changed(args.out / c.rel.with_suffix(".cpp"), source(c))
    except CatalogueError as e:
        print(f"l10ngen: {e}", file=sys.stderr)
        return 1
    if args.stamp:
        args.stamp.parent.mkdir(parents=True, exist_ok=True)
        args.stamp.write_text("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
