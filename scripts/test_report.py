"""Reads one GoogleTest JSON report (--gtest_output=json:FILE) for scripts/test.sh.

    python3 scripts/test_report.py REPORT

prints "PASSED FAILED SKIPPED" on its first line and the name of every failed test on
the lines after it. Exits 1, printing nothing, when the report is missing, empty or not
a complete report (the program crashed or was killed before writing it).
"""

import json
import sys


def read_report(path):
    """Returns (passed, failed, skipped, failed_names), or None for no complete report."""
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError):
        return None
    if not isinstance(report, dict) or not isinstance(report.get("testsuites"), list):
        return None
    passed = failed = skipped = 0
    failed_names = []
    for suite in report["testsuites"]:
        for case in suite.get("testsuite", []):
            name = "%s.%s" % (suite.get("name", "?"), case.get("name", "?"))
            if case.get("failures"):
                failed += 1
                failed_names.append(name)
            elif case.get("result") == "SKIPPED" or case.get("status") == "NOTRUN":
                skipped += 1
            else:
                passed += 1
    # A report whose own totals disagree with its cases was cut short.
    if report.get("tests", passed + failed + skipped) != passed + failed + skipped:
        return None
    return passed, failed, skipped, failed_names


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: test_report.py REPORT\n")
        return 2
    result = read_report(argv[1])
    if result is None:
        return 1
    passed, failed, skipped, names = result
    print(passed, failed, skipped)
    for name in names:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
