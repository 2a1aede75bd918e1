"""Preference keys in schemas: what the generator makes of @pref."""

import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from recgen import Generator  # noqa: E402
from schema import Registry, SchemaError, parse_file  # noqa: E402


def generate(text: str) -> tuple[str, str]:
    with tempfile.TemporaryDirectory() as root:
        path = Path(root) / "pkg" / "prefs.rec"
        path.parent.mkdir()
        path.write_text(textwrap.dedent(text))
        sf = parse_file(path, Path(root))
        reg = Registry()
        reg.add(sf)
        reg.link([sf])
        return Generator(reg).generate(sf)


SCHEMA = """
    enum Mode
      a
      b

    record Stored
      mode: Mode = Mode::a @pref "mode_key"
      rows: int = 1 @pref "rows" @prefread readRows @prefwrite writeRows
      name: string? @pref "name"
      memo: string = ""
"""


class PreferenceKeysTest(unittest.TestCase):
    def test_stored_fields_get_a_reader_a_writer_and_a_key_table(self):
        header, source = generate(SCHEMA)
        self.assertIn("class PreferencesStore;", header)
        self.assertIn("static Stored fromPreferences(const PreferencesStore& prefs);", header)
        self.assertIn("void writePreferences(PreferenceChanges& changes) const;", header)
        self.assertIn('fields.mode = readPreferenceEnum(prefs, "mode_key", fields.mode, &modeFromJsonName);', source)
        self.assertIn('fields.rows = readRows(prefs, "rows", std::move(fields.rows));', source)
        self.assertIn('fields.name = readPreference(prefs, "name", std::move(fields.name));', source)
        self.assertIn('writePreferenceEnum(changes, "mode_key", jsonName(d().mode));', source)
        self.assertIn('writeRows(changes, "rows", d().rows);', source)
        self.assertIn('keys{"mode_key", "rows", "name"}', source)
        # A field without @pref is not stored.
        self.assertNotIn('"memo"', source.split("fromPreferences")[1])

    def test_records_without_preference_keys_are_unchanged(self):
        header, source = generate("""
            record Plain
              x: int = 1
        """)
        self.assertNotIn("Preference", header + source)

    def test_mistakes_are_schema_errors(self):
        with self.assertRaises(SchemaError):
            generate("""
                record Bad
                  x: int = 1 @prefread readX
            """)
        with self.assertRaises(SchemaError):
            generate("""
                record Bad
                  x: int @pref "x"
            """)


if __name__ == "__main__":
    unittest.main()
