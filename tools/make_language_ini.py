#!/usr/bin/env python3
"""Builds resources/Language.ini (UTF-16LE with byte-order mark) from the UTF-8 text files
tools/language/*.txt, read in name order. Each file holds blocks like

    # a comment
    [MessageClueOn]
    zh-CN = 提示
    en = Notice
    ru = Подсказка
    zh-TW = 提示
    es = Aviso

one block per language key, with all five languages. Section LangN of the output holds every
key in the text of language N (0 zh-CN, 1 en, 2 ru, 3 zh-TW, 4 es).

    python3 tools/make_language_ini.py          writes resources/Language.ini
    python3 tools/make_language_ini.py --check  fails when resources/Language.ini is stale
"""
import argparse
import pathlib
import sys

LANGUAGES = ["zh-CN", "en", "ru", "zh-TW", "es"]
ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ROOT / "tools" / "language"
OUTPUT = ROOT / "resources" / "Language.ini"


def fail(where, why):
    sys.exit(f"{where}: {why}")


def read_blocks(path):
    blocks = []
    current = None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.name}:{number}"
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = (line[1:-1].strip(), {}, where)
            if not current[0] or any(c in current[0] for c in "=[];"):
                fail(where, "bad key name")
            blocks.append(current)
            continue
        if current is None or "=" not in line:
            fail(where, "expected [Key] or 'language = text'")
        language, text = (part.strip() for part in line.split("=", 1))
        if language not in LANGUAGES:
            fail(where, f"unknown language {language!r}")
        if language in current[1]:
            fail(where, f"{language} given twice")
        if not text or text[0] in "\"'" and text[-1] == text[0]:
            fail(where, "empty or quoted text (the profile reader would change it)")
        current[1][language] = text
    return blocks


def build():
    keys = []
    seen = {}
    for path in sorted(SOURCES.glob("*.txt")):
        for key, texts, where in read_blocks(path):
            missing = [lang for lang in LANGUAGES if lang not in texts]
            if missing:
                fail(where, f"{key} lacks {', '.join(missing)}")
            folded = key.casefold()
            if folded in seen:
                fail(where, f"{key} already defined at {seen[folded]}")
            seen[folded] = where
            keys.append((key, texts))
    lines = []
    for index, language in enumerate(LANGUAGES):
        if index:
            lines.append("")
        lines.append(f"[Lang{index}]")
        lines.extend(f"{key}={texts[language]}" for key, texts in keys)
    return "\ufeff" + "".join(line + "\r\n" for line in lines)


def main():
    parser = argparse.ArgumentParser(description="Writes resources/Language.ini from tools/language/*.txt.")
    parser.add_argument("--check", action="store_true",
                        help="only compare with the files in the repository; exit 1 when stale")
    check = parser.parse_args().check
    data = build().encode("utf-16-le")
    if check:
        if not OUTPUT.exists() or OUTPUT.read_bytes() != data:
            sys.exit(f"{OUTPUT} is stale: run python3 tools/make_language_ini.py")
        return
    OUTPUT.write_bytes(data)


if __name__ == "__main__":
    main()
