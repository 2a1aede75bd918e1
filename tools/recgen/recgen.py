#!/usr/bin/env python3
"""Generates C++ records, unions and enumerations from schema files.

    recgen.py --root SRC --out GEN [--stamp FILE] schema.rec...

Each schema SRC/pkg/dir/name.rec becomes GEN/pkg/dir/name.h and name.cpp.
Files whose text is unchanged are not rewritten, so the build only
recompiles what changed. See schema.py for the schema format.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from schema import (BUILTIN_TYPES, Enum, Extern, Field, Record, Registry, SchemaError,  # noqa: E402
                    SchemaFile, TypeRef, Union, parse_file)

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "continue", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr",
    "operator", "or", "private", "protected", "public", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "xor", "none",
}

BUILTIN_CPP = {
    "double": "double",
    "int": "std::int64_t",
    "bool": "bool",
    "string": "QString",
    "bytes": "QByteArray",
    "datetime": "QDateTime",
    "point": "QPointF",
    "color": "SRGBColor",
    "colorNumber": "SRGBColor",
    "id": "std::optional<QString>",
    "json": "JsonValue",
    "jsonmap": "CompactJsonObject",
}

BUILTIN_READ = {
    "double": "json::readDouble",
    "int": "json::readInt",
    "bool": "json::readBool",
    "string": "json::readString",
    "bytes": "json::readBytes",
    "datetime": "json::readDateTime",
    "point": "json::readPoint",
    "color": "json::readColor",
    "colorNumber": "json::readColorNumber",
    "json": "json::readAny",
    "jsonmap": "CompactJsonObject::read",
}

# Both colour types hold 0xAARRGGBB; "color" reads only JSON integers,
# "colorNumber" any number.
COLOR_TYPES = ("color", "colorNumber")
COLOR_HEADER = "<record_kit/color/srgb_color.h>"
# Hexadecimal or decimal; a leading 0 would make C++ read it as octal.
COLOR_LITERAL = re.compile(r"(0[xX][0-9A-Fa-f]+|0|[1-9][0-9]*)[uU]?")


def comment(doc: list[str], indent: str = "") -> list[str]:
    return [f"{indent}//{' ' + line if line else ''}" for line in doc]


def cpp_ident(name: str) -> str:
    return name + "_" if name in CPP_KEYWORDS else name


def upper_first(name: str) -> str:
    return name[:1].upper() + name[1:]


def cstr(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Generator:
    def __init__(self, registry: Registry) -> None:
        self.reg = registry

    # --- types --------------------------------------------------------------

    def decl_of(self, name: str):
        d = self.reg.lookup(name)
        if d is None:
            raise SchemaError(f"unknown type {name}")
        return d

    def cpp_type(self, t: TypeRef, with_optional: bool = True) -> str:
        if t.name in ("list", "map"):
            inner = self.cpp_type(t.item)
            base = f"List<{inner}>" if t.name == "list" else f"Map<{inner}>"
        elif t.name in BUILTIN_CPP:
            base = BUILTIN_CPP[t.name]
            if t.name == "id":
                return base
        else:
            self.decl_of(t.name)
            base = t.name
        if t.optional and with_optional:
            return f"std::optional<{base}>"
        return base

    def member_type(self, f: Field) -> str:
        t = self.cpp_type(f.type)
        return f"Required<{t}>" if f.required else t

    def default_expr(self, f: Field) -> str | None:
        if f.default is None:
            return None
        d = f.default
        if f.type.name == "string" and d.startswith('"'):
            return f"QStringLiteral({d})" if d != '""' else "QString()"
        if f.type.name in COLOR_TYPES:
            return self.color_default(f, d)
        return d

    def color_default(self, f: Field, d: str) -> str:
        """A colour's default is an integer literal of 32 bits at most; the
        colour's constructor is explicit, so it is written out here."""
        m = COLOR_LITERAL.fullmatch(d)
        if m is None or int(m.group(1), 0) > 0xFFFFFFFF:
            raise SchemaError(f"field {f.name}: a colour default is an integer of 32 bits, not {d}")
        return f"SRGBColor({m.group(1)}u)"

    def read_expr(self, t: TypeRef, value: str, key: str, depth: int = 0) -> str:
        """An expression reading a present, non-null JSON value. Nested
        containers get their own names at each depth, so no lambda's
        parameters shadow those of the lambda around it."""
        if t.name == "list" or t.name == "map":
            item = t.item
            item_cpp = self.cpp_type(item)
            suffix = str(depth) if depth else ""
            item_name, key_name = f"item{suffix}", f"k{suffix}"
            body = self.read_item(item, item_name, key_name, depth + 1)
            fn = "json::readList" if t.name == "list" else "json::readMap"
            return (f"{fn}<{item_cpp}>({value}, {key}, "
                    f"[](const json::In& {item_name}, std::string_view {key_name}) "
                    f"{{ (void){key_name}; return {body}; }})")
        if t.name in BUILTIN_READ:
            return f"{BUILTIN_READ[t.name]}({value}, {key})"
        if t.name == "id":
            return f"json::readIdValue({value}, {key})"
        d = self.decl_of(t.name)
        if isinstance(d, Enum):
            return f"read{t.name}({value}, {key})"
        return f"json::readRecord<{t.name}>({value}, {key})"

    def read_item(self, t: TypeRef, value: str, key: str, depth: int = 0) -> str:
        if t.optional:
            inner = self.read_expr(TypeRef(t.name, False, t.item), value, key, depth)
            return (f"({value}.isNull() ? {self.cpp_type(t)}() : "
                    f"{self.cpp_type(t)}({inner}))")
        return self.read_expr(t, value, key, depth)

    def headers_for_type(self, t: TypeRef, own: SchemaFile, out: set[str]) -> None:
        if t.item is not None:
            self.headers_for_type(t.item, own, out)
            return
        if t.name in COLOR_TYPES:
            out.add(COLOR_HEADER)
            return
        if t.name in BUILTIN_TYPES or t.name in ("list", "map"):
            return
        d = self.decl_of(t.name)
        if isinstance(d, Extern):
            out.add(d.header)
        elif d.file is not own:
            out.add(f"<{d.file.rel}.h>")

    # --- emitting -----------------------------------------------------------

    def generate(self, sf: SchemaFile) -> tuple[str, str]:
        h: list[str] = []
        c: list[str] = []
        includes = {"<record_kit/core/value_ops.h>", "<record_kit/json/compact_json_object.h>"}
        for d in sf.decls:
            fields = []
            if isinstance(d, Record):
                fields = d.fields
            elif isinstance(d, Union):
                fields = d.prefix + d.suffix
                for k in d.kinds:
                    if k.record.file is not sf:
                        includes.add(f"<{k.record.file.rel}.h>")
            for f in fields:
                self.headers_for_type(f.type, sf, includes)
        h.append("// Generated from " + sf.rel + ".rec; do not edit.")
        h += comment(sf.doc)
        h.append("#pragma once")
        h.append("")
        for inc in sorted(includes) + [i for i in sf.includes if i not in includes]:
            h.append(f"#include {inc}")
        h += ["", "#include <QString>", "", "#include <cstdint>", "#include <memory>",
              "#include <optional>", "#include <string>", "#include <string_view>",
              "#include <variant>", ""]
        h.append("namespace quillet {")
        h.append("class JsonWriter;")
        h.append("namespace json { class In; }")
        if any(isinstance(d, Record) and self.pref_fields(d) for d in sf.decls):
            h.append("class PreferencesStore;")
            h.append("class PreferenceChanges;")
        h.append("}  // namespace quillet")
        h.append("")
        h.append(f"namespace {sf.namespace} {{")
        h.append("")

        c.append("// Generated from " + sf.rel + ".rec; do not edit.")
        c.append(f"#include <{sf.rel}.h>")
        c.append("")
        c.append("#include <record_kit/json/json_in.h>")
        c.append("#include <record_kit/json/json_read.h>")
        c.append("#include <record_kit/json/json_write.h>")
        c.append("#include <record_kit/json/json_writer.h>")
        for s in sf.sources:
            c.append(f"#include {s}")
        c.append("")
        # The generated code itself (not the headers above) keeps to stricter
        # warnings than the build's, so a generator change cannot bring back
        # shadowed names or casts to a value's own type.
        c.append("#pragma GCC diagnostic push")
        c.append("#if defined(__GNUC__) && !defined(__clang__)")
        c.append("#pragma GCC diagnostic error \"-Wshadow\"")
        c.append("#pragma GCC diagnostic error \"-Wuseless-cast\"")
        c.append("#endif")
        c.append("")
        c.append(f"namespace {sf.namespace} {{")
        c.append("")

        # Forward declarations let records of one file refer to each other.
        names = [d.name for d in sf.decls if isinstance(d, (Record, Union))]
        for n in names:
            h.append(f"class {n};")
        if names:
            h.append("")

        for d in self.ordered(sf):
            if isinstance(d, Enum):
                self.emit_enum(d, h, c)
            elif isinstance(d, Record):
                self.emit_record(d, h, c)
            elif isinstance(d, Union):
                self.emit_union(d, h, c)
        h.append(f"}}  // namespace {sf.namespace}")
        h.append("")
        for d in sf.decls:
            if isinstance(d, (Record, Union)):
                q = f"{sf.namespace}::{d.name}"
                h.append(f"template <> struct std::hash<{q}> {{")
                h.append(f"  std::size_t operator()(const {q}& v) const {{ return v.hash(); }}")
                h.append("};")
        c.append(f"}}  // namespace {sf.namespace}")
        c.append("")
        c.append("#pragma GCC diagnostic pop")
        c.append("")
        return "\n".join(h) + "\n", "\n".join(c)

    def ordered(self, sf: SchemaFile) -> list:
        """Declarations in an order where every class comes after the classes
        of the same file that it holds by value."""
        local = {d.name: d for d in sf.decls}
        done: list = []
        done_ids: set[int] = set()
        visiting: set[str] = set()

        def needs(d) -> list[str]:
            out = []
            if isinstance(d, Record):
                for f in d.fields:
                    if f.type.item is None and f.type.name in local:
                        out.append(f.type.name)
            elif isinstance(d, Union):
                out += [k.record.name for k in d.kinds if k.record.name in local]
                for f in d.prefix + d.suffix:
                    if f.type.item is None and f.type.name in local:
                        out.append(f.type.name)
            return out

        def visit(d) -> None:
            if id(d) in done_ids:
                return
            if d.name in visiting:
                raise SchemaError(f"{sf.rel}: {d.name} holds itself by value")
            visiting.add(d.name)
            for name in needs(d):
                visit(local[name])
            visiting.discard(d.name)
            done.append(d)
            done_ids.add(id(d))

        for d in sf.decls:
            visit(d)
        return done

    # --- enums ----------------------------------------------------------------

    def emit_enum(self, e: Enum, h: list[str], c: list[str]) -> None:
        n = e.name
        h += comment(e.doc)
        h.append(f"enum class {n} {{ " + ", ".join(cpp_ident(v) for v, _ in e.values) + " };")
        h.append("")
        h.append(f"// \"{n}.<name>\", the way the model prints values.")
        h.append(f"QString toString({n} value);")
        h.append(f"// The name stored in JSON.")
        h.append(f"std::string_view jsonName({n} value);")
        h.append(f"// The value whose JSON name is name, if any.")
        h.append(f"std::optional<{n}> {n[0].lower() + n[1:]}FromJsonName(std::string_view name);")
        h.append(f"// Every value, in declaration order.")
        h.append(f"const std::vector<{n}>& all{n}Values();")
        h.append(f"// Reads a JSON string naming a value; throws JsonArgumentError for other names.")
        h.append(f"{n} read{n}(const json::In& value, std::string_view key);")
        h += e.after
        h.append("")
        names = ", ".join(j for _, j in e.values)
        c.append(f"QString toString({n} value) {{")
        c.append("  switch (value) {")
        for v, _ in e.values:
            c.append(f"    case {n}::{cpp_ident(v)}: return QStringLiteral(\"{n}.{v}\");")
        c.append("  }")
        c.append("  return QString();")
        c.append("}")
        c.append("")
        c.append(f"std::string_view jsonName({n} value) {{")
        c.append("  switch (value) {")
        for v, j in e.values:
            c.append(f"    case {n}::{cpp_ident(v)}: return {cstr(j)};")
        c.append("  }")
        c.append("  return {};")
        c.append("}")
        c.append("")
        fn = n[0].lower() + n[1:] + "FromJsonName"
        c.append(f"std::optional<{n}> {fn}(std::string_view name) {{")
        for v, j in e.values:
            c.append(f"  if (name == {cstr(j)}) return {n}::{cpp_ident(v)};")
        c.append("  return std::nullopt;")
        c.append("}")
        c.append("")
        c.append(f"const std::vector<{n}>& all{n}Values() {{")
        c.append(f"  static const std::vector<{n}> values{{" +
                 ", ".join(f"{n}::{cpp_ident(v)}" for v, _ in e.values) + "};")
        c.append("  return values;")
        c.append("}")
        c.append("")
        c.append(f"{n} read{n}(const json::In& value, std::string_view key) {{")
        c.append(f"  if (!value.isString()) json::throwNotOneOf(value, {cstr(names)});")
        c.append("  auto name = json::readStringView(value, key);")
        c.append(f"  if (auto v = {fn}(name)) return *v;")
        c.append(f"  json::throwNotOneOf(name, {cstr(names)});")
        c.append("}")
        c.append("")

    # --- records --------------------------------------------------------------

    @staticmethod
    def positional(r: Record) -> bool:
        """Small value records also get a constructor taking the fields in order."""
        if not (r.value and r.fields and len(r.fields) <= 6):
            return False
        required = [f.required for f in r.fields]
        # Required fields must all come first.
        return required == sorted(required, reverse=True)

    def string_form_name(self, r: Record) -> str:
        if r.union is not None:
            return f"{r.union.name}.{r.variant_name or r.type_value}"
        return r.name

    def emit_record(self, r: Record, h: list[str], c: list[str]) -> None:
        self.emit_record_class(r, h)
        self.emit_record_values(r, c)
        self.emit_record_writer(r, c)
        self.emit_record_reader(r, c)
        self.emit_from_json_text(r.name, c)
        self.emit_preferences(r, c)

    def emit_record_class(self, r: Record, h: list[str]) -> None:
        n = r.name
        fields = r.fields
        has_required = any(f.required for f in fields)
        h += comment(r.doc)
        h.append(f"class {n} {{")
        h.append(" public:")
        h.append("  struct Fields {")
        for f in fields:
            d = self.default_expr(f)
            init = f" = {d}" if d is not None else ""
            if f.default is None and not f.required:
                init = ""
            h += comment(f.doc, "    ")
            h.append(f"    {self.member_type(f)} {cpp_ident(f.name)}{init};")
        h.append("  };")
        h.append("")
        if r.type_value is not None:
            h.append(f"  static constexpr std::string_view kTypeValue = {cstr(r.type_value)};")
            h.append("")
        if not has_required:
            h.append(f"  {n}();")
        h.append(f"  {n}(Fields fields);  // NOLINT: implicit, so {{.field = value}} builds one")
        if self.positional(r):
            params = []
            seen_default = False
            # Without required fields the first one takes no default, so that
            # this constructor and the default one stay apart.
            no_required = not has_required
            for i, f in enumerate(fields):
                t = self.cpp_type(f.type)
                d = self.default_expr(f)
                if (f.required and not seen_default) or (no_required and i == 0):
                    params.append(f"{t} {cpp_ident(f.name)}")
                else:
                    seen_default = True
                    params.append(f"{t} {cpp_ident(f.name)} = {d if d is not None else '{}'}")
            h.append(f"  {'explicit ' if len(params) == 1 else ''}{n}({', '.join(params)});")
        h.append("")
        for f in fields:
            h.append(f"  const {self.cpp_type(f.type)}& {cpp_ident(f.name)}() const {{ return unwrapRequired(d().{cpp_ident(f.name)}); }}")
        h.append("  const Fields& fields() const { return d(); }")
        h.append("")
        for f in fields:
            h.append(f"  {n} with{upper_first(f.name)}({self.cpp_type(f.type)} value) const;")
        h.append("  // A copy changed by fn, which edits a copy of the fields.")
        h.append("  template <class Fn>")
        h.append(f"  {n} modified(Fn&& fn) const {{")
        h.append("    Fields copy = d();")
        h.append("    fn(copy);")
        h.append(f"    return {n}(std::move(copy));")
        h.append("  }")
        h.append("")
        if r.identity:
            h.append("  // Compares by identity: copies of one record are equal, separately built ones are not.")
        h.append(f"  bool operator==(const {n}& other) const;")
        if r.identity:
            h.append("  // Whether every field equals other's (value equality, which == does not give).")
            h.append(f"  bool sameFields(const {n}& other) const;")
        h.append("  std::size_t hash() const;")
        h.append("  QString toString() const;")
        h.append("")
        h.append("  void writeJson(JsonWriter& writer) const;")
        h.append("  std::string toJsonText() const;")
        h.append(f"  static {n} fromJson(const json::In& object);")
        h.append(f"  static {n} fromJsonText(std::string_view text);")
        if self.pref_fields(r):
            h.append("")
            h.append("  // The stored form in a preferences store: one key per stored field.")
            h.append(f"  static {n} fromPreferences(const PreferencesStore& prefs);")
            h.append("  void writePreferences(PreferenceChanges& changes) const;")
            h.append("  // The preference keys of the stored fields, in declaration order.")
            h.append("  static const std::vector<std::string_view>& preferenceKeys();")
        if r.methods:
            h.append("")
            h += ["  " + m if m else "" for m in r.methods]
        h.append("")
        h.append(" private:")
        if r.value:
            h.append("  const Fields& d() const { return d_; }")
            h.append("  Fields d_;")
        else:
            h.append("  const Fields& d() const { return *d_; }")
            h.append("  std::shared_ptr<const Fields> d_;")
        h.append("};")
        h.append("")
        h += r.after
        if r.after:
            h.append("")

    def emit_record_values(self, r: Record, c: list[str]) -> None:
        """Constructors, copy-with, equality, hash and the string form."""
        n = r.name
        fields = r.fields
        has_required = any(f.required for f in fields)
        store = (lambda e: e) if r.value else (lambda e: f"std::make_shared<const Fields>({e})")
        if not has_required:
            if r.value or r.identity:
                c.append(f"{n}::{n}() : d_({store('Fields{}')}) {{}}")
            else:
                # Default records share one instance: building one allocates nothing.
                c.append(f"{n}::{n}() {{")
                c.append("  static const auto defaults = std::make_shared<const Fields>();")
                c.append("  d_ = defaults;")
                c.append("}")
        c.append(f"{n}::{n}(Fields fields) : d_({store('std::move(fields)')}) {{}}")
        if self.positional(r):
            params = ", ".join(f"{self.cpp_type(f.type)} {cpp_ident(f.name)}" for f in fields)
            inits = ", ".join(f".{cpp_ident(f.name)} = std::move({cpp_ident(f.name)})" for f in fields)
            c.append(f"{n}::{n}({params}) : d_(Fields{{{inits}}}) {{}}")
        c.append("")
        for f in fields:
            fid = cpp_ident(f.name)
            c.append(f"{n} {n}::with{upper_first(f.name)}({self.cpp_type(f.type)} value) const {{")
            c.append("  Fields copy = d();")
            c.append(f"  copy.{fid} = std::move(value);")
            c.append(f"  return {n}(std::move(copy));")
            c.append("}")
            c.append("")
        # Equality.
        c.append(f"bool {n}::operator==(const {n}& other) const {{")
        if r.identity:
            if r.value:
                raise SchemaError(f"{n}: identity records cannot be value records")
            c.append("  return d_ == other.d_;")
            c.append("}")
            c.append("")
            c.append(f"bool {n}::sameFields(const {n}& other) const {{")
        # Value equality: operator== itself, or sameFields of an identity record.
        if not r.value:
            c.append("  if (d_ == other.d_) return true;")
        if fields:
            parts = [f"{f.eq or 'equalValues'}(unwrapRequired(d().{cpp_ident(f.name)}), unwrapRequired(other.d().{cpp_ident(f.name)}))"
                     for f in fields]
            c.append("  return " + "\n      && ".join(parts) + ";")
        else:
            c.append("  (void)other;")
            c.append("  return true;")
        c.append("}")
        c.append("")
        c.append(f"std::size_t {n}::hash() const {{")
        if r.identity:
            c.append("  return std::hash<const void*>{}(d_.get());")
        else:
            c.append(f"  std::size_t seed = qHash(QStringLiteral({cstr(n)}));")
            for f in fields:
                c.append(f"  seed = hashCombine(seed, {f.hash or 'hashValue'}(unwrapRequired(d().{cpp_ident(f.name)})));")
            c.append("  return seed;")
        c.append("}")
        c.append("")
        c.append(f"QString {n}::toString() const {{")
        c.append(f"  QString out = QStringLiteral({cstr(self.string_form_name(r) + '(')});")
        for i, f in enumerate(fields):
            sep = ", " if i else ""
            c.append(f"  out += QStringLiteral({cstr(sep + f.name + ': ')});")
            c.append(f"  appendValue(out, unwrapRequired(d().{cpp_ident(f.name)}));")
        c.append("  out += u')';")
        c.append("  return out;")
        c.append("}")
        c.append("")
    def emit_record_writer(self, r: Record, c: list[str]) -> None:
        n = r.name
        c.append(f"void {n}::writeJson(JsonWriter& writer) const {{")
        c.append("  writer.beginObject();")
        # Local fields stay out of JSON; the reader skips them too.
        wire = [f for f in r.fields if not f.local]
        for f in wire:
            c.append(f"  writer.key({cstr(f.json_key)});")
            value = f"unwrapRequired(d().{cpp_ident(f.name)})"
            if f.write:
                c.append(f"  {f.write}(writer, {value});")
            else:
                c.append(f"  json::write(writer, {value});")
        if r.type_value is not None and not r.union.untagged:
            c.append("  writer.key(\"type\");")
            c.append("  writer.value(kTypeValue);")
        c.append("  writer.endObject();")
        c.append("}")
        c.append("")
        self.emit_to_json_text(n, c)

    def emit_record_reader(self, r: Record, c: list[str]) -> None:
        n = r.name
        wire = [f for f in r.fields if not f.local]
        keys = [f.json_key for f in wire]
        tagged = r.type_value is not None and not r.union.untagged
        if tagged:
            keys.append("type")
        c.append(f"{n} {n}::fromJson(const json::In& object) {{")
        c.append(f"  json::expectObject(object, {cstr(n)});")
        if keys:
            c.append(f"  std::optional<json::In> found[{len(keys)}];")
            c.append("  for (json::ObjectCursor cursor(object); cursor.next();) {")
            c.append("    const std::string_view key = cursor.key();")
            c.append("    int index = -1;")
            for i, k in enumerate(keys):
                kw = "if" if i == 0 else "else if"
                c.append(f"    {kw} (key == {cstr(k)}) index = {i};")
            # A key given twice keeps its last value, as the extra map does.
            c.append("    if (index >= 0) found[index] = cursor.value();")
            c.append("  }")
        required = [(i, f) for i, f in enumerate(wire) if f.required]
        inits = []
        for i, f in required:
            if f.missing:
                read = self.field_read(f, f"*found[{i}]")
                inits.append(f".{cpp_ident(f.name)} = json::present(found[{i}]) ? {read} "
                             f": {self.cpp_type(f.type)}{{{f.missing}}}")
                continue
            value = f"json::requireValue(found[{i}], {cstr(f.json_key)})"
            inits.append(f".{cpp_ident(f.name)} = {self.field_read(f, value)}")
        c.append(f"  Fields fields{{{', '.join(inits)}}};")
        for i, f in enumerate(wire):
            if f.required:
                continue
            fid = cpp_ident(f.name)
            key = cstr(f.json_key)
            if f.type.name == "id":
                c.append(f"  fields.{fid} = json::readId(found[{i}], {key});")
            elif f.type.optional:
                c.append(f"  if (json::present(found[{i}])) fields.{fid} = {self.field_read(f, f'*found[{i}]')};")
                # Missing or null gives the default, which is absent unless one is given.
                if f.default is None:
                    c.append(f"  else fields.{fid} = std::nullopt;")
            else:
                c.append(f"  if (json::present(found[{i}])) fields.{fid} = {self.field_read(f, f'*found[{i}]')};")
        if tagged:
            c.append(f"  json::checkTypeValue(found[{len(keys) - 1}]);")
        if r.check:
            c.append(f"  {r.check}(fields);")
        if r.shared and not r.value and not r.identity:
            c.append(f"  {n} read(std::move(fields));")
            c.append("  // Many elements hold the same one: equal reads share a copy.")
            c.append(f"  thread_local std::optional<{n}> last;")
            c.append("  if (last && *last == read) return *last;")
            c.append("  last = read;")
            c.append("  return read;")
        else:
            c.append(f"  return {n}(std::move(fields));")
        c.append("}")
        c.append("")

    @staticmethod
    def pref_fields(r: Record) -> list[Field]:
        return [f for f in r.fields if f.pref]

    def emit_preferences(self, r: Record, c: list[str]) -> None:
        stored = self.pref_fields(r)
        if not stored:
            return
        n = r.name
        if any(f.required for f in r.fields):
            raise SchemaError(f"{n}: a record with @pref fields needs a default for every field")
        c.append(f"{n} {n}::fromPreferences(const PreferencesStore& prefs) {{")
        c.append("  Fields fields;")
        for f in stored:
            fid = cpp_ident(f.name)
            key = cstr(f.pref)
            d = self.reg.lookup(f.type.name)
            if f.pref_read:
                c.append(f"  fields.{fid} = {f.pref_read}(prefs, {key}, std::move(fields.{fid}));")
            elif isinstance(d, Enum):
                if f.type.optional:
                    raise SchemaError(f"{n}.{f.name}: optional enumerations need @prefread")
                fn = d.name[0].lower() + d.name[1:] + "FromJsonName"
                c.append(f"  fields.{fid} = readPreferenceEnum(prefs, {key}, fields.{fid}, &{fn});")
            else:
                c.append(f"  fields.{fid} = readPreference(prefs, {key}, std::move(fields.{fid}));")
        c.append(f"  return {n}(std::move(fields));")
        c.append("}")
        c.append("")
        c.append(f"void {n}::writePreferences(PreferenceChanges& changes) const {{")
        for f in stored:
            value = f"d().{cpp_ident(f.name)}"
            key = cstr(f.pref)
            if f.pref_write:
                c.append(f"  {f.pref_write}(changes, {key}, {value});")
            elif isinstance(self.reg.lookup(f.type.name), Enum):
                c.append(f"  writePreferenceEnum(changes, {key}, jsonName({value}));")
            else:
                c.append(f"  writePreference(changes, {key}, {value});")
        c.append("}")
        c.append("")
        c.append(f"const std::vector<std::string_view>& {n}::preferenceKeys() {{")
        c.append("  static const std::vector<std::string_view> keys{" +
                 ", ".join(cstr(f.pref) for f in stored) + "};")
        c.append("  return keys;")
        c.append("}")
        c.append("")

    @staticmethod
    def emit_to_json_text(n: str, c: list[str]) -> None:
        c.append(f"std::string {n}::toJsonText() const {{")
        c.append("  std::string out;")
        c.append("  JsonWriter writer(out);")
        c.append("  writeJson(writer);")
        c.append("  return out;")
        c.append("}")
        c.append("")

    @staticmethod
    def emit_from_json_text(n: str, c: list[str]) -> None:
        c.append(f"{n} {n}::fromJsonText(std::string_view text) {{")
        c.append("  auto document = json::Document::parse(text);")
        c.append("  return fromJson(document.root());")
        c.append("}")
        c.append("")

    def field_read(self, f: Field, value: str) -> str:
        key = cstr(f.json_key)
        if f.read:
            return f"{f.read}({value}, {key})"
        return self.read_expr(TypeRef(f.type.name, False, f.type.item), value, key)

    # --- unions ---------------------------------------------------------------

    def emit_union(self, u: Union, h: list[str], c: list[str]) -> None:
        self.emit_union_class(u, h)
        self.emit_union_source(u, c)

    def emit_union_class(self, u: Union, h: list[str]) -> None:
        n = u.name
        kinds = [k.record.name for k in u.kinds]
        common = u.prefix + u.suffix
        h += comment(u.doc)
        h.append(f"class {n} {{")
        h.append(" public:")
        h.append(f"  using Variant = std::variant<{', '.join(kinds)}>;")
        h.append("")
        for k in kinds:
            h.append(f"  {n}({k} value);  // NOLINT: every kind is a {n}")
        h.append(f"  {n}(const {n}& other);")
        h.append(f"  {n}({n}&& other) noexcept;")
        h.append(f"  {n}& operator=(const {n}& other);")
        h.append(f"  {n}& operator=({n}&& other) noexcept;")
        h.append(f"  ~{n}();")
        h.append("")
        h.append("  const Variant& variant() const { return v_; }")
        h.append("  template <class T>")
        h.append("  bool is() const { return std::holds_alternative<T>(v_); }")
        h.append("  template <class T>")
        h.append("  const T* as() const { return std::get_if<T>(&v_); }")
        h.append("  template <class Fn>")
        h.append("  decltype(auto) visit(Fn&& fn) const { return std::visit(std::forward<Fn>(fn), v_); }")
        h.append("  // The \"type\" value of the kind.")
        h.append("  std::string_view typeValue() const;")
        h.append("")
        for f in common:
            t = self.cpp_type(f.type)
            h += comment(f.doc, "  ")
            h.append(f"  const {t}& {cpp_ident(f.name)}() const;")
        for f in common:
            t = self.cpp_type(f.type)
            h.append(f"  {n} with{upper_first(f.name)}({t} value) const;")
        if common:
            h.append("")
        h.append(f"  bool operator==(const {n}& other) const;")
        identity = all(k.record.identity for k in u.kinds)
        if identity:
            h.append("  // The same kind with every field equal (value equality, which == does not give).")
            h.append(f"  bool sameFields(const {n}& other) const;")
        h.append("  std::size_t hash() const;")
        h.append("  QString toString() const;")
        h.append("")
        h.append("  void writeJson(JsonWriter& writer) const;")
        h.append("  std::string toJsonText() const;")
        h.append(f"  // Reads the kind that \"type\" names; throws JsonUnionError naming {n} otherwise.")
        h.append(f"  static {n} fromJson(const json::In& object);")
        h.append(f"  static {n} fromJsonText(std::string_view text);")
        if u.methods:
            h.append("")
            h += ["  " + m if m else "" for m in u.methods]
        h.append("")
        h.append(" private:")
        h.append("  Variant v_;")
        h.append("};")
        h.append("")
        h += u.after
        if u.after:
            h.append("")

    def emit_union_source(self, u: Union, c: list[str]) -> None:
        n = u.name
        kinds = [k.record.name for k in u.kinds]
        common = u.prefix + u.suffix
        identity = all(k.record.identity for k in u.kinds)
        for k in kinds:
            c.append(f"{n}::{n}({k} value) : v_(std::move(value)) {{}}")
        # The variant's copy, move and destruction are instantiated here once,
        # not in every file that passes the union around.
        c.append(f"{n}::{n}(const {n}&) = default;")
        c.append(f"{n}::{n}({n}&&) noexcept = default;")
        c.append(f"{n}& {n}::operator=(const {n}&) = default;")
        c.append(f"{n}& {n}::operator=({n}&&) noexcept = default;")
        c.append(f"{n}::~{n}() = default;")
        c.append("")
        c.append(f"std::string_view {n}::typeValue() const {{")
        self.emit_kind_switch(kinds, c, lambda i, k: f"return {k}::kTypeValue;")
        c.append("}")
        c.append("")
        for f in common:
            t = self.cpp_type(f.type)
            fid = cpp_ident(f.name)
            with_name = f"with{upper_first(f.name)}"
            c.append(f"const {t}& {n}::{fid}() const {{")
            self.emit_kind_switch(kinds, c, lambda i, k: f"return {self.alternative(i)}->{fid}();")
            c.append("}")
            c.append("")
            c.append(f"{n} {n}::{with_name}({t} value) const {{")
            self.emit_kind_switch(
                kinds, c, lambda i, k: f"return {self.alternative(i)}->{with_name}(std::move(value));")
            c.append("}")
            c.append("")
        c.append(f"bool {n}::operator==(const {n}& other) const {{")
        c.append("  if (v_.index() != other.v_.index()) return false;")
        self.emit_kind_switch(
            kinds, c, lambda i, k: f"return *{self.alternative(i)} == *{self.alternative(i, 'other.v_')};")
        c.append("}")
        c.append("")
        if identity:
            c.append(f"bool {n}::sameFields(const {n}& other) const {{")
            c.append("  if (v_.index() != other.v_.index()) return false;")
            self.emit_kind_switch(
                kinds, c,
                lambda i, k: f"return {self.alternative(i)}->sameFields(*{self.alternative(i, 'other.v_')});")
            c.append("}")
            c.append("")
        c.append(f"std::size_t {n}::hash() const {{")
        self.emit_kind_switch(
            kinds, c, lambda i, k: f"return hashCombine(v_.index(), {self.alternative(i)}->hash());")
        c.append("}")
        c.append("")
        c.append(f"QString {n}::toString() const {{")
        self.emit_kind_switch(kinds, c, lambda i, k: f"return {self.alternative(i)}->toString();")
        c.append("}")
        c.append("")
        c.append(f"void {n}::writeJson(JsonWriter& writer) const {{")
        self.emit_kind_switch(kinds, c, lambda i, k: f"return {self.alternative(i)}->writeJson(writer);")
        c.append("}")
        c.append("")
        self.emit_to_json_text(n, c)
        c.append(f"{n} {n}::fromJson(const json::In& object) {{")
        if u.untagged:
            # One kind and no discriminator: a "type" key is ignored like any unknown key.
            c.append(f"  return {u.kinds[0].record.name}::fromJson(object);")
        else:
            c.append(f"  json::expectObject(object, {cstr(n)});")
            c.append("  const auto type = json::findLast(object, \"type\");")
            c.append("  if (type && type->isString()) {")
            c.append("    const std::string_view value = type->stringView();")
            for k in u.kinds:
                c.append(f"    if (value == {cstr(k.type_value)}) return {k.record.name}::fromJson(object);")
            c.append("  }")
            c.append(f"  json::throwInvalidUnionType(type, {cstr(n)});")
        c.append("}")
        c.append("")
        self.emit_from_json_text(n, c)


    @staticmethod
    def alternative(index: int, variant: str = "v_") -> str:
        return f"std::get_if<{index}>(&{variant})"

    @staticmethod
    def emit_kind_switch(kinds: list[str], c: list[str], body) -> None:
        """One switch over the variant's index, with body(index, kind) as the
        statement of each kind: a single dispatch instead of a std::visit,
        whose instantiation costs far more to compile. A union only ever
        holds one of its kinds, so the last one is the default."""
        c.append("  switch (v_.index()) {")
        for i, k in enumerate(kinds[:-1]):
            c.append(f"    case {i}: {body(i, k)}")
        c.append(f"    default: {body(len(kinds) - 1, kinds[-1])}")
        c.append("  }")


