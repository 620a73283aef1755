#!/usr/bin/env python3
"""Draws the toolbar icons from simple shapes and writes ../SVGIcons.cpp.

Every icon is one filled path in a 960 x 960 box (view box "0 -960 960 960"),
made of move, line, quadratic and close commands only. Strokes are turned
into outlines here; holes wind against their outline so the default
non-zero fill leaves them open.

Run:  python3 make_icons.py            (rewrites ../SVGIcons.cpp)
      python3 make_icons.py --stdout   (prints it instead)
"""
import math
import os
import sys

T = 80  # stroke width of outlines


# A contour is (start, [(ctrl or None, end), ...]), implicitly closed.
def polygon(points):
    return (points[0], [(None, p) for p in points[1:]])


def area(contour):
    start, segs = contour
    pts = [start]
    for ctrl, end in segs:
        if ctrl is not None:
            pts.append(ctrl)
        pts.append(end)
    s = 0.0
    for i in range(len(pts)):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % len(pts)]
        s += x1 * y2 - x2 * y1
    return s / 2  # positive: clockwise on screen (y grows downward)


def reverse(contour):
    start, segs = contour
    pts = [start] + [end for _, end in segs]
    ctrls = [ctrl for ctrl, _ in segs]
    # The closing edge back to start is a straight line; keep the same shape.
    out_start = pts[-1]
    out = []
    for i in range(len(segs) - 1, -1, -1):
        out.append((ctrls[i], pts[i]))
    return (out_start, out)


def oriented(contour, clockwise=True):
    if (area(contour) > 0) != clockwise:
        return reverse(contour)
    return contour


def _offset_line(p, q, d):
    dx, dy = q[0] - p[0], q[1] - p[1]
    n = math.hypot(dx, dy)
    nx, ny = -dy / n, dx / n
    return (p[0] + nx * d, p[1] + ny * d), (q[0] + nx * d, q[1] + ny * d)


def _intersect(a1, a2, b1, b2):
    x1, y1 = a1
    x2, y2 = a2
    x3, y3 = b1
    x4, y4 = b2
    den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
    if abs(den) < 1e-9:
        return a2
    t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / den
    return (x1 + t * (x2 - x1), y1 + t * (y2 - y1))


def _side(points, d, closed):
    """Points of the polyline offset by d, mitred at the joints."""
    n = len(points)
    segs = [(points[i], points[(i + 1) % n]) for i in range(n if closed else n - 1)]
    lines = [_offset_line(p, q, d) for p, q in segs]
    out = []
    if closed:
        for i in range(len(lines)):
            prev = lines[i - 1]
            cur = lines[i]
            out.append(_intersect(prev[0], prev[1], cur[0], cur[1]))
    else:
        out.append(lines[0][0])
        for i in range(1, len(lines)):
            out.append(_intersect(lines[i - 1][0], lines[i - 1][1], lines[i][0], lines[i][1]))
        out.append(lines[-1][1])
    return out


def stroke(points, width=T, closed=False, cap="square"):
    """Outline of a polyline stroke: one contour, or two (outline and hole) when closed."""
    h = width / 2
    pts = list(points)
    if not closed and cap == "square":
        (x0, y0), (x1, y1) = pts[0], pts[1]
        n = math.hypot(x1 - x0, y1 - y0)
        pts[0] = (x0 - (x1 - x0) / n * h, y0 - (y1 - y0) / n * h)
        (xa, ya), (xb, yb) = pts[-2], pts[-1]
        n = math.hypot(xb - xa, yb - ya)
        pts[-1] = (xb + (xb - xa) / n * h, yb + (yb - ya) / n * h)
    left = _side(pts, h, closed)
    right = _side(pts, -h, closed)
    if closed:
        a, b = polygon(left), polygon(right)
        if abs(area(a)) < abs(area(b)):
            a, b = b, a
        return [oriented(a, True), oriented(b, False)]
    return [oriented(polygon(left + right[::-1]), True)]


def line(p, q, width=T, cap="butt"):
    return stroke([p, q], width, False, cap)


