"""Parser of record schema files (.rec).

A schema describes records, unions and enumerations once; recgen.py turns it
into C++. The format is line based, indented by two spaces:

    include <some/header.h>          # into the generated header
    source <some/header.h>           # into the generated .cpp only
    import other_package/x.rec       # types of another package's schema
    extern NamedStyle <pkg/named.h>  # a hand-written record-like class: it has
                                     # fromJson, writeJson, ==, hash, toString

    enum StrokeStyle
      solid
      dotted
      fullScreen = "fullSceen"       # JSON name differs from the C++ name

    record PathPoint value           # options: value (stored inline), identity
      x: double                      # no default: required
      pressure: double = 1.0         # default: a C++ expression
      ink: colorNumber = 0xFF000000  # a colour (SRGBColor, stored as that integer):
                                     # its default is an integer literal
      handle: SimplePoint?           # may be absent
      name: string = "" @key "n"     # attributes: @key, @read, @write
      shape: PathShape @missing RectangleShape()  # required when built, read as
                                     # this when the key is missing or null
      tools: list<Tool> @eq sameKinds @hash kindsHash  # equality and hash by
                                     # these functions (both or neither), for
                                     # fields whose type's own == does not fit
      zoom: double? @local           # kept out of JSON: neither written nor
                                     # read (a read record holds the default)
      mode: Mode = Mode::a @pref "mode_key"  # stored under this preference key
      rows: int = 1 @pref "rows" @prefread readRows @prefwrite writeRows
                                     # with these conversions in place of the
                                     # readPreference/writePreference overloads
      check checkRead                # called with the Fields the reader read,
                                     # before building; may throw
      shared                         # a read equal to the one this thread read
                                     # last shares its copy (records that many
                                     # elements hold alike, read by the thousand)
      methods                        # raw C++ lines added to the class
        | QPointF toPoint() const;
      after                          # raw C++ lines after the class
        | bool isHandy(const PathPoint&);

    union PathShape                  # option: untagged (one kind, no "type" key)
      prefix rotation: double = 0    # common fields, first in every kind
      suffix extra: jsonmap = {}     # common fields, last in every kind
      kind circle CircleShape        # a kind with its fields below it
        fillPaint: ElementPaint = {}
      kind pen PenElement            # a kind defined elsewhere in the package
      kind fullScreen = "fullSceen" FullScreenTool  # "type" value differs from the name
      methods
        | ...

Comment lines right above a declaration, a field or a kind, and a comment
ending such a line, become // comments over the generated class or field; a
comment block at the top of the file, ended by a blank line, opens the header.

A kind lists a common field by its bare name to place it elsewhere.
A kind's name opens its string form ("PathShape.circle("); it is also the
"type" value unless '= "value"' gives another one.
Records with the identity option also get sameFields(), comparing all fields.

A record with @pref fields also gets fromPreferences(const PreferencesStore&),
writePreferences(PreferenceChanges&) and preferenceKeys(). Its fields all need
defaults; fields without @pref are not stored. The conversions are overloads
that a 'source' header provides: readPreference(prefs, key, fallback) and
writePreference(changes, key, value), and for enumerations
readPreferenceEnum(prefs, key, fallback, fromJsonName) and
writePreferenceEnum(changes, key, jsonName).
"""

from __future__ import annotations

import dataclasses
import re
from pathlib import Path

BUILTIN_TYPES = {
    "double", "int", "bool", "string", "bytes", "datetime", "point",
    "color", "colorNumber", "id", "json", "jsonmap",
}


# Attributes written without a value.
FLAG_ATTRIBUTES = {"local"}


class SchemaError(Exception):
    pass


@dataclasses.dataclass
class TypeRef:
    name: str                      # builtin name, record/union/enum name, or list/map
    optional: bool = False
    item: "TypeRef | None" = None  # for list and map

    def __str__(self) -> str:
        base = self.name if self.item is None else f"{self.name}<{self.item}>"
        return base + ("?" if self.optional else "")


@dataclasses.dataclass
class Field:
    name: str
    type: TypeRef
    default: str | None = None     # C++ expression, None: required (or absent when optional)
    key: str | None = None
    read: str | None = None        # custom reader function
    write: str | None = None       # custom writer function
    missing: str | None = None     # a required field's value when its key is missing or null
    placeholder: bool = False      # a bare name placing a common field
    eq: str | None = None          # equality function fn(a, b) in place of ==
    hash: str | None = None        # hash function fn(v), matching eq
    local: bool = False            # neither written to nor read from JSON
    pref: str | None = None        # preference key
    pref_read: str | None = None   # fn(prefs, key, fallback) in place of readPreference
    pref_write: str | None = None  # fn(changes, key, value) in place of writePreference
    doc: list[str] = dataclasses.field(default_factory=list)

    @property
    def json_key(self) -> str:
        return self.key or self.name

    @property
    def required(self) -> bool:
        return self.default is None and not self.type.optional and self.type.name != "id"


