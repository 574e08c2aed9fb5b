"""Tests of the check of the shipped library (package.py check-library): a small DLL
built with the library's compiler, with and without SSE2 compares, stripped or not."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))

import package  # noqa: E402

COMPILER = "i686-w64-mingw32-gcc"

SOURCE = r"""
#include <emmintrin.h>
__declspec(dllexport) int CountSlashes(const char* p) {
#ifdef VECTOR
  return __builtin_popcount(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)p), _mm_set1_epi8('/'))));
#else
  int n = 0;
  for (int k = 0; k < 16; ++k) n += p[k] == '/';
  return n;
#endif
}
"""


@unittest.skipUnless(shutil.which(COMPILER) and shutil.which(package.STRIP),
                     "the mingw-w64 tools are not installed")
class TheShippedLibrary(unittest.TestCase):
    def build(self, folder, name, *flags, debug=False):
        """Linked as the library is (no time stamp, no debug sections), or with them."""
        source = os.path.join(folder, "lib.c")
        with open(source, "w") as f:
            f.write(SOURCE)
        out = os.path.join(folder, name)
        link = ["-g"] if debug else ["-Wl,--strip-debug"]
        subprocess.run([COMPILER, "-O2", "-msse2", "-shared", "-Wl,--no-insert-timestamp",
                        *link, *flags, source, "-o", out], check=True)
        return out

    def test_the_tested_library_stripped_passes(self):
        with tempfile.TemporaryDirectory() as d:
            tested = self.build(d, "tested.dll", "-DVECTOR")
            shipped = os.path.join(d, "shipped.dll")
            package.strip_library(tested, shipped)
            again = os.path.join(d, "again.dll")
            package.strip_library(tested, again)
            self.assertEqual(package.read_bytes(shipped), package.read_bytes(again),
                             "stripping the same library twice gives different bytes")
            self.assertEqual(package.check_library(shipped, tested), [])

    def test_each_fault_is_reported(self):
        with tempfile.TemporaryDirectory() as d:
            tested = self.build(d, "tested.dll", "-DVECTOR")
            # The tested library itself, with its symbol table.
            problems = package.check_library(tested, tested)
            self.assertTrue(any("not" in p and "stripped" in p for p in problems), problems)
            self.assertTrue(any("symbol table" in p for p in problems), problems)
            # Another library, stripped: not the tested one, and no vector compares.
            other = self.build(d, "other.dll")
            shipped = os.path.join(d, "shipped.dll")
            package.strip_library(other, shipped)
            problems = package.check_library(shipped, tested)
            self.assertEqual(len(problems), 2, problems)
            self.assertIn("is not", problems[0])
            self.assertIn("no SSE2 byte compares", problems[1])
            # Debug sections.
            debug = self.build(d, "debug.dll", "-DVECTOR", debug=True)
            problems = package.check_library(debug, debug)
            self.assertTrue(any("section /" in p or ".debug" in p for p in problems), problems)

    def test_the_size_limit(self):
        with tempfile.TemporaryDirectory() as d:
            tested = self.build(d, "tested.dll", "-DVECTOR")
            shipped = os.path.join(d, "shipped.dll")
            package.strip_library(tested, shipped)
            limit, package.LIBRARY_LIMIT = package.LIBRARY_LIMIT, 1024
            try:
                problems = package.check_library(shipped, tested)
            finally:
                package.LIBRARY_LIMIT = limit
            self.assertEqual(len(problems), 1, problems)
            self.assertIn("over 1,024", problems[0])


if __name__ == "__main__":
    unittest.main()
