#!/usr/bin/env python3
"""Draws the notification-area pictures beside this script: the base
picture (tray821.bmp, 16 x 16, a blue disc with a white handset on
magenta, which the icon makes transparent) and the
strip of status and overlay images on magenta (tray820.bmp, eleven 16 x 16
cells; 1 offline, 2 online, 4 away, 5 not available, 6 busy, 9 appear
offline, 10 the in-call overlay; the others empty), and the status bar's
icons, the base picture with a status's mark (status729.ico offline, 730
online, 735 not available, 736 away, 737 busy, 738 appear offline). The
marks are the contact list's. Run by hand; the pictures are kept in the
tree."""
import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("contact_images", os.path.join(here, "make-contact-list-images.py"))
art = importlib.util.module_from_spec(spec)
spec.loader.exec_module(art)
Picture, corner_mark, strip, bmp = art.Picture, art.corner_mark, art.strip, art.bmp
spec = importlib.util.spec_from_file_location("app_icon", os.path.join(here, "make-app-icon.py"))
icon = importlib.util.module_from_spec(spec)
spec.loader.exec_module(icon)

NAVY, SKY = (20, 60, 150, 255), (70, 130, 220, 255)


def base():
    p = Picture(16, 16, art.MAGENTA)
    p.disc(8, 8, 7.5, NAVY), p.disc(8, 8, 6.5, SKY)
    # The handset: two ear pieces joined by a bar.
    p.rect(3, 4, 6, 7, art.WHITE), p.rect(10, 4, 13, 7, art.WHITE), p.rect(4, 3, 12, 5, art.WHITE)
    return p


def overlay():
    """An orange handset in the upper left quarter."""
    p = Picture(16, 16)
    p.disc(4, 4, 4, art.ORANGE)
    p.rect(1, 3, 3, 5, art.WHITE), p.rect(5, 3, 7, 5, art.WHITE), p.rect(2, 2, 6, 3, art.WHITE)
    return p


def faded_ring():
    p = Picture(16, 16)
    p.ring(12, 12, 4, 1.5, art.DGREY)
    return p


def cells():
    empty = Picture(16, 16)
    marks = {1: corner_mark("cross"), 2: corner_mark("check"), 4: corner_mark("clock"), 5: corner_mark("moon"),
             6: corner_mark("minus"), 9: faded_ring(), 10: overlay()}
    return [marks.get(i, empty) for i in range(11)]


# The status bar's icon resources by the strip's cell they show.
STATUS_ICONS = {729: 1, 730: 2, 736: 4, 735: 5, 737: 6, 738: 9}


def status_icon(cell):
    """The base picture with the cell over it; magenta is transparent."""
    p = base()
    p.paste(cell, 0, 0)
    return [[art.CLEAR if c == art.MAGENTA else c for c in row] for row in p.px]


def main():
    with open(os.path.join(here, "tray821.bmp"), "wb") as f:
        f.write(bmp(base()))
    with open(os.path.join(here, "tray820.bmp"), "wb") as f:
        f.write(bmp(strip(cells())))
    for resource, cell in STATUS_ICONS.items():
        with open(os.path.join(here, "status%d.ico" % resource), "wb") as f:
            f.write(icon.ico([status_icon(cells()[cell])]))


if __name__ == "__main__":
    main()
