#!/usr/bin/env python3
"""Generates both sides of a byte-level bridge from one description.

    wiregen.py --root SRC --out GEN [--stamp FILE] description.wire

SRC/pkg/dir/name.wire becomes, under GEN/pkg/dir/:
  name_model.h / .cpp   the records and unions (equality, hash, text form)
  name_wire.h / .cpp    their wire writers and readers, the calls' ids,
                        argument and result encodings, and the content hash

The description format is told at the top of the .wire file. The wire
carries no names: both sides walk the same tree in the declared order.
Files whose text is unchanged are not rewritten.
"""

from __future__ import annotations

import argparse
import re
import sys
import zlib
from dataclasses import dataclass, field
from pathlib import Path

SCALARS = {
    "bool": ("bool", "Bool", 1),
    "uint8": ("std::uint8_t", "U8", 1),
    "uint16": ("std::uint16_t", "U16", 2),
    "uint32": ("std::uint32_t", "U32", 4),
    "int32": ("std::int32_t", "I32", 4),
    "uint64": ("std::uint64_t", "U64", 8),
    "float32": ("float", "F32", 4),
}


class WireError(Exception):
    pass


@dataclass
class Type:
    kind: str  # scalar, text, bytes, list, optional, named
    name: str = ""
    item: "Type | None" = None

    def canonical(self) -> str:
        if self.kind in ("list", "optional"):
            return f"{self.kind}<{self.item.canonical()}>"
        return self.name if self.kind in ("scalar", "named") else self.kind


@dataclass
class Field:
    name: str
    type: Type


@dataclass
class Record:
    name: str
    fields: list = field(default_factory=list)


@dataclass
class Variant:
    name: str
    payload: str | None


@dataclass
class Union:
    name: str
    variants: list = field(default_factory=list)


@dataclass
class Call:
    id: int
    name: str
    args: list
    result: str
    error: str | None


def parse_type(text: str) -> Type:
    text = text.strip()
    m = re.fullmatch(r"(list|optional)<(.+)>", text)
    if m:
        return Type(m.group(1), item=parse_type(m.group(2)))
    if text in SCALARS:
        return Type("scalar", text)
    if text in ("text", "bytes"):
        return Type(text, text)
    if re.fullmatch(r"[A-Z][A-Za-z0-9]*", text):
        return Type("named", text)
    raise WireError(f"unknown type {text!r}")


def parse(text: str):
    types: dict[str, Record | Union] = {}
    order: list[str] = []
    calls: list[Call] = []
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        try:
            if not line.startswith(" "):
                current = None
                words = line.split()
                if words[0] in ("record", "union") and len(words) == 2:
                    current = Record(words[1]) if words[0] == "record" else Union(words[1])
                    if words[1] in types:
                        raise WireError(f"{words[1]} is declared twice")
                    types[words[1]] = current
                    order.append(words[1])
                elif words[0] == "call":
                    m = re.fullmatch(r"call (\d+) (\w+)\((.*)\) -> (\w+)(?: \| (\w+))?", line)
                    if not m:
                        raise WireError("a call reads: call ID name(arg: type, ...) -> result | error")
                    args = []
                    for part in filter(None, (p.strip() for p in m.group(3).split(","))):
                        name, kind = part.split(":", 1)
                        args.append(Field(name.strip(), parse_type(kind)))
                    calls.append(Call(int(m.group(1)), m.group(2), args, m.group(4), m.group(5)))
                else:
                    raise WireError(f"unexpected line {line!r}")
            elif isinstance(current, Record):
                name, kind = line.strip().split(":", 1)
                current.fields.append(Field(name.strip(), parse_type(kind)))
            elif isinstance(current, Union):
                if ":" in line:
                    name, payload = line.strip().split(":", 1)
                    current.variants.append(Variant(name.strip(), payload.strip()))
                else:
                    current.variants.append(Variant(line.strip(), None))
            else:
                raise WireError("an indented line outside a record or union")
        except (WireError, ValueError) as error:
            raise WireError(f"line {number}: {error}") from None
    for name in order:
        decl = types[name]
        for used in uses(decl):
            if used not in types:
                raise WireError(f"{name} uses the undeclared {used}")
    for call in calls:
        for result in (call.result, call.error):
            if result not in (None, "none", "text") and result not in types:
                raise WireError(f"call {call.name} returns the undeclared {result}")
    return types, order, calls


