"""The layering check refuses an include that climbs back up, and only that."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent.parent / 'check_layering.py'

# A package `low`, and an application folder of two tiers with a nested
# folder that belongs to the lower one (as application/cubits/settings does).
PACKAGES = '''low low:
app_base app/base,app/mid/settings: low
app_mid app/mid: app_base low
app app/top: app_mid app_base low
'''


class CheckLayeringTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            for path, text in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            (root / 'packages.txt').write_text(PACKAGES)
            stamp = root / 'stamp'
            result = subprocess.run([sys.executable, str(CHECK), '--packages', str(root / 'packages.txt'),
                                     '--root', str(root), '--arrows', 'app', '--stamp', str(stamp)],
                                    capture_output=True, text=True)
            return result, stamp.exists()

    def test_includes_down_the_tiers_hold_and_are_printed(self):
        result, stamped = self.run_check({
            'low/a.h': '',
            'app/base/b.h': '#include <low/a.h>\n',
            'app/mid/settings/s.h': '#include <app/base/b.h>\n',
            'app/mid/c.cpp': '#include <app/mid/settings/s.h>\n#include <app/base/b.h>\n#include <QString>\n',
            'app/top/d.cpp': '#include <app/mid/c.h>\n',
        })
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(stamped)
        self.assertIn('app_mid -> app_base: 2', result.stdout)
        self.assertIn('app -> app_mid: 1', result.stdout)

    def test_an_include_that_climbs_back_fails_and_names_the_line(self):
        cases = {
            # a lower tier reaching a higher one
            'app/base/b.cpp': '#include <low/a.h>\n#include <app/top/d.h>\n',
            # the nested folder belongs to the lower tier, not to the folder around it
            'app/mid/settings/s.cpp': '#include <app/mid/c.h>\n',
            # a package reaching the application
            'low/a.cpp': '#include <app/base/b.h>\n',
        }
        for path, text in cases.items():
            with self.subTest(path=path):
                result, stamped = self.run_check({path: text})
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertFalse(stamped)
                line = 2 if path == 'app/base/b.cpp' else 1
                self.assertIn(f'{path}:{line}:', result.stdout)

    def test_a_test_sees_every_tier_of_its_folder_but_no_other_package(self):
        result, _ = self.run_check({'app/base/tests/t.cpp': '#include <app/top/d.h>\n#include <low/a.h>\n'})
        self.assertEqual(result.returncode, 0, result.stdout)
        result, _ = self.run_check({'low/tests/t.cpp': '#include <app/base/b.h>\n'})
        self.assertEqual(result.returncode, 1, result.stdout)


if __name__ == '__main__':
    unittest.main()
