"""Colour fields: their defaults are checked when the schema is read."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from test_preferences import generate  # noqa: E402
from schema import SchemaError  # noqa: E402


class ColorDefaultTest(unittest.TestCase):
    def test_default_is_an_integer_of_32_bits(self):
        header, _ = generate("""
            record Ink
              fill: colorNumber = 0xff000000
              line: color = 0
        """)
        self.assertIn("SRGBColor fill = SRGBColor(0xff000000u);", header)
        self.assertIn("SRGBColor line = SRGBColor(0u);", header)
        self.assertIn("#include <record_kit/color/srgb_color.h>", header)
        for bad in ("0x1FFFFFFFF", "-1", "red", "4294967296", "017", "{}"):
            with self.subTest(default=bad), self.assertRaises(SchemaError):
                generate(f"""
                    record Ink
                      fill: colorNumber = {bad}
                """)


if __name__ == "__main__":
    unittest.main()