def named_in(t: Type):
    if t.kind == "named":
        yield t.name, True
    elif t.kind == "optional":
        for name, _ in named_in(t.item):
            yield name, True
    elif t.kind == "list":
        for name, _ in named_in(t.item):
            yield name, False


def uses(decl):
    if isinstance(decl, Record):
        for f in decl.fields:
            for name, _ in named_in(f.type):
                yield name
    else:
        for v in decl.variants:
            if v.payload:
                yield v.payload


def strong_uses(decl):
    """Types that must be complete before decl is defined (a list may hold an incomplete one)."""
    if isinstance(decl, Record):
        for f in decl.fields:
            for name, strong in named_in(f.type):
                if strong:
                    yield name
    else:
        for v in decl.variants:
            if v.payload:
                yield v.payload


def definition_order(types, order):
    done: list[str] = []
    state: dict[str, int] = {}

    def visit(name, path):
        if state.get(name) == 2:
            return
        if state.get(name) == 1:
            raise WireError("types hold each other directly: " + " -> ".join(path + [name]))
        state[name] = 1
        for used in strong_uses(types[name]):
            visit(used, path + [name])
        state[name] = 2
        done.append(name)

    for name in order:
        visit(name, [])
    return done


def camel(name: str) -> str:
    return name[0].upper() + name[1:]


def cpp_type(t: Type) -> str:
    if t.kind == "scalar":
        return SCALARS[t.name][0]
    if t.kind == "text":
        return "std::string"
    if t.kind == "bytes":
        return "std::vector<std::uint8_t>"
    if t.kind == "list":
        return f"std::vector<{cpp_type(t.item)}>"
    if t.kind == "optional":
        return f"std::optional<{cpp_type(t.item)}>"
    return t.name


def default_init(t: Type) -> str:
    if t.kind == "scalar":
        return " = false" if t.name == "bool" else " = 0"
    return ""


def min_size(t: Type, types, seen=()) -> int:
    """The fewest bytes any value of t takes on the wire."""
    if t.kind == "scalar":
        return SCALARS[t.name][2]
    if t.kind in ("text", "bytes", "list"):
        return 4
    if t.kind == "optional":
        return 1
    return min_size_named(t.name, types, seen)


def min_size_named(name, types, seen=()):
    if name in seen:
        return 0
    decl = types[name]
    if isinstance(decl, Record):
        return sum(min_size(f.type, types, seen + (name,)) for f in decl.fields)
    return 4 + min((min_size_named(v.payload, types, seen + (name,)) if v.payload else 0) for v in decl.variants)


def content_hash(types, order, calls) -> int:
    parts = []
    for name in order:
        decl = types[name]
        if isinstance(decl, Record):
            parts.append(f"record {name} " + ",".join(f"{f.name}:{f.type.canonical()}" for f in decl.fields))
        else:
            parts.append(f"union {name} " + ",".join(f"{v.name}:{v.payload or ''}" for v in decl.variants))
    for call in calls:
        args = ",".join(f"{a.name}:{a.type.canonical()}" for a in call.args)
        parts.append(f"call {call.id} {call.name}({args})->{call.result}|{call.error or ''}")
    value = zlib.crc32("\n".join(parts).encode())
    return value - (1 << 32) if value >= (1 << 31) else value


HEADER_NOTE = "// Generated by tools/wiregen from {source}; do not edit.\n"


