#!/usr/bin/env python3
"""Fails on a test's code that gcc warns about and clang does not, since the tests
are built by clang only (./test.sh), and a gcc build with the tests fails on it.

An assertion macro of the test framework (EXPECT_*, ASSERT_*) is an if-else of
its own: as the lone statement of an `if` without an `else`, gcc warns that the
`else` is ambiguous (-Wdangling-else); clang's same warning stops at the
framework's guard in the macro. Such a statement takes braces. Usage:
check_test_warnings.py [source-root]
"""
import importlib.util
import os
import re
import sys

FOLDERS = ("tests", "bench")
SUFFIXES = (".h", ".hpp", ".cpp", ".inc")
IF = re.compile(r"\bif\s*(?:constexpr\s*)?\(")
ASSERTION = re.compile(r"\s*(?:EXPECT|ASSERT)_[A-Z0-9_]+\s*\(")
ELSE = re.compile(r"\s*else\b")

# Comments and literals are blanked as the cleanup check blanks them.
_spec = importlib.util.spec_from_file_location(
    "check_cleanup_catch", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_cleanup_catch.py"))
_cleanup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_cleanup)
blank = _cleanup.blank


def closing(code, open_at, opening, closing_char):
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == opening:
            depth += 1
        elif code[j] == closing_char:
            depth -= 1
            if depth == 0:
                return j
    return len(code)


def statement_end(code, at):
    """The offset past the `;` that ends the statement starting at `at`."""
    depth = 0
    for j in range(at, len(code)):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" and depth == 0:
            return j + 1
    return len(code)


def problems_in(path, text):
    code = blank(text)
    found = []
    for m in IF.finditer(code):
        after = closing(code, m.end() - 1, "(", ")") + 1
        macro = ASSERTION.match(code, after)
        if not macro:
            continue
        if ELSE.match(code, statement_end(code, after)):
            continue
        line = code.count("\n", 0, m.start()) + 1
        found.append(f"{path}:{line}: an assertion as the lone statement of an if without else "
                     "(gcc: ambiguous else); put it in braces")
    return found


def scan(root):
    problems = []
    for top in FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), errors="replace") as f:
                    problems += problems_in(path, f.read())
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = scan(os.path.abspath(root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
