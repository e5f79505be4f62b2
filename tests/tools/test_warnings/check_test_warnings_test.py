#!/usr/bin/env python3
"""The check of gcc's warnings in the tests passes on the source tree and finds
planted assertions that are an if's lone statement without an else."""
import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

SCRIPT, SOURCE_ROOT = sys.argv[1], sys.argv[2]
spec = importlib.util.spec_from_file_location("check_test_warnings", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)


class TestWarningsCheck(unittest.TestCase):
    def test_source_tree_has_none(self):
        self.assertEqual(check.scan(SOURCE_ROOT), [])

    def test_an_assertion_as_an_ifs_lone_statement_is_found(self):
        cases = [
            ("one line", "void f() {\n  if (a) ASSERT_TRUE(g());\n}\n", 2),
            ("with a message and a nested call", "void f() {\n  if (h(a, (b))) EXPECT_EQ(g(1), 2) << \"why; \" << c;\n}\n",
             2),
            ("on the next line", "void f() {\n  if (a)\n    EXPECT_TRUE(b);\n  g();\n}\n", 2),
            ("an else if's", "void f() {\n  if (a) {\n  } else if (b) ASSERT_NE(c, nullptr);\n}\n", 3),
            ("constexpr", "void f() {\n  if constexpr (A) EXPECT_THAT(b, c);\n}\n", 2),
            ("in a loop", "void f() {\n  for (int i : v) if (i) EXPECT_GT(i, 0);\n}\n", 2),
        ]
        for name, text, line in cases:
            with self.subTest(name):
                found = check.problems_in("tests/x_test.cpp", text)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(f"tests/x_test.cpp:{line}: "), found)

    def test_what_gcc_takes_passes(self):
        cases = [
            ("braced", "if (a) {\n  ASSERT_TRUE(b);\n}\n"),
            ("with an else", "if (a) EXPECT_EQ(b, 1);\nelse EXPECT_EQ(b, 2);\n"),
            ("with an else after a message", "if (a) EXPECT_TRUE(b) << \"x;\";\nelse {\n}\n"),
            ("another statement", "if (a) g(EXPECT_X);\nif (b) return;\n"),
            ("in a comment", "// if (a) ASSERT_TRUE(b);\n/* if (a) EXPECT_TRUE(b); */\n"),
            ("in a string", "const char* s = \"if (a) ASSERT_TRUE(b);\";\n"),
            ("a loop's statement", "for (;;) EXPECT_TRUE(a);\nwhile (b) ASSERT_TRUE(c);\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(check.problems_in("tests/x_test.cpp", text), [])

    def test_tree_scan_reports_path_and_line(self):
        root = tempfile.mkdtemp(prefix="test-warnings-")
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "tests", "ui"))
        os.makedirs(os.path.join(root, "ui"))
        with open(os.path.join(root, "tests", "ui", "a_test.cpp"), "w") as f:
            f.write("TEST(A, B) {\n  if (c) ASSERT_TRUE(d);\n}\n")
        with open(os.path.join(root, "ui", "a.cpp"), "w") as f:
            f.write("void f() { if (c) ASSERT_TRUE(d); }\n")
        self.assertEqual(check.scan(root), ["tests/ui/a_test.cpp:2: an assertion as the lone statement of an if "
                                            "without else (gcc: ambiguous else); put it in braces"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
