"""Tests of the test command's reading of GoogleTest's JSON reports."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))

import test_report  # noqa: E402


def case(name, failed=False, result="COMPLETED", status="RUN"):
    c = {"name": name, "status": status, "result": result}
    if failed:
        c["failures"] = [{"failure": "expected 1, saw 2", "type": ""}]
    return c


class ReadingReports(unittest.TestCase):
    def read(self, content):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "report.json")
            if content is not None:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(content if isinstance(content, str) else json.dumps(content))
            return test_report.read_report(path)

    def test_counts_and_names(self):
        report = {"tests": 5, "testsuites": [
            {"name": "Menus", "testsuite": [case("A"), case("B", failed=True)]},
            {"name": "Sheet", "testsuite": [case("C", result="SKIPPED"), case("D"),
                                            case("E", status="NOTRUN", result="SUPPRESSED")]},
        ]}
        self.assertEqual(self.read(report), (2, 1, 2, ["Menus.B"]))

    def test_no_complete_report_is_none(self):
        cases = [
            ("missing file", None),
            ("empty file", ""),
            ("cut short", '{"tests": 3, "testsuites": [{"name": "A", "testsuite": ['),
            ("not a report", {"tests": 1}),
            ("totals disagree with the cases", {"tests": 4, "testsuites": [
                {"name": "A", "testsuite": [case("x")]}]}),
        ]
        for label, content in cases:
            with self.subTest(label):
                self.assertIsNone(self.read(content))


if __name__ == "__main__":
    unittest.main()
