"""Shared pieces of the app's pictures: palette, SVG writer, gradients, shadows, glyphs.

The SVGs in images/ are the build's sources; make_pictures.py writes them from these
pieces so that a family (icons, buttons, triangles, grey variants) stays consistent.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.dirname(HERE)

FONT = "Carlito, Calibri, sans-serif"

# The edition's colours.
POPUP = "#9accd4"     # 154, 204, 212
TITLE = "#366079"     # 54, 96, 121
STATUS = "#31617a"    # 49, 97, 122
WHITE = "#ffffff"

# Tints and shades built from them.
AQUA_PALE = "#eef7f9"
AQUA_LIGHT = "#cfe8ec"
AQUA_MID = "#b5dbe1"
TEAL_HI = "#5b9bb2"
TEAL = "#41809b"
TEAL_LO = "#2b5c75"
TEAL_DEEP = "#1d4254"
# Deeper teals for faces that carry white or light text, so it reads at 4.5:1 or better.
TEAL_TEXT_HI = "#3a7890"
TEAL_TEXT = "#2f6a83"
TEAL_TEXT_LO = "#24536a"
TEAL_FIELD_HI = "#1a4052"
INK = "#3d3d3d"       # 61, 61, 61: dark grey labels
GREY = "#b7b7b7"      # 183, 183, 183: light grey labels

# Insight marker colours (the main menu's tint table).
MARKERS = {
    "Blue": (11, 114, 181),
    "Green": (122, 218, 0),
    "Orange": (241, 147, 0),
    "Purple": (145, 17, 126),
    "Red": (230, 41, 20),
    "Yellow": (252, 234, 13),
}


def n(v):
    """A length for SVG text: at most three decimals, no trailing zeros."""
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def hexc(rgb):
    return "#%02x%02x%02x" % tuple(max(0, min(255, round(c))) for c in rgb)


def rgb(hexstr):
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    """Colour a blended towards b by t (0..1); both '#rrggbb'."""
    ra, rb = rgb(a), rgb(b)
    return hexc(tuple(x + (y - x) * t for x, y in zip(ra, rb)))


def write(name, w, h, body, defs="", folder=None):
    path = os.path.join(folder or IMAGES, name + ".svg")
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{n(w)}" height="{n(h)}" '
            f'viewBox="0 0 {n(w)} {n(h)}">\n')
    if defs:
        text += "<defs>\n" + defs + "</defs>\n"
    text += body + "</svg>\n"
    with open(path, "w") as f:
        f.write(text)
    return path


def linear(gid, stops, x1=0, y1=0, x2=0, y2=1, user=False):
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    s = "".join(
        f'<stop offset="{n(o)}" stop-color="{c}"' + (f' stop-opacity="{n(a)}"' if a < 1 else "") + "/>"
        for o, c, a in (st if len(st) == 3 else (st[0], st[1], 1) for st in stops))
    return (f'<linearGradient id="{gid}" x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}"{units}>'
            f"{s}</linearGradient>\n")


def radial(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, user=False):
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    f = ""
    if fx is not None:
        f = f' fx="{n(fx)}" fy="{n(fy)}"'
    s = "".join(
        f'<stop offset="{n(o)}" stop-color="{c}"' + (f' stop-opacity="{n(a)}"' if a < 1 else "") + "/>"
        for o, c, a in (st if len(st) == 3 else (st[0], st[1], 1) for st in stops))
    return (f'<radialGradient id="{gid}" cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}"{f}{units}>'
            f"{s}</radialGradient>\n")


def shadow(fid, blur, dy, opacity, colour=TEAL_DEEP, dx=0):
    """A soft drop shadow under the shape it is applied to."""
    return (f'<filter id="{fid}" x="-30%" y="-30%" width="160%" height="170%" '
            f'color-interpolation-filters="sRGB">'
            f'<feGaussianBlur in="SourceAlpha" stdDeviation="{n(blur)}"/>'
            f'<feOffset dx="{n(dx)}" dy="{n(dy)}" result="b"/>'
            f'<feFlood flood-color="{colour}" flood-opacity="{n(opacity)}"/>'
            f'<feComposite in2="b" operator="in"/>'
            f'<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>\n')


def blur(fid, sd):
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{n(sd)}"/></filter>\n')


def text(x, y, s, size, fill=WHITE, weight="bold", anchor="middle", extra=""):
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return (f'<text x="{n(x)}" y="{n(y)}" font-family="{FONT}" font-size="{n(size)}" '
            f'font-weight="{weight}" text-anchor="{anchor}" fill="{fill}"{extra}>{s}</text>\n')


def star_points(cx, cy, ro, ri, k=5, rot=-90):
    pts = []
    for i in range(2 * k):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180 / k)
        pts.append(f"{n(cx + r * math.cos(a))},{n(cy + r * math.sin(a))}")
    return " ".join(pts)


def rounded_triangle(w, h, r, inset=0.0):
    """A right-pointing triangle filling w x h, corners rounded by r (path data)."""
    p = [(inset, inset), (w - inset, h / 2), (inset, h - inset)]
    d = ""
    for i in range(3):
        a, b, c = p[i - 1], p[i], p[(i + 1) % 3]
        # points r along each edge from the corner b
        def towards(u, v, dist):
            L = math.hypot(v[0] - u[0], v[1] - u[1])
            return (u[0] + (v[0] - u[0]) * dist / L, u[1] + (v[1] - u[1]) * dist / L)
        s = towards(b, a, r)
        e = towards(b, c, r)
        d += ("M" if i == 0 else "L") + f"{n(s[0])},{n(s[1])} Q{n(b[0])},{n(b[1])} {n(e[0])},{n(e[1])} "
    return d + "Z"


# ---------------------------------------------------------------------------------------
# Glyphs, drawn in a 24 x 24 box. fg is the glyph colour, bg the colour of the surface it
# sits on (used for cut-outs so that the glyph reads as one shape).

def g_info(fg, bg):
    return (f'<circle cx="12" cy="12" r="9.2" fill="none" stroke="{fg}" stroke-width="2.2"/>'
            f'<circle cx="12" cy="7.6" r="1.45" fill="{fg}"/>'
            f'<rect x="10.8" y="10.4" width="2.4" height="7.4" rx="1.2" fill="{fg}"/>')


def g_globe(fg, bg, sw=1.7):
    return (f'<g fill="none" stroke="{fg}" stroke-width="{sw}" stroke-linecap="round">'
            f'<circle cx="12" cy="12" r="9"/>'
            f'<ellipse cx="12" cy="12" rx="3.9" ry="9"/>'
            f'<path d="M3,12 H21 M4.4,7.6 H19.6 M4.4,16.4 H19.6"/></g>')


def g_mail(fg, bg):
    return (f'<rect x="2.8" y="5.6" width="18.4" height="12.8" rx="2.2" fill="{fg}"/>'
            f'<path d="M4.2,7.2 L12,13.2 L19.8,7.2" fill="none" stroke="{bg}" stroke-width="1.6" '
            f'stroke-linejoin="round" stroke-linecap="round"/>')


def g_share(fg, bg):
    return (f'<path d="M6.2,12 L17.6,5.8 M6.2,12 L17.6,18.2" stroke="{fg}" stroke-width="2" fill="none"/>'
            f'<circle cx="17.6" cy="5.8" r="3" fill="{fg}"/>'
            f'<circle cx="6.2" cy="12" r="3" fill="{fg}"/>'
            f'<circle cx="17.6" cy="18.2" r="3" fill="{fg}"/>')


def g_plus_circle(fg, bg):
    return (f'<circle cx="12" cy="12" r="9.6" fill="{fg}"/>'
            f'<path d="M12,7.2 V16.8 M7.2,12 H16.8" stroke="{bg}" stroke-width="2.4" stroke-linecap="round"/>')


def g_star(fg, bg, filled=True, sw=1.8):
    pts = star_points(12, 12.8, 10.4, 4.3)
    if filled:
        return f'<polygon points="{pts}" fill="{fg}" stroke="{fg}" stroke-width="1.2" stroke-linejoin="round"/>'
    return (f'<polygon points="{pts}" fill="none" stroke="{fg}" stroke-width="{sw}" '
            f'stroke-linejoin="round"/>')


def g_close(fg, bg, sw=2.8):
    return (f'<path d="M7,7 L17,17 M17,7 L7,17" stroke="{fg}" stroke-width="{sw}" '
            f'stroke-linecap="round"/>')


def g_person(fg, bg):
    return (f'<circle cx="12" cy="7.6" r="4.4" fill="{fg}"/>'
            f'<path d="M3.6,21 C3.6,15.6 7.4,13.4 12,13.4 C16.6,13.4 20.4,15.6 20.4,21 Z" fill="{fg}"/>')


def g_patient(fg, bg):
    return (g_person(fg, bg) +
            f'<path d="M12,15.3 V19.7 M9.8,17.5 H14.2" stroke="{bg}" stroke-width="1.5" stroke-linecap="round"/>')


def g_back(fg, bg, sw=3.2):
    return (f'<path d="M20,12 H5.5 M11.5,5.2 L4.7,12 L11.5,18.8" fill="none" stroke="{fg}" '
            f'stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"/>')


def g_arrow_right(fg, bg, sw=3.2):
    return (f'<path d="M4,12 H18.5 M12.5,5.2 L19.3,12 L12.5,18.8" fill="none" stroke="{fg}" '
            f'stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"/>')


def g_news(fg, bg):
    return (f'<rect x="6" y="3.6" width="15.2" height="16.8" rx="1.8" fill="{fg}"/>'
            f'<path d="M6,8.2 H3.9 C3.2,8.2 2.8,8.7 2.8,9.3 V18.3 C2.8,19.5 3.8,20.4 5,20.4 H7" fill="{fg}"/>'
            f'<rect x="8.7" y="6.3" width="9.8" height="3.6" rx="0.6" fill="{bg}"/>'
            f'<path d="M8.7,12.6 H18.5 M8.7,15.2 H18.5 M8.7,17.8 H15" stroke="{bg}" stroke-width="1.25" '
            f'stroke-linecap="round"/>')


def g_flask(fg, bg):
    return (f'<path d="M9.6,4.2 V9.4 L4.5,18.3 C3.8,19.6 4.7,21 6.2,21 H17.8 C19.3,21 20.2,19.6 19.5,18.3 '
            f'L14.4,9.4 V4.2 Z" fill="{fg}"/>'
            f'<rect x="8.2" y="2.4" width="7.6" height="2.6" rx="1.3" fill="{fg}"/>'
            f'<path d="M7.1,15.2 C9,14.2 10.6,16.2 12.4,15.2 C14.1,14.3 15.4,15.6 16.9,15.2" fill="none" '
            f'stroke="{bg}" stroke-width="1.2" stroke-linecap="round"/>'
            f'<circle cx="10.6" cy="18.4" r="1.05" fill="{bg}"/>'
            f'<circle cx="14" cy="17.7" r="0.75" fill="{bg}"/>')


def g_book(fg, bg):
    return (f'<path d="M11.35,6.6 C9,4.9 5.6,4.5 2.6,5.5 V19.1 C5.6,18.1 9,18.5 11.35,20.2 Z" fill="{fg}"/>'
            f'<path d="M12.65,6.6 C15,4.9 18.4,4.5 21.4,5.5 V19.1 C18.4,18.1 15,18.5 12.65,20.2 Z" fill="{fg}"/>'
            f'<path d="M4.6,8.7 C6.3,8.3 7.9,8.5 9.4,9.2 M4.6,11.7 C6.3,11.3 7.9,11.5 9.4,12.2 '
            f'M4.6,14.7 C6.3,14.3 7.9,14.5 9.4,15.2 M19.4,8.7 C17.7,8.3 16.1,8.5 14.6,9.2 '
            f'M19.4,11.7 C17.7,11.3 16.1,11.5 14.6,12.2" fill="none" stroke="{bg}" stroke-width="1" '
            f'stroke-linecap="round"/>')


def g_briefcase(fg, bg):
    return (f'<path d="M8.6,7 V5.3 C8.6,4.3 9.3,3.6 10.3,3.6 H13.7 C14.7,3.6 15.4,4.3 15.4,5.3 V7" '
            f'fill="none" stroke="{fg}" stroke-width="1.9"/>'
            f'<rect x="2.6" y="7" width="18.8" height="13.2" rx="2.2" fill="{fg}"/>'
            f'<path d="M2.8,12.6 H21.2" stroke="{bg}" stroke-width="1.2"/>'
            f'<rect x="10.2" y="11" width="3.6" height="3.2" rx="0.8" fill="{fg}" stroke="{bg}" stroke-width="1.1"/>')


def g_bird(fg, bg):
    # A small songbird in flight, drawn for the app.
    return (f'<path d="M2.6,8.2 C4.8,10.9 7.6,12.1 10.4,12.2 C10.1,8.8 12.5,6.1 15.8,6.1 '
            f'C17.2,6.1 18.4,6.6 19.3,7.4 L22,6.6 L20.6,9.1 C20.8,14.9 16.6,19.6 10.4,19.6 '
            f'C7.4,19.6 4.9,18.6 3,17.1 C5.4,17.3 7.4,16.7 9,15.4 C6,14.9 3.6,12.3 2.6,8.2 Z" fill="{fg}"/>'
            f'<circle cx="16.4" cy="9.2" r="0.95" fill="{bg}"/>')


def g_pencil(fg, bg):
    return (f'<path d="M15.1,3.9 L20.1,8.9 L9.1,19.9 L3.3,20.7 L4.1,14.9 Z" fill="{fg}"/>'
            f'<path d="M13.1,5.9 L18.1,10.9" stroke="{bg}" stroke-width="1.2"/>'
            f'<path d="M4.6,16.6 L7.4,19.4" stroke="{bg}" stroke-width="1.1"/>'
            f'<rect x="12.4" y="19.1" width="8.8" height="1.9" rx="0.95" fill="{fg}"/>')


def g_play(fg, bg):
    return (f'<rect x="2.2" y="5.2" width="19.6" height="13.6" rx="3.8" fill="{fg}"/>'
            f'<path d="M9.9,8.7 L15.6,12 L9.9,15.3 Z" fill="{bg}" stroke="{bg}" stroke-width="0.8" '
            f'stroke-linejoin="round"/>')


def g_mic(fg, bg):
    return (f'<rect x="8.6" y="2.4" width="6.8" height="11.6" rx="3.4" fill="{fg}"/>'
            f'<path d="M5.6,10.8 C5.6,14.6 8.4,17.2 12,17.2 C15.6,17.2 18.4,14.6 18.4,10.8 '
            f'M12,17.2 V20.6 M8.4,20.8 H15.6" fill="none" stroke="{fg}" stroke-width="1.9" stroke-linecap="round"/>')


def g_external(fg, bg, sw=2.1):
    return (f'<g fill="none" stroke="{fg}" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round">'
            f'<path d="M13.4,3.8 H20.2 V10.6 M20.2,3.8 L11.2,12.8"/>'
            f'<path d="M17.4,14 V18.4 C17.4,19.4 16.6,20.2 15.6,20.2 H5.6 C4.6,20.2 3.8,19.4 3.8,18.4 '
            f'V8.4 C3.8,7.4 4.6,6.6 5.6,6.6 H10"/></g>')


def g_trash(fg, bg):
    return (f'<path d="M3.6,6.4 H20.4" stroke="{fg}" stroke-width="2" stroke-linecap="round"/>'
            f'<path d="M9.2,6 V4.4 C9.2,3.8 9.7,3.3 10.3,3.3 H13.7 C14.3,3.3 14.8,3.8 14.8,4.4 V6" '
            f'fill="none" stroke="{fg}" stroke-width="1.7"/>'
            f'<path d="M5.4,8.2 H18.6 L17.6,19.4 C17.5,20.3 16.8,21 15.9,21 H8.1 C7.2,21 6.5,20.3 6.4,19.4 Z" fill="{fg}"/>'
            f'<path d="M9.6,11 V18 M12,11 V18 M14.4,11 V18" stroke="{bg}" stroke-width="1.1" stroke-linecap="round"/>')


def g_map(fg, bg, accent=None):
    """The Insight mark: a story at the centre of its map with stories on a ring."""
    accent = accent or fg
    return (f'<circle cx="12" cy="12" r="8.6" fill="none" stroke="{fg}" stroke-width="1.3" stroke-opacity="0.55"/>'
            f'<circle cx="12" cy="12" r="4.1" fill="{fg}"/>'
            f'<circle cx="18.1" cy="5.9" r="2.3" fill="{accent}"/>'
            f'<circle cx="3.7" cy="14.6" r="2" fill="{accent}"/>'
            f'<circle cx="15.4" cy="20" r="1.7" fill="{accent}"/>')


def g_filters(fg, bg):
    return (f'<g stroke="{fg}" stroke-width="1.9" stroke-linecap="round">'
            f'<path d="M3.5,6.5 H20.5 M3.5,12 H20.5 M3.5,17.5 H20.5"/></g>'
            f'<circle cx="8" cy="6.5" r="2.4" fill="{bg}" stroke="{fg}" stroke-width="1.8"/>'
            f'<circle cx="15.5" cy="12" r="2.4" fill="{bg}" stroke="{fg}" stroke-width="1.8"/>'
            f'<circle cx="10.5" cy="17.5" r="2.4" fill="{bg}" stroke="{fg}" stroke-width="1.8"/>')


def g_key(fg, bg):
    return (f'<circle cx="8" cy="12" r="4.6" fill="none" stroke="{fg}" stroke-width="2.2"/>'
            f'<path d="M12.4,12 H21 M18,12 V15.4 M21,12 V14.6" fill="none" stroke="{fg}" stroke-width="2.2" '
            f'stroke-linecap="round"/>')


def glyph(fn, cx, cy, size, fg, bg, **kw):
    """Places a 24-box glyph centred at (cx, cy), size units across."""
    k = size / 24.0
    return (f'<g transform="translate({n(cx - 12 * k)},{n(cy - 12 * k)}) scale({n(k)})">'
            + fn(fg, bg, **kw) + "</g>\n")