class Generator:
    def __init__(self, types, order, calls, source, include_base, namespace):
        self.types = types
        self.order = order
        self.calls = calls
        self.source = source
        self.base = include_base
        self.ns = namespace
        self.defs = definition_order(types, order)

    # --- model -------------------------------------------------------------

    def model_header(self) -> str:
        out = [HEADER_NOTE.format(source=self.source), "#pragma once\n",
               "#include <cstddef>\n#include <cstdint>\n#include <optional>\n#include <string>\n"
               "#include <utility>\n#include <variant>\n#include <vector>\n\n",
               f"namespace {self.ns} {{\n\n"]
        for name in self.order:
            out.append(f"struct {name};\n")
        out.append("\n")
        for name in self.defs:
            decl = self.types[name]
            out.append(self.record_decl(decl) if isinstance(decl, Record) else self.union_decl(decl))
        for name in self.order:
            decl = self.types[name]
            if not isinstance(decl, Union):
                continue
            for index, v in enumerate(decl.variants):
                if v.payload is None:
                    out.append(f"inline {name} {name}::{v.name}() {{ return {{Value(std::in_place_index<{index}>)}}; }}\n")
                else:
                    out.append(f"inline {name} {name}::{v.name}({v.payload} payload) {{\n"
                               f"  return {{Value(std::in_place_index<{index}>, std::move(payload))}};\n}}\n")
        out.append("\n")
        for name in self.order:
            out.append(f"bool operator==(const {name}& a, const {name}& b);\n"
                       f"std::size_t hashOf(const {name}& value);\n"
                       f"std::string toString(const {name}& value);\n")
        out.append(f"\n}}  // namespace {self.ns}\n\n")
        for name in self.order:
            out.append(f"template <>\nstruct std::hash<{self.ns}::{name}> {{\n"
                       f"  std::size_t operator()(const {self.ns}::{name}& value) const noexcept "
                       f"{{ return {self.ns}::hashOf(value); }}\n}};\n")
        return "".join(out)

    def record_decl(self, decl: Record) -> str:
        lines = [f"struct {decl.name} {{\n"]
        for f in decl.fields:
            lines.append(f"  {cpp_type(f.type)} {f.name}{default_init(f.type)};\n")
        lines.append("};\n\n")
        return "".join(lines)

    def union_decl(self, decl: Union) -> str:
        alts = []
        lines = [f"struct {decl.name} {{\n"]
        for v in decl.variants:
            if v.payload is None:
                lines.append(f"  struct {camel(v.name)} {{\n"
                             f"    friend bool operator==(const {camel(v.name)}&, const {camel(v.name)}&) "
                             "{ return true; }\n  };\n")
                alts.append(camel(v.name))
            else:
                alts.append(v.payload)
        lines.append(f"  using Value = std::variant<{', '.join(alts)}>;\n  Value value;\n\n")
        for index, v in enumerate(decl.variants):
            up = camel(v.name)
            # The factories construct payloads, so they are defined once
            # every type is complete (after the last definition).
            if v.payload is None:
                lines.append(f"  static {decl.name} {v.name}();\n")
            else:
                lines.append(f"  static {decl.name} {v.name}({v.payload} payload);\n"
                             f"  const {v.payload}& as{up}() const {{ return std::get<{index}>(value); }}\n"
                             f"  {v.payload}& as{up}() {{ return std::get<{index}>(value); }}\n")
            lines.append(f"  bool is{up}() const {{ return value.index() == {index}; }}\n")
        lines.append("  std::int32_t tag() const { return static_cast<std::int32_t>(value.index()); }\n\n")
        handlers = [f"On{camel(v.name)}" for v in decl.variants]
        params = ", ".join(f"{h}&& on{h[2:]}" for h in handlers)
        lines.append("  // Calls the handler of the held variant, with its payload when it has one.\n")
        lines.append(f"  template <{', '.join('typename ' + h for h in handlers)}>\n"
                     f"  decltype(auto) visit({params}) const {{\n    switch (value.index()) {{\n")
        for index, v in enumerate(decl.variants):
            label = "default" if index == len(decl.variants) - 1 else f"case {index}"
            call = f"on{camel(v.name)}()" if v.payload is None else f"on{camel(v.name)}(std::get<{index}>(value))"
            lines.append(f"      {label}:\n        return {call};\n")
        lines.append("    }\n  }\n};\n\n")
        return "".join(lines)

    def model_source(self, header_include: str) -> str:
        out = [HEADER_NOTE.format(source=self.source), f"#include <{header_include}>\n\n",
               "#include <bit>\n#include <functional>\n\n",
               f"namespace {self.ns} {{\nnamespace {{\n\n",
               "void combineHash(std::size_t& seed, std::size_t value) {\n"
               "  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);\n}\n\n"
               "std::size_t hashScalar(float value) { return value == 0.0f ? 0 : std::bit_cast<std::uint32_t>(value); }\n"
               "template <typename T>\nstd::size_t hashScalar(const T& value) { return std::hash<T>{}(value); }\n"
               "std::size_t hashScalar(const std::vector<std::uint8_t>& value) {\n"
               "  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));\n}\n\n"
               "std::string quoted(const std::string& text) { return '\"' + text + '\"'; }\n"
               "std::string textOf(bool value) { return value ? \"true\" : \"false\"; }\n"
               "std::string textOf(std::uint8_t value) { return std::to_string(value); }\n"
               "std::string textOf(std::uint16_t value) { return std::to_string(value); }\n"
               "std::string textOf(std::uint32_t value) { return std::to_string(value); }\n"
               "std::string textOf(std::int32_t value) { return std::to_string(value); }\n"
               "std::string textOf(std::uint64_t value) { return std::to_string(value); }\n"
               "std::string textOf(float value) { return std::to_string(value); }\n"
               "std::string textOf(const std::string& value) { return quoted(value); }\n"
               "std::string textOf(const std::vector<std::uint8_t>& value) { return '[' + std::to_string(value.size()) + \" bytes]\"; }\n\n",
               "}  // namespace\n\n"]
        for name in self.order:
            decl = self.types[name]
            if isinstance(decl, Record):
                out.append(self.record_ops(decl))
            else:
                out.append(self.union_ops(decl))
        out.append(f"}}  // namespace {self.ns}\n")
        return "".join(out)

    def hash_expr(self, t: Type, expr: str, seed: str, depth=0) -> str:
        item = f"item{depth}"
        if t.kind == "list":
            return (f"  combineHash({seed}, {expr}.size());\n"
                    f"  for (const auto& {item} : {expr}) {{\n"
                    + self.hash_expr(t.item, item, seed, depth + 1) + "  }\n")
        if t.kind == "optional":
            return (f"  combineHash({seed}, {expr}.has_value());\n  if ({expr}) {{\n"
                    + self.hash_expr(t.item, f"(*{expr})", seed, depth + 1) + "  }\n")
        if t.kind == "named":
            return f"  combineHash({seed}, hashOf({expr}));\n"
        return f"  combineHash({seed}, hashScalar({expr}));\n"

    def text_expr(self, t: Type, expr: str) -> str:
        if t.kind == "list":
            return (f"[&] {{ std::string s = \"[\"; bool first = true; for (const auto& item : {expr}) "
                    f"{{ if (!first) s += \", \"; first = false; s += {self.text_expr(t.item, 'item')}; }} "
                    "return s + \"]\"; }()")
        if t.kind == "optional":
            return f"({expr} ? {self.text_expr(t.item, '(*' + expr + ')')} : std::string(\"none\"))"
        if t.kind == "named":
            return f"toString({expr})"
        return f"textOf({expr})"

    def record_ops(self, decl: Record) -> str:
        name = decl.name
        compare = " &&\n         ".join(f"a.{f.name} == b.{f.name}" for f in decl.fields) or "true"
        out = [f"bool operator==(const {name}& a, const {name}& b) {{\n  return {compare};\n}}\n\n",
               f"std::size_t hashOf(const {name}& value) {{\n  std::size_t seed = {len(decl.fields)};\n"]
        for f in decl.fields:
            out.append(self.hash_expr(f.type, f"value.{f.name}", "seed"))
        out.append("  return seed;\n}\n\n")
        out.append(f"std::string toString(const {name}& value) {{\n  std::string s = \"{name}(\";\n")
        for index, f in enumerate(decl.fields):
            sep = ", " if index else ""
            out.append(f"  s += \"{sep}{f.name}: \";\n  s += {self.text_expr(f.type, 'value.' + f.name)};\n")
        out.append("  return s + \")\";\n}\n\n")
        return "".join(out)

    def union_ops(self, decl: Union) -> str:
        name = decl.name
        out = [f"bool operator==(const {name}& a, const {name}& b) {{ return a.value == b.value; }}\n\n",
               f"std::size_t hashOf(const {name}& value) {{\n  std::size_t seed = value.value.index();\n"
               "  switch (value.value.index()) {\n"]
        for index, v in enumerate(decl.variants):
            if v.payload:
                out.append(f"    case {index}:\n      combineHash(seed, hashOf(std::get<{index}>(value.value)));\n      break;\n")
        out.append("    default:\n      break;\n  }\n  return seed;\n}\n\n")
        out.append(f"std::string toString(const {name}& value) {{\n  switch (value.value.index()) {{\n")
        for index, v in enumerate(decl.variants):
            label = "default" if index == len(decl.variants) - 1 else f"case {index}"
            if v.payload:
                out.append(f"    {label}:\n      return \"{name}.{v.name}(field0: \" + "
                           f"toString(std::get<{index}>(value.value)) + \")\";\n")
            else:
                out.append(f"    {label}:\n      return \"{name}.{v.name}()\";\n")
        out.append("  }\n}\n\n")
        return "".join(out)

    # --- wire ----------------------------------------------------------------

    def wire_header(self, model_include: str) -> str:
        out = [HEADER_NOTE.format(source=self.source), "#pragma once\n\n",
               f"#include <{model_include}>\n#include <{self.base}/wire_reader.h>\n#include <{self.base}/wire_writer.h>\n\n"
               "#include <cstdint>\n#include <span>\n#include <string>\n#include <string_view>\n#include <vector>\n\n",
               f"namespace {self.ns}::wire {{\n\n",
               "// Identifies this interface: the library returns its copy, the application\n"
               "// compares it with its own before the first call.\n",
               f"inline constexpr std::int32_t kContentHash = {content_hash(self.types, self.order, self.calls)};\n\n",
               "// The function ids of the calls.\nenum class CallId : std::int32_t {\n"]
        for call in self.calls:
            out.append(f"  {self.call_name(call)} = {call.id},\n")
        out.append("};\n\n")
        out.append("// Writers take the value over: each part is released once written.\n")
        for name in self.order:
            out.append(f"void write(WireWriter& writer, {name}&& value);\n")
        out.append("\n")
        for name in self.order:
            out.append(f"{name} read{name}(WireReader& reader);\n")
        out.append("\n")
        for call in self.calls:
            out.append(self.call_decls(call))
        out.append(f"}}  // namespace {self.ns}::wire\n")
        return "".join(out)

    def call_name(self, call: Call) -> str:
        parts = call.name.split("_")
        return parts[0] + "".join(camel(p) for p in parts[1:])

    def arg_param(self, a: Field) -> str:
        if a.type.kind == "bytes":
            return f"std::span<const std::uint8_t> {a.name}"
        if a.type.kind == "text":
            return f"std::string_view {a.name}"
        # Lists of texts or bytes are written from views of the caller's own.
        if a.type.kind == "list" and a.type.item.kind == "bytes":
            return f"std::span<const std::span<const std::uint8_t>> {a.name}"
        if a.type.kind == "list" and a.type.item.kind == "text":
            return f"std::span<const std::string_view> {a.name}"
        return f"{cpp_type(a.type)} {a.name}"

    def call_decls(self, call: Call) -> str:
        up = camel(self.call_name(call))
        params = "".join(", " + self.arg_param(a) for a in call.args)
        out = [f"// Call {call.id}, {call.name}.\n"]
        out.append(f"struct {up}Arguments {{\n")
        for a in call.args:
            out.append(f"  {cpp_type(a.type)} {a.name};\n")
        out.append("};\n")
        out.append(f"void write{up}Arguments(WireWriter& writer{params});\n")
        out.append(f"{up}Arguments read{up}Arguments(WireReader& reader);\n")
        if call.result == "none":
            out.append(f"void write{up}Success(WireWriter& writer);\n"
                       f"void read{up}Result(WireReader& reader);\n")
        else:
            out.append(f"void write{up}Success(WireWriter& writer, {call.result}&& value);\n"
                       f"{call.result} read{up}Result(WireReader& reader);\n")
        if call.error == "text":
            out.append(f"void write{up}Error(WireWriter& writer, std::string_view error);\n")
        out.append("\n")
        return "".join(out)

    def write_stmt(self, t: Type, expr: str, depth=0) -> str:
        item = f"item{depth}"
        ind = "  " * (depth + 1)
        if t.kind == "scalar":
            return f"{ind}writer.write{SCALARS[t.name][1]}({expr});\n"
        if t.kind == "text":
            return f"{ind}writer.writeText({expr});\n{ind}std::string().swap({expr});\n"
        if t.kind == "bytes":
            return f"{ind}writer.writeBytes({expr});\n{ind}std::vector<std::uint8_t>().swap({expr});\n"
        if t.kind == "list":
            if t.item.kind == "scalar":
                return (f"{ind}writer.writeCount({expr}.size());\n"
                        f"{ind}for (auto {item} : {expr}) writer.write{SCALARS[t.item.name][1]}({item});\n"
                        f"{ind}{cpp_type(t)}().swap({expr});\n")
            return (f"{ind}writer.writeCount({expr}.size());\n{ind}for (auto& {item} : {expr}) {{\n"
                    + self.write_stmt(t.item, item, depth + 1) + f"{ind}}}\n{ind}{cpp_type(t)}().swap({expr});\n")
        if t.kind == "optional":
            return (f"{ind}writer.writeBool({expr}.has_value());\n{ind}if ({expr}) {{\n"
                    + self.write_stmt(t.item, f"(*{expr})", depth + 1) + f"{ind}}}\n")
        return f"{ind}write(writer, std::move({expr}));\n"

    def read_expr(self, t: Type) -> str:
        if t.kind == "scalar":
            return f"reader.read{SCALARS[t.name][1]}()"
        if t.kind == "text":
            return "reader.readText()"
        if t.kind == "bytes":
            return "reader.readBytes()"
        if t.kind == "list":
            size = min_size(t.item, self.types)
            return (f"[&] {{ const std::size_t count = reader.readCount({size}); {cpp_type(t)} items; "
                    f"items.reserve(count); for (std::size_t i = 0; i < count; ++i) "
                    f"items.push_back({self.read_expr(t.item)}); return items; }}()")
        if t.kind == "optional":
            return (f"[&] {{ {cpp_type(t)} item; if (reader.readBool()) item = {self.read_expr(t.item)}; "
                    "return item; }()")
        return f"read{t.name}(reader)"

    def wire_source(self, wire_include: str) -> str:
        out = [HEADER_NOTE.format(source=self.source), f"#include <{wire_include}>\n\n#include <utility>\n\n",
               f"namespace {self.ns}::wire {{\n\n"]
        for name in self.order:
            decl = self.types[name]
            if isinstance(decl, Record):
                out.append(f"void write(WireWriter& writer, {name}&& value) {{\n")
                out.append("  WireWriter::Depth depth(writer);\n")
                for f in decl.fields:
                    out.append(self.write_stmt(f.type, f"value.{f.name}"))
                out.append("}\n\n")
                out.append(f"{name} read{name}(WireReader& reader) {{\n  WireReader::Depth depth(reader);\n"
                           f"  {name} value;\n")
                for f in decl.fields:
                    out.append(f"  value.{f.name} = {self.read_expr(f.type)};\n")
                out.append("  return value;\n}\n\n")
            else:
                out.append(f"void write(WireWriter& writer, {name}&& value) {{\n"
                           "  WireWriter::Depth depth(writer);\n"
                           "  writer.writeI32(value.tag());\n  switch (value.value.index()) {\n")
                for index, v in enumerate(decl.variants):
                    if v.payload:
                        out.append(f"    case {index}:\n      write(writer, std::move(std::get<{index}>(value.value)));\n"
                                   "      break;\n")
                out.append("    default:\n      break;\n  }\n}\n\n")
                out.append(f"{name} read{name}(WireReader& reader) {{\n  WireReader::Depth depth(reader);\n"
                           "  const std::int32_t tag = reader.readI32();\n  switch (tag) {\n")
                for index, v in enumerate(decl.variants):
                    if v.payload:
                        out.append(f"    case {index}:\n      return {name}::{v.name}(read{v.payload}(reader));\n")
                    else:
                        out.append(f"    case {index}:\n      return {name}::{v.name}();\n")
                out.append(f"    default:\n      throw WireError(WireError::Kind::unknownVariant, "
                           f"\"{name}\", tag);\n  }}\n}}\n\n")
        for call in self.calls:
            out.append(self.call_source(call))
        out.append(f"}}  // namespace {self.ns}::wire\n")
        return "".join(out)

    def call_source(self, call: Call) -> str:
        up = camel(self.call_name(call))
        params = "".join(", " + self.arg_param(a) for a in call.args)
        out = [f"void write{up}Arguments(WireWriter& writer{params}) {{\n"]
        if not call.args:
            out.append("  (void)writer;\n")
        for a in call.args:
            if a.type.kind in ("bytes", "text", "scalar"):
                kind = "Bytes" if a.type.kind == "bytes" else "Text" if a.type.kind == "text" else SCALARS[a.type.name][1]
                out.append(f"  writer.write{kind}({a.name});\n")
            elif a.type.kind == "list" and a.type.item.kind in ("bytes", "text"):
                kind = "Bytes" if a.type.item.kind == "bytes" else "Text"
                out.append(f"  writer.writeCount({a.name}.size());\n"
                           f"  for (const auto& item : {a.name}) writer.write{kind}(item);\n")
            else:
                raise WireError(f"call {call.name}: arguments are scalars, texts, bytes or lists of texts or bytes")
        out.append("}\n\n")
        out.append(f"{up}Arguments read{up}Arguments(WireReader& reader) {{\n  {up}Arguments arguments;\n")
        if not call.args:
            out.append("  (void)reader;\n")
        for a in call.args:
            out.append(f"  arguments.{a.name} = {self.read_expr(a.type)};\n")
        out.append("  return arguments;\n}\n\n")
        if call.result == "none":
            out.append(f"void write{up}Success(WireWriter& writer) {{ writer.writeU8(kStatusSuccess); }}\n\n"
                       f"void read{up}Result(WireReader& reader) {{\n"
                       f"  readResultStatus(reader, {'true' if call.error else 'false'});\n}}\n\n")
        else:
            out.append(f"void write{up}Success(WireWriter& writer, {call.result}&& value) {{\n"
                       "  writer.writeU8(kStatusSuccess);\n  write(writer, std::move(value));\n}\n\n"
                       f"{call.result} read{up}Result(WireReader& reader) {{\n"
                       f"  readResultStatus(reader, {'true' if call.error else 'false'});\n"
                       f"  return read{call.result}(reader);\n}}\n\n")
        if call.error == "text":
            out.append(f"void write{up}Error(WireWriter& writer, std::string_view error) {{\n"
                       "  writer.writeU8(kStatusError);\n  writer.writeText(error);\n}\n\n")
        return "".join(out)


def write_if_changed(path: Path, text: str):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--namespace", default="quillet::onenote")
    parser.add_argument("--stamp", type=Path)
    parser.add_argument("description", type=Path)
    args = parser.parse_args(argv)
    source = args.description.resolve()
    rel = source.relative_to(args.root.resolve())
    try:
        types, order, calls = parse(source.read_text())
        stem = rel.with_suffix("")
        base = str(rel.parent)
        gen = Generator(types, order, calls, str(rel), base, args.namespace)
        model_h = f"{stem}_model.h"
        wire_h = f"{stem}_wire.h"
        write_if_changed(args.out / model_h, gen.model_header())
        write_if_changed(args.out / f"{stem}_model.cpp", gen.model_source(model_h))
        write_if_changed(args.out / wire_h, gen.wire_header(model_h))
        write_if_changed(args.out / f"{stem}_wire.cpp", gen.wire_source(wire_h))
    except WireError as error:
        print(f"{rel}: {error}", file=sys.stderr)
        return 1
    if args.stamp:
        args.stamp.parent.mkdir(parents=True, exist_ok=True)
        args.stamp.write_text("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