@dataclasses.dataclass
class Record:
    name: str
    file: "SchemaFile"
    fields: list[Field] = dataclasses.field(default_factory=list)
    value: bool = False
    identity: bool = False
    methods: list[str] = dataclasses.field(default_factory=list)
    after: list[str] = dataclasses.field(default_factory=list)
    union: "Union | None" = None
    type_value: str | None = None
    variant_name: str | None = None   # the kind's name in the string form
    check: str | None = None          # validates the fields a reader read
    shared: bool = False              # reads alike share one copy
    line: int = 0
    doc: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Kind:
    type_value: str
    class_name: str
    record: Record | None = None
    variant_name: str | None = None   # when it differs from type_value
    doc: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Union:
    name: str
    file: "SchemaFile"
    prefix: list[Field] = dataclasses.field(default_factory=list)
    suffix: list[Field] = dataclasses.field(default_factory=list)
    kinds: list[Kind] = dataclasses.field(default_factory=list)
    methods: list[str] = dataclasses.field(default_factory=list)
    after: list[str] = dataclasses.field(default_factory=list)
    untagged: bool = False   # one kind, read and written without "type"
    line: int = 0
    doc: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Enum:
    name: str
    file: "SchemaFile"
    values: list[tuple[str, str]] = dataclasses.field(default_factory=list)  # (C++ name, JSON name)
    doc: list[str] = dataclasses.field(default_factory=list)
    after: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Extern:
    name: str
    file: "SchemaFile"
    header: str


@dataclasses.dataclass
class SchemaFile:
    path: Path          # absolute
    rel: str            # relative to the source root, without ".rec"
    includes: list[str] = dataclasses.field(default_factory=list)
    sources: list[str] = dataclasses.field(default_factory=list)
    imports: list[str] = dataclasses.field(default_factory=list)
    namespace: str = "quillet"   # every schema's types live here
    decls: list = dataclasses.field(default_factory=list)  # in order of appearance
    doc: list[str] = dataclasses.field(default_factory=list)   # the file's opening comment


_FIELD_RE = re.compile(r"^(?P<name>[A-Za-z_][A-Za-z0-9_]*)\s*:\s*(?P<rest>.+)$")


def parse_type(text: str, where: str) -> TypeRef:
    text = text.strip()
    optional = text.endswith("?")
    if optional:
        text = text[:-1].strip()
    m = re.fullmatch(r"(list|map)\s*<\s*(.+)\s*>", text)
    if m:
        return TypeRef(m.group(1), optional, parse_type(m.group(2), where))
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:]*", text):
        raise SchemaError(f"{where}: bad type {text!r}")
    return TypeRef(text, optional)


def _split_attributes(rest: str, where: str) -> tuple[str, dict[str, str]]:
    """Splits 'T = default @key "k" @read f' into its parts."""
    attrs: dict[str, str] = {}
    # Attributes start at the first '@' outside a string literal.
    in_string = False
    cut = len(rest)
    for i, ch in enumerate(rest):
        if ch == '"' and (i == 0 or rest[i - 1] != "\\"):
            in_string = not in_string
        elif ch == "@" and not in_string:
            cut = i
            break
    head, tail = rest[:cut].strip(), rest[cut:].strip()
    # A flag (@local) has no value: the next word is another attribute or none.
    for m in re.finditer(r'@(\w+)(?:\s+(?!@)("(?:[^"\\]|\\.)*"|\S+))?', tail):
        value = m.group(2)
        if value is None:
            if m.group(1) not in FLAG_ATTRIBUTES:
                raise SchemaError(f"{where}: @{m.group(1)} needs a value")
            value = ""
        elif value.startswith('"'):
            value = value[1:-1]
        attrs[m.group(1)] = value
    return head, attrs


def _comment_start(line: str) -> int | None:
    """Where a comment ending the line starts: the first " #" outside a
    string literal (a default may contain " #", and a comment may quote)."""
    in_string = False
    for i, ch in enumerate(line):
        if ch == '"' and (i == 0 or line[i - 1] != "\\"):
            in_string = not in_string
        elif ch == "#" and not in_string and i > 0 and line[i - 1] == " ":
            return i
    return None


def _comment_text(text: str) -> str:
    text = text[1:] if text.startswith(" ") else text
    # A backslash ending a // comment would continue it onto the next line.
    return text.rstrip().rstrip("\\").rstrip()


