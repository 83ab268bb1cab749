#!/usr/bin/env python3
"""Writes the player's four map pages under resources/Map from tools/map_page_template.html.

    python3 tools/make_map_pages.py          writes the pages
    python3 tools/make_map_pages.py --check  fails when a page is stale

The pages differ only in their language and kind; Leaflet (Debian's libjs-leaflet) is copied
beside them by the build, into Map/leaflet.
"""
import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATE = ROOT / "tools" / "map_page_template.html"
OUTPUT = ROOT / "resources" / "Map"

# file name, page language, map kind, title
PAGES = [
    ("GoogleMap.html", "zh-CN", "google", "地图"),
    ("GoogleMapEN.html", "en", "google", "Map"),
    ("GoogleMapTW.html", "zh-TW", "google", "地圖"),
    ("amapMap.html", "zh-CN", "gaode", "高德地图"),
]


def build(language, kind, title):
    text = TEMPLATE.read_text(encoding="utf-8")
    for mark, value in (("@LANG@", language), ("@KIND@", kind), ("@TITLE@", title),
                        ("@GENERATED@", "made by tools/make_map_pages.py; edit the template")):
        text = text.replace(mark, value)
    return text.encode("utf-8")


def main():
    parser = argparse.ArgumentParser(
        description="Writes the player's map pages resources/Map/*.html from "
        "tools/map_page_template.html.")
    parser.add_argument("--check", action="store_true",
                        help="only compare with the pages in the repository; exit 1 when stale")
    check = parser.parse_args().check
    for name, language, kind, title in PAGES:
        path = OUTPUT / name
        data = build(language, kind, title)
        if check:
            if not path.exists() or path.read_bytes() != data:
                sys.exit(f"{path} is stale: run python3 tools/make_map_pages.py")
            continue
        OUTPUT.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
