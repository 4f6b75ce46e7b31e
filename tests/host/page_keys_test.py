#!/usr/bin/env python3
"""The page's key map (src/host/web/page.js) against the PC keyboard's codes
(src/pc/key_codes.h): every key the page types gives the byte the native
front ends give for it.

    page_keys_test.py SOURCE_DIR
"""
import pathlib
import re
import sys
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".")

# The browser's key names and the codes the PC keyboard gives for them.
SCAN_OF_PAGE_KEY = {
    "ArrowUp": "SCAN_UP", "ArrowDown": "SCAN_DOWN", "ArrowLeft": "SCAN_LEFT",
    "ArrowRight": "SCAN_RIGHT", "Clear": "SCAN_CENTRE", "Insert": "SCAN_INSERT",
    "Delete": "SCAN_DELETE", "Home": "SCAN_HOME", "End": "SCAN_END",
    "PageUp": "SCAN_PAGE_UP", "PageDown": "SCAN_PAGE_DOWN",
}
CHARACTER_OF_PAGE_KEY = {
    "Enter": "KEY_ENTER", "Escape": "KEY_ESCAPE", "Backspace": "KEY_BACKSPACE", "Tab": "KEY_TAB",
}


def pc_codes():
    text = (SOURCE / "src/pc/key_codes.h").read_text()
    return {name: int(value) for name, value in
            re.findall(r"constexpr uint8_t (\w+) = (\d+);", text)}


def page_script():
    return (SOURCE / "src/host/web/page.js").read_text()


class PageKeys(unittest.TestCase):
    def setUp(self):
        self.codes = pc_codes()
        self.page = page_script()

    def test_scan_codes_of_the_keys_without_a_character(self):
        table = re.search(r"const SCAN_CODES = \{(.*?)\};", self.page, re.S)
        self.assertIsNotNone(table, "page.js has no SCAN_CODES table")
        page = {k: int(v) for k, v in re.findall(r"(\w+): (\d+)", table.group(1))}
        self.assertEqual(set(page), set(SCAN_OF_PAGE_KEY))
        for key, name in SCAN_OF_PAGE_KEY.items():
            self.assertEqual(page[key], self.codes[name], key)

    def test_scan_codes_the_page_names(self):
        self.assertRegex(self.page, r"\bSCAN_F1 = \d+")
        for name, value in re.findall(r"\b(SCAN_\w+) = (\d+)", self.page):
            self.assertIn(name, self.codes, name)
            self.assertEqual(int(value), self.codes[name], name)

    def test_characters_of_the_named_keys(self):
        page = dict(re.findall(r"case '(\w+)': return (?:e\.shiftKey \? \[[^]]*\] : )?\[(\d+)\]",
                               self.page))
        # The page may leave a key to the browser; the ones it types give
        # the PC's character, and Enter and Escape are always typed.
        self.assertLessEqual({"Enter", "Escape"}, set(page))
        for key, value in page.items():
            self.assertIn(key, CHARACTER_OF_PAGE_KEY, key)
            self.assertEqual(int(value), self.codes[CHARACTER_OF_PAGE_KEY[key]], key)

    def test_every_code_is_defined_once(self):
        names = re.findall(r"constexpr uint8_t (\w+) =",
                           (SOURCE / "src/pc/key_codes.h").read_text())
        self.assertEqual(len(names), len(set(names)))
        for path in (SOURCE / "src").rglob("*.[ch]*"):
            if path.name == "key_codes.h":
                continue
            for name in names:
                self.assertNotRegex(path.read_text(errors="replace"),
                                    r"constexpr\s+\w+\s+%s\s*=" % name,
                                    "%s defines %s again" % (path, name))


if __name__ == "__main__":
    unittest.main()