def write_if_changed(path: Path, text: str) -> None:
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--root", required=True, type=Path)
    ap.add_argument("--out", required=True, type=Path)
    ap.add_argument("--stamp", type=Path)
    ap.add_argument("schemas", nargs="+", type=Path)
    args = ap.parse_args(argv)

    try:
        reg = Registry()
        own = [parse_file(p, args.root) for p in args.schemas]
        for sf in own:
            reg.add(sf)
        # Imported schemas of other packages, and what they import, for lookup only.
        pending = [i for sf in own for i in sf.imports]
        seen = {sf.rel for sf in own}
        imported = []
        while pending:
            rel = pending.pop()
            rel_key = rel[:-4] if rel.endswith(".rec") else rel
            if rel_key in seen:
                continue
            seen.add(rel_key)
            sf = parse_file(args.root / (rel_key + ".rec"), args.root)
            reg.add(sf)
            imported.append(sf)
            pending += sf.imports
        reg.link(own)
        gen = Generator(reg)
        for sf in own:
            header, source = gen.generate(sf)
            write_if_changed(args.out / (sf.rel + ".h"), header)
            write_if_changed(args.out / (sf.rel + ".cpp"), source)
    except SchemaError as e:
        print(f"recgen: {e}", file=sys.stderr)
        return 1
    if args.stamp:
        args.stamp.parent.mkdir(parents=True, exist_ok=True)
        args.stamp.write_text("")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