def parse_field(text: str, where: str, doc: list[str] | None = None) -> Field:
    m = _FIELD_RE.match(text)
    if not m:
        if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text):
            return Field(text, TypeRef(""), placeholder=True)
        raise SchemaError(f"{where}: expected 'name: type', got {text!r}")
    head, attrs = _split_attributes(m.group("rest"), where)
    default = None
    if "=" in head:
        type_text, default = head.split("=", 1)
        default = default.strip()
    else:
        type_text = head
    unknown = set(attrs) - {"key", "read", "write", "missing", "eq", "hash",
                           "pref", "prefread", "prefwrite"} - FLAG_ATTRIBUTES
    if unknown:
        raise SchemaError(f"{where}: unknown attribute {sorted(unknown)}")
    if "missing" in attrs and default is not None:
        raise SchemaError(f"{where}: @missing is for fields without a default")
    if ("eq" in attrs) != ("hash" in attrs):
        raise SchemaError(f"{where}: @eq and @hash go together, so that equal records hash equally")
    field = Field(m.group("name"), parse_type(type_text, where), default,
                  attrs.get("key"), attrs.get("read"), attrs.get("write"), attrs.get("missing"),
                  eq=attrs.get("eq"), hash=attrs.get("hash"), local="local" in attrs,
                  pref=attrs.get("pref"), pref_read=attrs.get("prefread"),
                  pref_write=attrs.get("prefwrite"))
    if (field.pref_read or field.pref_write) and not field.pref:
        raise SchemaError(f"{where}: @prefread and @prefwrite need @pref")
    if field.local and (field.required or field.type.name == "id"):
        raise SchemaError(f"{where}: a @local field needs a default or '?'")
    field.doc = list(doc or [])
    return field


def parse_file(path: Path, root: Path) -> SchemaFile:
    rel = path.resolve().relative_to(root.resolve()).with_suffix("").as_posix()
    sf = SchemaFile(path=path.resolve(), rel=rel)
    lines = path.read_text(encoding="utf-8").splitlines()

    current = None        # Record, Union or Enum at the top
    kind_record = None    # Record of the kind being filled
    raw_target = None     # list receiving '|' lines
    raw_indent = -1
    pending: list[str] = []   # comment lines waiting for what they describe
    opening = True            # nothing but comments so far

    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        stripped = raw.strip()
        if stripped.startswith("#"):
            pending.append(_comment_text(stripped[1:]))
            continue
        if not stripped:
            if opening and pending and not sf.doc:
                sf.doc = pending
            pending = []
            continue
        opening = False
        indent = len(raw) - len(raw.lstrip(" "))
        if indent % 2:
            raise SchemaError(f"{where}: indent by two spaces")
        level = indent // 2
        if stripped.startswith("|"):
            if raw_target is None or level <= raw_indent:
                raise SchemaError(f"{where}: raw line outside 'methods' or 'after'")
            raw_target.append(stripped[1:][1:] if stripped.startswith("| ") else stripped[1:])
            continue
        raw_target = None
        # Comments may end a line, but not inside a string default.
        doc, pending = pending, []
        cut = _comment_start(stripped)
        if cut is not None:
            doc = doc + [_comment_text(stripped[cut + 1:])]
            stripped = stripped[:cut].rstrip()
        words = stripped.split()

        if level == 0:
            kind_record = None
            head = words[0]
            if head == "include":
                sf.includes.append(stripped[len("include"):].strip())
            elif head == "source":
                sf.sources.append(stripped[len("source"):].strip())
            elif head == "import":
                sf.imports.append(stripped[len("import"):].strip())
            elif head == "extern":
                if len(words) != 3:
                    raise SchemaError(f"{where}: 'extern <Name> <header>'")
                sf.decls.append(Extern(words[1], sf, words[2]))
                current = None
            elif head == "record":
                options = set(words[2:])
                bad = options - {"value", "identity"}
                if bad:
                    raise SchemaError(f"{where}: unknown record option {sorted(bad)}")
                current = Record(words[1], sf, value="value" in options,
                                 identity="identity" in options, line=number, doc=doc)
                sf.decls.append(current)
            elif head == "union":
                options = set(words[2:])
                if options - {"untagged"}:
                    raise SchemaError(f"{where}: unknown union option {sorted(options - {'untagged'})}")
                current = Union(words[1], sf, untagged="untagged" in options, line=number, doc=doc)
                sf.decls.append(current)
            elif head == "enum":
                current = Enum(words[1], sf, doc=doc)
                sf.decls.append(current)
            else:
                raise SchemaError(f"{where}: unknown declaration {head!r}")
            continue

        if current is None:
            raise SchemaError(f"{where}: indented line outside a declaration")

        if stripped in ("methods", "after"):
            owner = kind_record if (level == 2 and kind_record) else current
            if isinstance(owner, Enum) and stripped == "methods":
                raise SchemaError(f"{where}: an enum has no class to hold methods; use 'after'")
            raw_target = owner.methods if stripped == "methods" else owner.after
            raw_indent = level
            continue

        if isinstance(current, Enum):
            if level != 1:
                raise SchemaError(f"{where}: enum values sit one level in")
            m = re.fullmatch(r'([A-Za-z_][A-Za-z0-9_]*)(?:\s*=\s*"([^"]*)")?', stripped)
            if not m:
                raise SchemaError(f"{where}: bad enum value {stripped!r}")
            current.values.append((m.group(1), m.group(2) or m.group(1)))
        elif isinstance(current, Record):
            if level != 1:
                raise SchemaError(f"{where}: record fields sit one level in")
            if words[0] == "check" and len(words) == 2:
                current.check = words[1]
                continue
            if stripped == "shared":
                current.shared = True
                continue
            current.fields.append(parse_field(stripped, where, doc))
        else:  # Union
            if level == 1:
                kind_record = None
                if words[0] in ("prefix", "suffix"):
                    f = parse_field(stripped[len(words[0]):].strip(), where, doc)
                    (current.prefix if words[0] == "prefix" else current.suffix).append(f)
                elif words[0] == "kind":
                    m = re.fullmatch(r'kind\s+"?([^\s"=]+)"?'
                                     r'(?:\s*=\s*"([^"]*)")?\s+([A-Za-z_][A-Za-z0-9_]*)', stripped)
                    if not m:
                        raise SchemaError(f"{where}: 'kind <name> [= \"type value\"] <Class>'")
                    if m.group(2) is None:
                        current.kinds.append(Kind(m.group(1), m.group(3), doc=doc))
                    else:
                        current.kinds.append(Kind(m.group(2), m.group(3), variant_name=m.group(1), doc=doc))
                else:
                    raise SchemaError(f"{where}: expected prefix, suffix or kind")
            elif level == 2:
                kind = current.kinds[-1] if current.kinds else None
                if kind is None:
                    raise SchemaError(f"{where}: field outside a kind")
                if kind.record is None:
                    kind.record = Record(kind.class_name, sf, line=number, doc=kind.doc)
                    sf.decls.append(kind.record)
                kind_record = kind.record
                if stripped == "shared":
                    kind_record.shared = True
                    continue
                kind_record.fields.append(parse_field(stripped, where, doc))
            else:
                raise SchemaError(f"{where}: too deep")
    # A kind with no body of its own and no record elsewhere is filled by link().
    return sf


