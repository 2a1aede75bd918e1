"""The catalogue generator reads an empty text as missing, takes every CLDR
plural form, and refuses a translation that names other arguments."""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

GENERATOR = pathlib.Path(__file__).resolve().parent.parent / 'l10ngen' / 'l10ngen.py'


class L10nGenTest(unittest.TestCase):
    def generate(self, texts, config_extra=None):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            folder = root / 'pkg' / 'i18n'
            (folder / 'messages').mkdir(parents=True)
            config = {'class': 'TestLocalizations', 'locales': ['de', 'en', 'ru'], 'canonicalLocale': True}
            config.update(config_extra or {})
            (folder / 'test_localizations.json').write_text(json.dumps(config))
            (folder / 'messages' / 'arguments.json').write_text(json.dumps({'pages': {'count': 'int'}}))
            for locale, table in texts.items():
                (folder / 'messages' / f'{locale}.json').write_text(json.dumps(table, ensure_ascii=False))
            result = subprocess.run([sys.executable, str(GENERATOR), '--root', str(root), '--out', str(root / 'gen'),
                                     str(folder / 'test_localizations.json')], capture_output=True, text=True)
            source = root / 'gen' / 'pkg' / 'i18n' / 'test_localizations.cpp'
            return result, source.read_text(encoding='utf-8') if source.exists() else ''

    ENGLISH = {'hello': 'Hello', 'pages': '{count, plural, one{1 page} other{{count} pages}}'}

    def test_an_empty_text_reads_as_untranslated_unless_it_is_meant(self):
        texts = {'en': self.ENGLISH, 'de': {'hello': ''}, 'ru': {}}
        result, source = self.generate(texts)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn('kEntries_de', source)
        result, source = self.generate(texts, {'emptyTexts': {'de': ['hello']}})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('kEntries_de', source)

    def test_few_and_many_forms_are_kept(self):
        russian = '{count, plural, one{{count} страница} few{{count} страницы} many{{count} страниц} other{{count} страницы}}'
        result, source = self.generate({'en': self.ENGLISH, 'de': {}, 'ru': {'pages': russian}})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('few{{0} страницы}many{{0} страниц}', source)

    def test_a_translation_must_name_the_english_arguments(self):
        for wrong in ('Seiten', '{count, plural, one{eine Seite} other{viele Seiten}}', '{count, plural, few{x} other{y}}'):
            result, _ = self.generate({'en': self.ENGLISH, 'de': {'pages': wrong}, 'ru': {}})
            self.assertNotEqual(result.returncode, 0, wrong)
            self.assertIn('de.json', result.stderr)


if __name__ == '__main__':
    unittest.main()