def rect(x0, y0, x1, y1):
    return [oriented(polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)]), True)]


def tri(a, b, c):
    return [oriented(polygon([a, b, c]), True)]


def _arc_segments(cx, cy, r, a0, a1):
    """Quadratic pieces of at most 45 degrees from angle a0 to a1 (degrees)."""
    steps = max(1, int(math.ceil(abs(a1 - a0) / 45.0)))
    out = []
    for i in range(steps):
        s = math.radians(a0 + (a1 - a0) * i / steps)
        e = math.radians(a0 + (a1 - a0) * (i + 1) / steps)
        m = (s + e) / 2
        rc = r / math.cos((e - s) / 2)
        out.append(((cx + rc * math.cos(m), cy + rc * math.sin(m)), (cx + r * math.cos(e), cy + r * math.sin(e))))
    return out


def circle(cx, cy, r, clockwise=True):
    segs = _arc_segments(cx, cy, r, 0, 360)
    return [oriented(((cx + r, cy), segs), clockwise)]


def ring(cx, cy, r, width=T):
    return circle(cx, cy, r + width / 2, True) + circle(cx, cy, r - width / 2, False)


def arc_band(cx, cy, r, a0, a1, width=T):
    """An open arc of the given width from angle a0 to a1, butt ends."""
    ro, ri = r + width / 2, r - width / 2
    outer = _arc_segments(cx, cy, ro, a0, a1)
    inner = _arc_segments(cx, cy, ri, a1, a0)
    a0r, a1r = math.radians(a0), math.radians(a1)
    start = (cx + ro * math.cos(a0r), cy + ro * math.sin(a0r))
    segs = list(outer)
    segs.append((None, (cx + ri * math.cos(a1r), cy + ri * math.sin(a1r))))
    segs += inner
    return [oriented((start, segs), True)]


def pencil(tail, head, width):
    """A pencil body from tail to head with a pointed tip beyond head."""
    (x0, y0), (x1, y1) = tail, head
    n = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / n, (y1 - y0) / n
    px, py = -uy * width / 2, ux * width / 2
    tip = (x1 + ux * width, y1 + uy * width)
    gap = width * 0.35
    body_end = (x1 - ux * gap, y1 - uy * gap)
    return line(tail, body_end, width) + tri((x1 + px, y1 + py), (x1 - px, y1 - py), tip)


# ---- the pictures --------------------------------------------------------

PAGE = [(200, 80), (560, 80), (760, 280), (760, 880), (200, 880)]
FOLD = [(560, 80), (560, 280), (760, 280)]
# The page with its lower right corner left open for a badge.
OPEN_PAGE = [(500, 880), (200, 880), (200, 80), (560, 80), (760, 280), (760, 500)]


def page(closed=True):
    if closed:
        return stroke(PAGE, closed=True) + stroke(FOLD, cap="butt")
    return stroke(OPEN_PAGE) + stroke(FOLD, cap="butt")


def plus(cx, cy, half, width=T):
    return line((cx, cy - half), (cx, cy + half), width) + line((cx - half, cy), (cx + half, cy), width)


def cross(cx, cy, half, width=70):
    return line((cx - half, cy - half), (cx + half, cy + half), width) + line(
        (cx + half, cy - half), (cx - half, cy + half), width)


def icon_new_iso():
    return page(True)


def icon_open_iso():
    return (page(False) + line((870, 870), (640, 640), 80)
            + tri((560, 560), (820, 560), (560, 820)))


def icon_save_iso():
    return (page(True) + line((480, 330), (480, 560), 80)
            + tri((350, 540), (610, 540), (480, 680)) + line((330, 760), (630, 760), 60))


def icon_close_iso():
    return page(True) + cross(480, 560, 140)


def icon_edit_iso():
    return page(False) + pencil((880, 600), (690, 790), 100)


def icon_extract():
    return (arc_band(480, 540, 300, -60, 240, T) + line((480, 620), (480, 260), 80)
            + tri((340, 280), (620, 280), (480, 100)))


