#!/usr/bin/env python3
"""Derives a tabular-figure face from a font: the digits of the character map are pointed at
the glyphs that the font's 'tnum' feature substitutes for them, and the family is renamed
(default "Manrope Tabular"), so that a layout engine without feature control gets digits of
one width by choosing the family.

usage: font_tabular.py <input.ttf> <output.ttf> [family]
"""
import sys

from fontTools.ttLib import TTFont


def single_substitutions(font, tag):
    gsub = font["GSUB"].table
    indices = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == tag:
            indices.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(indices):
        lookup = gsub.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:  # extension
                sub = sub.ExtSubTable
            if hasattr(sub, "mapping"):
                mapping.update(sub.mapping)
    return mapping


def main():
    src, dst = sys.argv[1], sys.argv[2]
    family = sys.argv[3] if len(sys.argv) > 3 else "Manrope Tabular"
    font = TTFont(src)
    mapping = single_substitutions(font, "tnum")
    if not mapping:
        sys.exit(f"{src}: no tnum substitutions")
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
    names = font["name"]
    old = names.getDebugName(16) or names.getDebugName(1)
    for record in names.names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16):
            record.string = text.replace(old, family)
        elif record.nameID == 6:
            record.string = text.replace(old.replace(" ", ""), family.replace(" ", ""))
    font.save(dst)


if __name__ == "__main__":
    main()
