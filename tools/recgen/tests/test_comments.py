"""Schema comments: what reaches the generated header."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from test_preferences import generate  # noqa: E402


class CommentsTest(unittest.TestCase):
    def test_comments_land_over_the_class_the_field_and_the_file(self):
        header, source = generate("""
            # What the file holds.

            # A point on a page,
            # in page units.
            record Dot
              # Across.
              x: double = 0
              y: double = 0  # Down, ending in a backslash \\
              z: double = 0  # note "quoted" text stays a comment

            union Mark
              # Every mark's name.
              prefix name: string = ""
              # A round mark.
              kind round RoundMark
                size: double = 1
        """)
        lines = header.splitlines()
        self.assertEqual(lines[1], "// What the file holds.")
        self.assertIn("// A point on a page,\n// in page units.\nclass Dot {", header)
        self.assertIn("    // Across.\n    double x = 0;", header)
        # A trailing backslash would continue the comment onto the member.
        self.assertIn("    // Down, ending in a backslash\n    double y = 0;", header)
        self.assertIn('    // note "quoted" text stays a comment\n    double z = 0;', header)
        self.assertIn("// A round mark.\nclass RoundMark {", header)
        self.assertIn("  // Every mark's name.\n  const QString& name() const;", header)
        self.assertNotIn("What the file holds", source)


if __name__ == "__main__":
    unittest.main()