def icon_add_file():
    return stroke([(160, 160), (800, 160), (800, 800), (160, 800)], closed=True) + plus(480, 480, 160)


def icon_add_folder():
    return (stroke([(280, 280), (880, 280), (880, 880), (280, 880)], 70, closed=True)
            + stroke([(120, 720), (120, 120), (720, 120)], 70) + plus(580, 580, 140, 70))


def icon_create_folder():
    folder = [(80, 200), (400, 200), (480, 280), (880, 280), (880, 800), (80, 800)]
    return stroke(folder, closed=True) + plus(480, 540, 140, 70)


def icon_properties():
    return (stroke([(120, 120), (840, 120), (840, 840), (120, 840)], closed=True)
            + rect(260, 460, 340, 700) + rect(440, 280, 520, 700) + rect(620, 560, 700, 700))


def icon_delete():
    dots = []
    for k in range(5):
        v = 160 + 160 * k
        for (x, y) in ((v, 160), (v, 800), (160, v), (800, v)):
            if (x, y) not in [(d[0], d[1]) for d in dots]:
                dots.append((x, y))
    shapes = []
    for x, y in dots:
        shapes += rect(x - 40, y - 40, x + 40, y + 40)
    return shapes + cross(480, 480, 140)


def icon_add():
    return plus(480, 480, 280, 90)


def icon_help():
    left = [(80, 240), (440, 320), (440, 800), (80, 720)]
    right = [(880, 240), (520, 320), (520, 800), (880, 720)]
    return stroke(left, 60, closed=True) + stroke(right, 60, closed=True)


def icon_about():
    shapes = []
    for y in (200, 440, 680):
        for x in (200, 440, 680):
            if (x, y) != (680, 680):
                shapes += circle(x, y, 70)
    return shapes + pencil((880, 580), (680, 780), 100)


def icon_about_backup():
    return (ring(480, 480, 380, 60) + circle(480, 400, 160) + rect(410, 560, 550, 660)
            + rect(430, 690, 530, 730))


ICONS = [
    ("new_iso", "40px", icon_new_iso),
    ("open_iso", "40px", icon_open_iso),
    ("save_iso", "40px", icon_save_iso),
    ("close_iso", "40px", icon_close_iso),
    ("edit_iso", "40px", icon_edit_iso),
    ("extract", "40px", icon_extract),
    ("add_file", "40px", icon_add_file),
    ("add_folder", "40px", icon_add_folder),
    ("create_folder", "40px", icon_create_folder),
    ("properties", "40px", icon_properties),
    ("delete", "40px", icon_delete),
    ("add", "40px", icon_add),
    ("help", "40px", icon_help),
    ("about", "24px", icon_about),
    ("about_backup", "24px", icon_about_backup),
]


def fmt(p):
    x, y = int(round(p[0])), int(round(p[1])) - 960
    assert 0 <= x <= 960 and -960 <= y <= 0, p
    return f"{x} {y}"


def path_data(contours):
    parts = []
    for start, segs in contours:
        parts.append("M" + fmt(start))
        for ctrl, end in segs:
            parts.append(("Q" + fmt(ctrl) + " " + fmt(end)) if ctrl is not None else ("L" + fmt(end)))
        parts.append("Z")
    return "".join(parts)


def svg(size, contours):
    return ('<svg xmlns="http://www.w3.org/2000/svg" height="%s" viewBox="0 -960 960 960" width="%s" '
            'fill="#000000"><path d="%s"/></svg>' % (size, size, path_data(contours)))


def cpp():
    out = ["// Generated by icons/make_icons.py from simple shapes; edit the script, not this file.",
           '#include "SVGIcons.h"', "", "// clang-format off", "const IconTable ICONS{{"]
    for key, size, draw in ICONS:
        out.append('    {"%s",' % key)
        out.append('     R"svg(%s)svg"},' % svg(size, draw()))
    out.append("}};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    text = cpp()
    if "--stdout" in sys.argv:
        sys.stdout.write(text)
    else:
        target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "SVGIcons.cpp")
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
