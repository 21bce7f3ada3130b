#!/usr/bin/env python3
"""Builds the application's icon font "icomoon".

    make_icon_font.py <glyph directory> <output.ttf>

The classic web icon set installed by the system's font package gives the glyphs U+F000-U+F115; each SVG of the
glyph directory named "<code point>-<name>.svg" (a 1000 x 1000 drawing, baseline at y = 850) adds one glyph of our
own at that code point. The family of the result is "icomoon".
"""
import glob
import os
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.svgLib.path import SVGPath
from fontTools.ttLib import TTFont

SYSTEM_FONTS = [
    "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
]
FAMILY = "icomoon"


def main():
    glyph_dir, output = sys.argv[1], sys.argv[2]
    source = next((p for p in SYSTEM_FONTS if os.path.exists(p)), None)
    if source is None:
        sys.exit("make_icon_font: the icon font package is not installed (see scripts/setup.sh)")
    font = TTFont(source)
    upm = font["head"].unitsPerEm
    scale = upm / 1000.0
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for path in sorted(glob.glob(os.path.join(glyph_dir, "*.svg"))):
        code_point = int(os.path.basename(path)[:4], 16)
        name = "uni%04X" % code_point
        pen = TTGlyphPen(None)
        transform = TransformPen(Cu2QuPen(pen, max_err=1.0, reverse_direction=True),
                                 (scale, 0, 0, -scale, 0, 850 * scale))
        SVGPath(path).draw(transform)
        glyph = pen.glyph()
        if name not in order:
            order.append(name)
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        hmtx[name] = (upm, getattr(glyph, "xMin", 0))
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[code_point] = name
    font.setGlyphOrder(order)
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY
        elif record.nameID in (2, 17):
            record.string = "Regular"
        elif record.nameID == 3:
            record.string = FAMILY + " Regular"
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    font.save(output)


if __name__ == "__main__":
    main()