class Registry:
    """All declarations that a run of the generator knows, by name."""

    def __init__(self) -> None:
        self.types: dict[str, object] = {}
        self.files: dict[str, SchemaFile] = {}

    def add(self, sf: SchemaFile) -> None:
        self.files[sf.rel] = sf
        for d in sf.decls:
            old = self.types.get(d.name)
            if isinstance(old, Extern) and isinstance(d, Extern) and old.header == d.header:
                continue
            if old is not None and old is not d:
                raise SchemaError(f"{sf.path}: {d.name} declared twice")
            self.types[d.name] = d

    def link(self, own: list[SchemaFile]) -> None:
        """Attaches kinds to their unions and places the common fields.

        Only the files being generated are linked: an imported union's kinds
        may live in files of its package that this run never reads."""
        for sf in own:
            # A copy: kinds without fields are inserted into decls on the way,
            # which would otherwise visit a union twice.
            for d in list(sf.decls):
                if not isinstance(d, Union):
                    continue
                if d.untagged and len(d.kinds) != 1:
                    raise SchemaError(f"{d.name}: an untagged union has exactly one kind")
                for kind in d.kinds:
                    rec = kind.record or self.types.get(kind.class_name)
                    if rec is None:
                        # A kind without fields of its own.
                        rec = Record(kind.class_name, d.file, line=d.line, doc=kind.doc)
                        d.file.decls.insert(d.file.decls.index(d), rec)
                        self.types[rec.name] = rec
                    if not isinstance(rec, Record):
                        raise SchemaError(f"{d.name}: kind {kind.class_name} is not a record")
                    kind.record = rec
                    rec.union = d
                    rec.type_value = kind.type_value
                    rec.variant_name = kind.variant_name or kind.type_value
                    rec.fields = place_common_fields(d, rec.fields)

    def lookup(self, name: str):
        return self.types.get(name)


def place_common_fields(union: Union, own: list[Field]) -> list[Field]:
    common = {f.name: f for f in union.prefix + union.suffix}
    placed = [f.name for f in own if f.placeholder]
    for name in placed:
        if name not in common:
            raise SchemaError(f"{union.name}: {name} is not a common field")
    out = [f for f in union.prefix if f.name not in placed]
    for f in own:
        out.append(common[f.name] if f.placeholder else f)
    out += [f for f in union.suffix if f.name not in placed]
    seen = set()
    for f in out:
        if f.name in seen:
            raise SchemaError(f"{union.name}: field {f.name} twice")
        seen.add(f.name)
    return out
