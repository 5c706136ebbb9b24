#!/usr/bin/env python3
"""Writes the app's SVG pictures into images/ and images/root/.

Run after changing a design:  python3 images/tools/make_pictures.py
The build renders the SVGs (images/CMakeLists.txt); this script is not part of the build.
"""
import math
import os
import random
import sys

sys.dont_write_bytecode = True
from pictures import *  # noqa: F401,F403  (palette, writer and glyphs)
import pictures as P

ROOT = os.path.join(P.IMAGES, "root")


# ---------------------------------------------------------------------------------------
# Shared button faces

def teal_pill(w, h, label, icon=None, font=None, radius=None, gid="g"):
    """The app's action button: a teal pill with a white label (and an optional glyph)."""
    r = h / 2 if radius is None else radius
    font = font or h * 0.5
    defs = linear(gid + "f", [(0, TEAL_TEXT_HI), (0.5, TEAL_TEXT), (1, TEAL_TEXT_LO)])
    defs += linear(gid + "s", [(0, WHITE, 0.20), (1, WHITE, 0.0)])
    defs += shadow(gid + "t", h * 0.02, h * 0.03, 0.55)
    i = h * 0.05   # room for the outline
    body = (f'<rect x="{n(i)}" y="{n(i)}" width="{n(w - 2 * i)}" height="{n(h - 2 * i)}" rx="{n(r - i)}" '
            f'fill="url(#{gid}f)" stroke="{WHITE}" stroke-opacity="0.85" stroke-width="{n(h * 0.045)}"/>\n')
    body += (f'<rect x="{n(i * 2.2)}" y="{n(i * 2.0)}" width="{n(w - 4.4 * i)}" height="{n((h - 2 * i) * 0.46)}" '
             f'rx="{n((r - i) * 0.9)}" fill="url(#{gid}s)"/>\n')
    # the label and glyph, centred together
    tw = label_width(label, font)
    gs = font * 1.05 if icon else 0
    gap = font * 0.35 if icon else 0
    x0 = (w - (tw + gs + gap)) / 2
    base = h / 2 + font * 0.34
    inner = ""
    if icon:
        inner += glyph(icon, x0 + gs / 2, h / 2, gs, WHITE, TEAL)
    inner += text(x0 + gs + gap, base, label, font, anchor="start")
    body += f'<g filter="url(#{gid}t)">{inner}</g>\n'
    return defs, body


def white_card(w, h, r, gid="c", stroke_opacity=0.45):
    defs = linear(gid + "f", [(0, WHITE), (0.55, AQUA_PALE), (1, AQUA_LIGHT)])
    defs += shadow(gid + "d", h * 0.03, h * 0.035, 0.35)
    i = max(1.2, h * 0.06)
    body = (f'<rect x="{n(i)}" y="{n(i * 0.7)}" width="{n(w - 2 * i)}" height="{n(h - 2 * i)}" rx="{n(r)}" '
            f'fill="url(#{gid}f)" stroke="{TITLE}" stroke-opacity="{n(stroke_opacity)}" '
            f'stroke-width="{n(max(1, h * 0.025))}" filter="url(#{gid}d)"/>\n')
    return defs, body


# Carlito Bold advance widths (per 1000 units) for the characters the labels use; the
# label layout only needs to be close, the renderer places the glyphs itself.
_BOLD = {
    " ": 226, "A": 606, "B": 561, "C": 529, "D": 630, "E": 488, "F": 459, "G": 637, "H": 631,
    "I": 267, "K": 547, "L": 423, "N": 659, "O": 676, "P": 532, "R": 563, "S": 473, "T": 495,
    "U": 653, "W": 890, "?": 463,
    "a": 494, "b": 537, "c": 418, "d": 537, "e": 503, "f": 316, "g": 474, "h": 537, "i": 246,
    "k": 480, "l": 246, "m": 813, "n": 537, "o": 538, "p": 537, "r": 355, "s": 399, "t": 347,
    "u": 537, "v": 473, "w": 745, "y": 474, "1": 507, "2": 507, "3": 507, "4": 507, "5": 507,
}


def label_width(s, size):
    return sum(_BOLD.get(ch, 520) for ch in s) * size / 1000.0


# ---------------------------------------------------------------------------------------
# Main menu, help and about

def main_menu_background():
    W, H = 1024, 768
    defs = linear("base", [(0, "#b2dbe1"), (0.45, "#8fc3cd"), (1, "#5b95a9")], 0, 0, 0.9, 1)
    defs += radial("glow", [(0, WHITE, 0.55), (0.6, WHITE, 0.12), (1, WHITE, 0)],
                   cx=220, cy=150, r=640, user=True)
    defs += radial("deep", [(0, TEAL_DEEP, 0), (0.7, TEAL_DEEP, 0.0), (1, TEAL_DEEP, 0.28)],
                   cx=512, cy=384, r=720, user=True)
    defs += radial("node", [(0, WHITE, 0.34), (0.75, WHITE, 0.14), (1, WHITE, 0.04)])
    defs += blur("soft", 2.2)
    body = f'<rect width="{W}" height="{H}" fill="url(#base)"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#glow)"/>\n'
    # the knowledge map motif: rings around the logo with stories resting on them
    cx, cy = 772, 384
    rings = [(250, 0.22), (350, 0.17), (470, 0.13), (610, 0.10), (770, 0.08), (950, 0.06)]
    body += '<g fill="none" stroke="#ffffff">\n'
    for r, a in rings:
        body += f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke-opacity="{n(a)}" stroke-width="1.6"/>\n'
    body += "</g>\n"
    rnd = random.Random(7)
    nodes = []
    for ri, (r, a) in enumerate(rings):
        count = 5 + ri * 2
        start = rnd.uniform(0, 360)
        for k in range(count):
            ang = math.radians(start + k * 360 / count + rnd.uniform(-12, 12))
            x, y = cx + r * math.cos(ang), cy + r * math.sin(ang)
            if -40 < x < W + 40 and -40 < y < H + 40:
                size = max(5.0, 26 - ri * 3.5 + rnd.uniform(-4, 4))
                nodes.append((x, y, size, ri))
    # faint threads from a few stories to their neighbours on the next ring
    threads = ""
    for (x, y, s, ri) in nodes:
        outer = [q for q in nodes if q[3] == ri + 1]
        if outer and rnd.random() < 0.7:
            q = min(outer, key=lambda q: (q[0] - x) ** 2 + (q[1] - y) ** 2)
            threads += f"M{n(x)},{n(y)} L{n(q[0])},{n(q[1])} "
    body += (f'<path d="{threads}" fill="none" stroke="#ffffff" stroke-opacity="0.10" '
             f'stroke-width="1.2"/>\n')
    for (x, y, s, ri) in nodes:
        body += (f'<circle cx="{n(x)}" cy="{n(y)}" r="{n(s)}" fill="url(#node)" stroke="#ffffff" '
                 f'stroke-opacity="{n(0.35 - ri * 0.04)}" stroke-width="1.2"/>\n')
    # a few large out-of-focus discs for depth
    for (x, y, r, a) in [(120, 640, 120, 0.07), (930, 80, 90, 0.08), (380, 40, 60, 0.07),
                         (60, 250, 45, 0.08)]:
        body += (f'<circle cx="{x}" cy="{y}" r="{r}" fill="#ffffff" fill-opacity="{n(a)}" '
                 f'filter="url(#soft)"/>\n')
    body += f'<rect width="{W}" height="{H}" fill="url(#deep)"/>\n'
    write("mainMenu", W, H, body, defs)


def logo_mark(cx, cy, r, gid):
    """The Orvena mark: a story at the centre of its knowledge map."""
    defs = radial(gid + "c", [(0, WHITE), (0.7, AQUA_PALE), (1, AQUA_MID)], cx=0.4, cy=0.35, r=0.7)
    body = (f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r * 0.92)}" fill="none" stroke="{WHITE}" '
            f'stroke-width="{n(r * 0.1)}"/>\n')
    body += (f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r * 0.62)}" fill="none" stroke="{WHITE}" '
             f'stroke-opacity="0.7" stroke-width="{n(r * 0.05)}"/>\n')
    body += f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r * 0.34)}" fill="url(#{gid}c)"/>\n'
    for ang, rr, col in [(-50, 0.2, "#f4c531"), (70, 0.16, WHITE), (195, 0.14, AQUA_LIGHT)]:
        a = math.radians(ang)
        body += (f'<circle cx="{n(cx + r * 0.92 * math.cos(a))}" cy="{n(cy + r * 0.92 * math.sin(a))}" '
                 f'r="{n(r * rr)}" fill="{col}" stroke="{TEAL_LO}" stroke-opacity="0.35" '
                 f'stroke-width="{n(r * 0.03)}"/>\n')
    return defs, body


def orvena_logo():
    W, H = 384, 102.75
    defs, mark = logo_mark(50, H / 2, 42, "m")
    defs += shadow("ls", 1.6, 2, 0.45)
    body = f'<g filter="url(#ls)">\n{mark}'
    body += text(110, 78, "Orvena", 84, anchor="start", extra=' letter-spacing="1"')
    body += "</g>\n"
    write("orvenaLogo", W, H, body, defs)


def bottom_buttons():
    for name, label, icon in [("btn_orvenaAbout", "About", g_info),
                              ("btn_orvenaWebsite", "Website", g_globe),
                              ("btn_orvenaContact", "Contact", g_mail)]:
        defs, body = teal_pill(108, 35, label, icon, font=16.5)
        write(name, 108, 35, body, defs)
    # Share, Cancel and User are also drawn 192 x 62.25 on the compose screen: same face, larger.
    for name, label, icon in [("btn_orvenaShare", "Share", g_share),
                              ("btn_orvenaCancel", "Cancel", g_close),
                              ("btn_orvenaUser", "Switch User", g_person)]:
        font = 28 if label != "Switch User" else 25
        defs, body = teal_pill(192, 62.25, label, icon, font=font)
        write(name, 192, 62.25, body, defs)


def insight_slot():
    W, H = 113, 48
    defs, body = white_card(W, H, 11)
    body += glyph(g_map, 25, H / 2 - 0.5, 26, TEAL, WHITE, accent=TEAL_HI)
    body += text(43, H / 2 + 6.2, "Insight", 19.5, fill=TITLE, anchor="start")
    write("btn_orvenaInsight", W, H, body, defs)


def favourites_button():
    W, H = 140.8, 54.45
    defs, body = white_card(W, H, 12)
    defs += linear("st", [(0, "#ffe066"), (1, "#f0a818")])
    k = 30 / 24
    body += (f'<g transform="translate({n(28 - 12 * k)},{n(H / 2 - 0.5 - 12 * k)}) scale({n(k)})">'
             f'<polygon points="{star_points(12, 12.8, 10.6, 4.4)}" fill="url(#st)" stroke="#c98a0c" '
             f'stroke-width="1" stroke-linejoin="round"/></g>\n')
    body += text(46, H / 2 + 6.2, "Favourites", 19, fill=TITLE, anchor="start")
    write("btn_orvenaFav", W, H, body, defs)


def create_new_insight():
    W, H = 206, 43
    defs, body = teal_pill(W, H, "Create New Insight", g_plus_circle, font=19.5)
    write("btn_createNewInsight_b", W, H, body, defs)


def triangle(name, w, h, top, bottom, edge, shadow_opacity):
    """The Insight marker: a rounded right-pointing triangle (also the create button)."""
    defs = linear("tf", [(0, top), (1, bottom)], 0, 0, 0.35, 1)
    defs += linear("th", [(0, WHITE, 0.65), (1, WHITE, 0)], 0, 0, 0, 1)
    defs += shadow("ts", w * 0.03, h * 0.035, shadow_opacity, colour="#000000")
    m = w * 0.09
    tw, th = w - 2 * m, h - 2 * m
    d = rounded_triangle(tw, th, min(tw, th) * 0.16)
    sw = w * 0.045
    body = (f'<g transform="translate({n(m)},{n(m * 0.8)})">'
            f'<path d="{d}" fill="url(#tf)" stroke="{edge}" stroke-width="{n(sw)}" '
            f'stroke-linejoin="round" filter="url(#ts)"/>'
            f'<path d="{rounded_triangle(tw, th, min(tw, th) * 0.16, inset=tw * 0.16)}" '
            f'transform="translate({n(-tw * 0.05)},0)" fill="url(#th)" opacity="0.8"/>'
            "</g>\n")
    write(name, w, h, body, defs)


def marker_triangles():
    # White and light grey, so that the app's tint (a multiplication) gives the colour.
    triangle("btn_triangle", 57.5, 62.5, "#ffffff", "#d2d2d2", "#8c8c8c", 0.35)


def help_icon():
    # White with a teal edge: it reads on the translucent corner buttons over the backdrop.
    W = H = 48
    defs = shadow("hs", 1.2, 1.4, 0.5)
    edge = f' stroke="{TEAL_LO}" stroke-width="2.4" stroke-linejoin="round" paint-order="stroke"'
    body = f'<g filter="url(#hs)">' + text(W / 2, H * 0.84, "?", 46, extra=edge) + "</g>\n"
    write("btn_help", W, H, body, defs)


def back_icon():
    # Also the arrow of the filter tabs, on their light face: the teal edge keeps it visible there.
    W = H = 48
    defs = shadow("bs", 1.2, 1.4, 0.5)
    body = (f'<g filter="url(#bs)">' + glyph(g_back, 24, 24, 44, TEAL_LO, TEAL_LO, sw=5.2)
            + glyph(g_back, 24, 24, 44, WHITE, WHITE, sw=3.2) + "</g>\n")
    write("btn_back", W, H, body, defs)


def hint_buttons():
    W = H = 64
    for i in range(1, 6):
        defs = linear("hf", [(0, "#f7b445"), (1, "#e08400")])
        defs += linear("hh", [(0, WHITE, 0.28), (1, WHITE, 0)])
        defs += shadow("hs", 2, 2, 0.45)
        defs += radial("hg", [(0, WHITE, 0.55), (1, WHITE, 0)])
        body = f'<circle cx="32" cy="32" r="31" fill="url(#hg)"/>\n'
        body += (f'<circle cx="32" cy="31" r="24" fill="url(#hf)" stroke="{WHITE}" stroke-width="3.2" '
                 f'filter="url(#hs)"/>\n')
        body += f'<ellipse cx="32" cy="21" rx="15" ry="8.5" fill="url(#hh)"/>\n'
        # A deep teal numeral: white on the orange read at under 2:1.
        body += text(32, 40.5, str(i), 27, fill=TEAL_DEEP)
        write(f"btn_{i}", W, H, body, defs)


def close_icon():
    """The close control of every popup: a teal disc with a white cross."""
    W = H = 83.2
    defs, body = round_control(W, "cl")
    body += glyph(g_close, W / 2, H / 2 - 0.6, W * 0.5, WHITE, TEAL, sw=3.0)
    write("resultClose", W, H, body, defs)


def round_control(size, gid, top=TEAL_HI, bottom=TEAL_LO, ring=WHITE):
    """The face of a round control: disc, white ring, soft shadow and highlight."""
    c = size / 2
    r = size * 0.44
    defs = linear(gid + "f", [(0, top), (1, bottom)])
    defs += linear(gid + "h", [(0, WHITE, 0.22), (1, WHITE, 0)])
    defs += shadow(gid + "s", size * 0.025, size * 0.03, 0.45)
    body = (f'<circle cx="{n(c)}" cy="{n(c - size * 0.01)}" r="{n(r)}" fill="url(#{gid}f)" stroke="{ring}" '
            f'stroke-width="{n(size * 0.045)}" filter="url(#{gid}s)"/>\n')
    body += (f'<ellipse cx="{n(c)}" cy="{n(c - r * 0.5)}" rx="{n(r * 0.72)}" ry="{n(r * 0.36)}" '
             f'fill="url(#{gid}h)"/>\n')
    return defs, body


def tablet(cx, cy, w, h, angle, gid, screen=True):
    """A tablet drawn at (cx, cy), w x h, turned by angle degrees."""
    r = min(w, h) * 0.09
    body = f'<g transform="translate({n(cx)},{n(cy)}) rotate({n(angle)})">\n'
    body += (f'<rect x="{n(-w / 2)}" y="{n(-h / 2)}" width="{n(w)}" height="{n(h)}" rx="{n(r)}" '
             f'fill="url(#{gid}b)" stroke="{WHITE}" stroke-width="5"/>\n')
    if screen:
        m = min(w, h) * 0.075
        sw, sh = w - 2 * m, h - 2 * m * 1.35 if h > w else h - 2 * m
        if w > h:
            sw = w - 2 * m * 1.35
        body += (f'<rect x="{n(-sw / 2)}" y="{n(-sh / 2)}" width="{n(sw)}" height="{n(sh)}" rx="{n(r * 0.35)}" '
                 f'fill="url(#{gid}s)"/>\n')
        # a little knowledge map on the screen
        s = min(sw, sh)
        body += f'<circle cx="0" cy="0" r="{n(s * 0.32)}" fill="none" stroke="{WHITE}" stroke-opacity="0.6" stroke-width="2.5"/>\n'
        body += f'<circle cx="0" cy="0" r="{n(s * 0.13)}" fill="{WHITE}"/>\n'
        for ang, rr, col in [(-40, 0.075, "#f4c531"), (60, 0.065, "#4fb3e0"), (170, 0.07, "#e2553f"),
                             (245, 0.055, "#9b4f9e")]:
            a = math.radians(ang)
            body += (f'<circle cx="{n(s * 0.32 * math.cos(a))}" cy="{n(s * 0.32 * math.sin(a))}" '
                     f'r="{n(s * rr)}" fill="{col}" stroke="{WHITE}" stroke-width="2"/>\n')
        # the home button
        if h > w:
            body += f'<circle cx="0" cy="{n(h / 2 - m * 0.68)}" r="{n(m * 0.32)}" fill="none" stroke="{WHITE}" stroke-opacity="0.7" stroke-width="2"/>\n'
        else:
            body += f'<circle cx="{n(w / 2 - m * 0.68)}" cy="0" r="{n(m * 0.32)}" fill="none" stroke="{WHITE}" stroke-opacity="0.7" stroke-width="2"/>\n'
    body += "</g>\n"
    return body


def arc_arrow(cx, cy, r, a0, a1, sw, colour, head):
    """A circular arrow from angle a0 to a1 (degrees, clockwise), with its head at a1."""
    p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    p1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    large = 1 if (a1 - a0) % 360 > 180 else 0
    body = (f'<path d="M{n(p0[0])},{n(p0[1])} A{n(r)},{n(r)} 0 {large} 1 {n(p1[0])},{n(p1[1])}" '
            f'fill="none" stroke="{colour}" stroke-width="{n(sw)}" stroke-linecap="round"/>\n')
    # head: a triangle pointing along the tangent (clockwise direction)
    t = math.radians(a1)
    tx, ty = -math.sin(t), math.cos(t)     # clockwise tangent
    nx, ny = math.cos(t), math.sin(t)      # outward normal
    tip = (p1[0] + tx * head, p1[1] + ty * head)
    b1 = (p1[0] + nx * head * 0.75, p1[1] + ny * head * 0.75)
    b2 = (p1[0] - nx * head * 0.75, p1[1] - ny * head * 0.75)
    body += (f'<path d="M{n(tip[0])},{n(tip[1])} L{n(b1[0])},{n(b1[1])} L{n(b2[0])},{n(b2[1])} Z" '
             f'fill="{colour}" stroke="{colour}" stroke-width="{n(sw * 0.4)}" stroke-linejoin="round"/>\n')
    return body


def tut_rotate():
    W, H = 610.8, 614.4
    cx, cy = W / 2, H / 2
    defs = linear("tb", [(0, "#34657d"), (1, TEAL_DEEP)])
    defs += linear("ts", [(0, "#bfe3e9"), (1, "#7fb8c6")])
    defs += linear("gb", [(0, WHITE, 0.25), (1, WHITE, 0.1)])
    defs += shadow("sh", 6, 8, 0.45)
    defs += radial("halo", [(0, WHITE, 0.35), (1, WHITE, 0)])
    body = f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(W * 0.46)}" fill="url(#halo)"/>\n'
    # the landscape position the device turns to, as a ghost
    body += (f'<rect x="{n(cx - 200)}" y="{n(cy - 140)}" width="400" height="280" rx="26" fill="url(#gb)" '
             f'stroke="{WHITE}" stroke-opacity="0.75" stroke-width="4" stroke-dasharray="16 11"/>\n')
    body += f'<g filter="url(#sh)">\n' + tablet(cx, cy, 250, 345, -14, "t") + "</g>\n"
    # two arrows turning round the device
    body += f'<g filter="url(#sh)">\n'
    body += arc_arrow(cx, cy, 262, 198, 262, 15, WHITE, 26)
    body += arc_arrow(cx, cy, 262, 18, 82, 15, WHITE, 26)
    body += "</g>\n"
    write("tut_rotate", W, H, body, defs)


def email_attachment():
    """The picture attached to the app's share e-mails: a promotional card."""
    W, H = 600, 400
    defs = linear("bg", [(0, "#b9e0e6"), (0.5, "#8bc0cb"), (1, "#4d8aa0")], 0, 0, 1, 1)
    defs += radial("gl", [(0, WHITE, 0.5), (1, WHITE, 0)], cx=120, cy=80, r=420, user=True)
    defs += radial("tile", [(0, WHITE), (0.8, AQUA_PALE), (1, AQUA_LIGHT)], cx=0.45, cy=0.4, r=0.65)
    defs += shadow("sh", 3, 4, 0.35)
    defs += shadow("ts", 1.2, 1.6, 0.5)
    mdefs, mark = logo_mark(64, 66, 30, "m")
    defs += mdefs
    body = f'<rect width="{W}" height="{H}" rx="0" fill="url(#bg)"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#gl)"/>\n'
    # the knowledge map on the right
    mx, my = 445, 225
    for r, a in [(70, 0.35), (125, 0.25), (180, 0.16)]:
        body += f'<circle cx="{mx}" cy="{my}" r="{r}" fill="none" stroke="#ffffff" stroke-opacity="{a}" stroke-width="2"/>\n'
    cats = ["#f4c531", "#4fb3e0", "#9b4f9e", "#e2553f", "#2f5e9e"]
    tiles = [(mx, my, 46, 0), (mx + 70 * math.cos(-2.3), my + 70 * math.sin(-2.3), 24, 1),
             (mx + 125 * math.cos(-0.6), my + 125 * math.sin(-0.6), 22, 3),
             (mx + 125 * math.cos(2.0), my + 125 * math.sin(2.0), 20, 2),
             (mx + 180 * math.cos(3.95), my + 180 * math.sin(3.95), 15, 4),
             (mx + 70 * math.cos(0.9), my + 70 * math.sin(0.9), 18, 4),
             (mx + 180 * math.cos(-1.3), my + 180 * math.sin(-1.3), 14, 1)]
    body += '<g filter="url(#sh)">\n'
    for (x, y, r, c) in tiles:
        body += f'<circle cx="{n(x)}" cy="{n(y)}" r="{r}" fill="url(#tile)" stroke="#ffffff" stroke-width="2.5"/>\n'
        a = math.radians(-45)
        body += (f'<circle cx="{n(x + r * math.cos(a))}" cy="{n(y + r * math.sin(a))}" r="{n(max(4, r * 0.24))}" '
                 f'fill="{cats[c]}" stroke="#ffffff" stroke-width="1.5"/>\n')
    body += "</g>\n"
    # title lines in the centre tile
    for k, wl in enumerate([48, 60, 40]):
        body += (f'<rect x="{n(mx - wl / 2)}" y="{n(my - 16 + k * 12)}" width="{wl}" height="5" rx="2.5" '
                 f'fill="{TITLE}" fill-opacity="0.55"/>\n')
    body += f'<g filter="url(#ts)">\n{mark}'
    body += text(106, 86, "Orvena", 58, anchor="start")
    body += "</g>\n"
    body += f'<g filter="url(#ts)">\n'
    body += text(36, 168, "Your personal", 34, anchor="start")
    body += text(36, 206, "knowledge map", 34, anchor="start")
    body += "</g>\n"
    body += text(36, 246, "News, science and resources for", 18, fill=TEAL_DEEP, weight="normal", anchor="start")
    body += text(36, 268, "pharma and biotech professionals,", 18, fill=TEAL_DEEP, weight="normal", anchor="start")
    body += text(36, 290, "and nothing else.", 18, fill=TEAL_DEEP, weight="normal", anchor="start")
    pdefs, pill = teal_pill(250, 46, "Free on iOS and Android", None, font=19, gid="p")
    defs += pdefs
    body += f'<g transform="translate(30,318)">{pill}</g>\n'
    write("emailAttach", W, H, body, defs, folder=ROOT)


def partner_logo():
    """The first partner credit of the about screen."""
    W, H = 247.5, 320
    defs = linear("pf", [(0, WHITE), (1, AQUA_PALE)])
    defs += shadow("ps", 4, 5, 0.4)
    defs += linear("pm", [(0, TEAL_HI), (1, TEAL_LO)])
    body = (f'<rect x="8" y="6" width="{n(W - 16)}" height="{n(H - 18)}" rx="22" fill="url(#pf)" '
            f'stroke="{WHITE}" stroke-width="4" filter="url(#ps)"/>\n')
    # a hexagon mark with a leaf-like cut
    cx, cy, r = W / 2, 118, 62
    pts = " ".join(f"{n(cx + r * math.cos(math.radians(90 + 60 * k)))},{n(cy + r * math.sin(math.radians(90 + 60 * k)))}"
                   for k in range(6))
    body += f'<polygon points="{pts}" fill="url(#pm)" stroke="{WHITE}" stroke-width="4" stroke-linejoin="round"/>\n'
    body += (f'<path d="M{n(cx - 26)},{n(cy + 24)} C{n(cx - 30)},{n(cy - 18)} {n(cx + 4)},{n(cy - 36)} {n(cx + 30)},{n(cy - 30)} '
             f'C{n(cx + 32)},{n(cy + 6)} {n(cx + 4)},{n(cy + 30)} {n(cx - 26)},{n(cy + 24)} Z" fill="{WHITE}"/>\n')
    body += (f'<path d="M{n(cx - 24)},{n(cy + 22)} C{n(cx - 6)},{n(cy + 2)} {n(cx + 8)},{n(cy - 10)} {n(cx + 24)},{n(cy - 24)}" '
             f'fill="none" stroke="{TEAL}" stroke-width="3" stroke-linecap="round"/>\n')
    body += text(cx, 236, "Tessaly", 50, fill=TITLE)
    body += text(cx, 270, "L A B S", 22, fill=TEAL_HI)
    write("partnerLogo", W, H, body, defs)


GROUP1 = [main_menu_background, orvena_logo, bottom_buttons, insight_slot, favourites_button,
          create_new_insight, marker_triangles, help_icon, back_icon, hint_buttons, close_icon,
          tut_rotate, email_attachment, partner_logo]



# ---------------------------------------------------------------------------------------
# Knowledge map, story tile and story popup

CATEGORY_ICONS = [  # picture colour, glyph, face colours (top, bottom)
    ("yellow", g_news, "#f4b92a", "#d68f00"),
    ("lightBlue", g_flask, "#5cc3ec", "#2894ca"),
    ("purple", g_patient, "#a75cab", "#7a2f80"),
    ("red", g_book, "#ec644b", "#c43a24"),
    ("darkBlue", g_briefcase, "#4373b4", "#22457c"),
]
MEDIA_ICONS = [("web", g_globe), ("twitter", g_bird), ("blogs", g_pencil), ("youtube", g_play),
               ("podcasts", g_mic)]
ICON = 88          # drawn 28 (tabs, panel) to 88.4 (story popup)
GREY_TOP, GREY_BOTTOM = "#c6c6c6", "#a2a2a2"


def disc_icon(name, top, bottom, fn, size=ICON, **kw):
    """A category or media icon: a coloured disc with a white ring and a white glyph."""
    c = size / 2
    defs = linear("f", [(0, top), (1, bottom)])
    defs += linear("h", [(0, WHITE, 0.3), (0.5, WHITE, 0.06), (1, WHITE, 0)])
    defs += shadow("s", size * 0.018, size * 0.018, 0.35, colour="#000000")
    r = size * 0.455
    body = (f'<circle cx="{n(c)}" cy="{n(c - size * 0.01)}" r="{n(r)}" fill="url(#f)" stroke="{WHITE}" '
            f'stroke-width="{n(size * 0.04)}" filter="url(#s)"/>\n')
    body += (f'<path d="M{n(c - r * 0.8)},{n(c - r * 0.25)} A{n(r * 0.86)},{n(r * 0.86)} 0 0 1 '
             f'{n(c + r * 0.8)},{n(c - r * 0.25)} Z" fill="url(#h)"/>\n')
    body += glyph(fn, c, c - size * 0.01, size * 0.54, WHITE, mix(top, bottom, 0.5), **kw)
    write(name, size, size, body, defs)


def category_and_media_icons():
    for colour, fn, top, bottom in CATEGORY_ICONS:
        disc_icon(f"categoriesTab_{colour}", top, bottom, fn)
    for kind, fn in MEDIA_ICONS:
        kw = {"sw": 1.9} if fn is g_globe else {}
        disc_icon(f"mediaTab_{kind}", TEAL_HI, TEAL_LO, fn, **kw)


def story_tile():
    """The story tile: a light disc that carries the title; the icons sit on its rim."""
    W, H = 428, 440
    cx, cy, r = 214, 220, 199
    defs = radial("f", [(0, WHITE), (0.55, "#f7fbfc"), (0.88, AQUA_PALE), (1, "#d9edf0")],
                  cx=0.46, cy=0.4, r=0.62)
    defs += shadow("s", 6, 7, 0.38)
    defs += linear("rim", [(0, WHITE), (1, "#e3f0f3")])
    body = (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#f)" stroke="url(#rim)" stroke-width="9" '
            f'filter="url(#s)"/>\n')
    body += (f'<circle cx="{cx}" cy="{cy}" r="{r - 15}" fill="none" stroke="{POPUP}" stroke-opacity="0.55" '
             f'stroke-width="2"/>\n')
    body += (f'<circle cx="{cx}" cy="{cy}" r="{r - 4.5}" fill="none" stroke="{TITLE}" stroke-opacity="0.22" '
             f'stroke-width="1.5"/>\n')
    write("tileNews", W, H, body, defs)


def filter_tab():
    """The face of the category and media tabs in landscape, held by its left-centre point."""
    W, H = 157, 187
    r = (H - 8) / 2
    x0 = W - 4 - r
    defs = linear("f", [(0, WHITE, 0.92), (1, AQUA_LIGHT, 0.9)], 0, 0, 1, 0)
    defs += shadow("s", 2.5, 2, 0.35)
    d = f"M0,4 H{n(x0)} A{n(r)},{n(r)} 0 0 1 {n(x0)},{n(H - 4)} H0 Z"
    body = (f'<path d="{d}" fill="url(#f)" stroke="{WHITE}" stroke-width="3" filter="url(#s)"/>\n')
    inner = r - 7
    body += (f'<path d="M0,11 H{n(x0)} A{n(inner)},{n(inner)} 0 0 1 {n(x0)},{n(H - 11)} H0" fill="none" '
             f'stroke="{POPUP}" stroke-opacity="0.7" stroke-width="1.5"/>\n')
    write("categoriesTabOpened", W, H, body, defs)


def popup_controls():
    S = 83.2
    for name, fn, kw in [("resultView", g_external, {"sw": 2.3}),
                         ("resultFave", g_star, {"filled": False, "sw": 2.0})]:
        defs, body = round_control(S, "c")
        body += glyph(fn, S / 2, S / 2 - 0.6, S * 0.5, WHITE, TEAL, **kw)
        write(name, S, S, body, defs)
    defs, body = round_control(S, "c")
    defs += linear("st", [(0, "#ffe273"), (1, "#f2a515")])
    k = S * 0.52 / 24
    body += (f'<g transform="translate({n(S / 2 - 12 * k)},{n(S / 2 - 1.2 - 12 * k)}) scale({n(k)})">'
             f'<polygon points="{star_points(12, 12.8, 10.4, 4.3)}" fill="url(#st)" stroke="#fff3c4" '
             f'stroke-width="0.9" stroke-linejoin="round"/></g>\n')
    write("resultFaveOn", S, S, body, defs)
    S = 88.4
    defs, body = round_control(S, "c")
    body += glyph(g_share, S / 2 - 1, S / 2 - 0.6, S * 0.46, WHITE, TEAL)
    write("btn_share", S, S, body, defs)


def story_popup_background():
    """The story popup in landscape: a reading card before a large story disc.

    The close and view controls are part of this picture (the app lays nearly invisible
    copies over them to take the taps), so they sit exactly where the app puts them.
    """
    W, H = 999.6, 583.1
    cx, cy = W / 2, H / 2
    dx, dy, R = 697.8, 307.5, 272.5
    defs = radial("disc", [(0, "#b9dde3"), (0.7, POPUP), (1, "#86bcc6")], cx=0.42, cy=0.4, r=0.65)
    defs += linear("card", [(0, WHITE), (1, "#f6fafb")])
    defs += shadow("ds", 5, 6, 0.35)
    defs += shadow("cs", 6, 6, 0.32)
    body = (f'<circle cx="{n(dx)}" cy="{n(dy)}" r="{n(R)}" fill="url(#disc)" stroke="{WHITE}" '
            f'stroke-width="5" filter="url(#ds)"/>\n')
    for rr, a in [(R - 62, 0.35), (R - 130, 0.22)]:
        body += (f'<circle cx="{n(dx)}" cy="{n(dy)}" r="{n(rr)}" fill="none" stroke="{WHITE}" '
                 f'stroke-opacity="{n(a)}" stroke-width="2"/>\n')
    # the reading card holds the story's scrolling text (x 10..646, y 50..566)
    body += (f'<rect x="6" y="40" width="648" height="537" rx="26" fill="url(#card)" stroke="{POPUP}" '
             f'stroke-width="4" filter="url(#cs)"/>\n')
    body += (f'<rect x="13" y="47" width="634" height="523" rx="20" fill="none" stroke="{TITLE}" '
             f'stroke-opacity="0.12" stroke-width="1.5"/>\n')
    S = 83.2
    for (ox, oy, fn, kw) in [(225, -250, g_close, {"sw": 3.0}), (320, -230, g_external, {"sw": 2.3})]:
        x, y = cx + ox - S / 2, cy + oy - S / 2
        cdefs, cbody = round_control(S, f"k{ox}")
        cbody += glyph(fn, S / 2, S / 2 - 0.6, S * 0.5, WHITE, TEAL, **kw)
        defs += cdefs
        body += f'<g transform="translate({n(x)},{n(y)})">\n{cbody}</g>\n'
    write("result", W, H, body, defs)


def mask(name, w, h, radius, fade=0.0, inset=3):
    """A clipping mask: white where content shows, transparent (black) where it does not."""
    defs = ""
    fill = WHITE
    if fade:
        f = fade / (h - 2 * inset)
        defs = linear("m", [(0, WHITE, 0), (f, WHITE, 1), (1 - f, WHITE, 1), (1, WHITE, 0)])
        fill = "url(#m)"
    body = f'<rect width="{n(w)}" height="{n(h)}" fill="#000000" fill-opacity="0"/>\n'
    body += (f'<rect x="{inset}" y="{inset}" width="{n(w - 2 * inset)}" height="{n(h - 2 * inset)}" '
             f'rx="{n(radius)}" fill="{fill}"/>\n')
    write(name, w, h, body, defs)


def popup_masks():
    mask("scrollMask_596x480", 596, 480, 12, fade=18)
    mask("mask832x1048", 832, 1048, 16, fade=24)
    mask("faveMask", 700, 750, 25, inset=5)


GROUP2 = [category_and_media_icons, story_tile, filter_tab, popup_controls, story_popup_background,
          popup_masks]



# ---------------------------------------------------------------------------------------
# Insight editing: configure panel and new-insight dialog

def grey_icons():
    # Unchecked filters of the configure panel: the same glyphs on a grey disc.
    for colour, fn, _, _ in CATEGORY_ICONS:
        disc_icon(f"categoriesTab_{colour}_grey", GREY_TOP, GREY_BOTTOM, fn)
    for kind, fn in MEDIA_ICONS:
        kw = {"sw": 1.9} if fn is g_globe else {}
        disc_icon(f"mediaTab_{kind}_grey", GREY_TOP, GREY_BOTTOM, fn, **kw)


def coloured_triangles():
    # The configure panel's colour triangle, one picture per Insight colour.
    for name, c in MARKERS.items():
        base = hexc(c)
        triangle(f"triangle{name}", 46, 50, mix(base, WHITE, 0.28), base, mix(base, "#000000", 0.35), 0.35)


def delete_button():
    W, H = 106.4, 44.8
    defs = linear("f", [(0, "#e06a52"), (0.5, "#d0482f"), (1, "#a9321f")])
    defs += linear("s", [(0, WHITE, 0.2), (1, WHITE, 0)])
    defs += shadow("t", 0.8, 1.2, 0.5, colour="#5a1408")
    i = 2.2
    body = (f'<rect x="{i}" y="{i}" width="{n(W - 2 * i)}" height="{n(H - 2 * i)}" rx="{n(H / 2 - i)}" '
            f'fill="url(#f)" stroke="{WHITE}" stroke-opacity="0.85" stroke-width="2"/>\n')
    body += (f'<rect x="{n(i * 2.2)}" y="{n(i * 2)}" width="{n(W - 4.4 * i)}" height="{n((H - 2 * i) * 0.46)}" '
             f'rx="{n(H / 2 - i)}" fill="url(#s)"/>\n')
    tw = label_width("Delete", 19)
    x0 = (W - (tw + 20 + 6)) / 2
    body += (f'<g filter="url(#t)">' + glyph(g_trash, x0 + 10, H / 2, 20, WHITE, "#c4402a")
             + text(x0 + 26, H / 2 + 6.5, "Delete", 19, anchor="start") + "</g>\n")
    write("buttonDelete", W, H, body, defs)


def colour_button():
    """The colour button: a caption and a colour wheel whose centre holds the colour triangle."""
    W, H = 208, 94
    defs, body = white_card(W, H, 16)
    cx, cy, ro, ri = 158, 47, 41, 33
    names = ["Blue", "Green", "Orange", "Purple", "Red", "Yellow"]
    for k, name in enumerate(names):
        a0 = math.radians(-90 + k * 60 + 1.5)
        a1 = math.radians(-90 + (k + 1) * 60 - 1.5)
        p = [(cx + ro * math.cos(a0), cy + ro * math.sin(a0)), (cx + ro * math.cos(a1), cy + ro * math.sin(a1)),
             (cx + ri * math.cos(a1), cy + ri * math.sin(a1)), (cx + ri * math.cos(a0), cy + ri * math.sin(a0))]
        body += (f'<path d="M{n(p[0][0])},{n(p[0][1])} A{ro},{ro} 0 0 1 {n(p[1][0])},{n(p[1][1])} '
                 f'L{n(p[2][0])},{n(p[2][1])} A{ri},{ri} 0 0 0 {n(p[3][0])},{n(p[3][1])} Z" '
                 f'fill="{hexc(MARKERS[name])}"/>\n')
    body += f'<circle cx="{cx}" cy="{cy}" r="{ri - 1}" fill="{AQUA_PALE}" stroke="{TITLE}" stroke-opacity="0.2"/>\n'
    body += text(20, 45, "Colour", 27, fill=TITLE, anchor="start")
    body += text(21, 68, "tap to change", 15.5, fill=TEAL, weight="normal", anchor="start")
    write("btn_colour", W, H, body, defs)


def text_field(name, fill_top, fill_bottom, edge, edge_opacity, inner_shadow):
    W, H = 464, 74
    defs = linear("f", [(0, fill_top), (1, fill_bottom)])
    defs += linear("i", [(0, inner_shadow, 0.28), (0.3, inner_shadow, 0), (1, inner_shadow, 0)])
    defs += shadow("d", 1.5, 2, 0.3)
    i = 3
    r = 16
    body = (f'<rect x="{i}" y="{i - 1}" width="{W - 2 * i}" height="{H - 2 * i}" rx="{r}" fill="url(#f)" '
            f'stroke="{edge}" stroke-opacity="{n(edge_opacity)}" stroke-width="3" filter="url(#d)"/>\n')
    body += (f'<rect x="{i + 1.5}" y="{i + 0.5}" width="{W - 2 * i - 3}" height="{H - 2 * i - 3}" rx="{r - 1.5}" '
             f'fill="url(#i)"/>\n')
    write(name, W, H, body, defs)


def name_and_keyword_fields():
    # The name bar shows the name in the title colour: a white field.
    text_field("titleBar", WHITE, "#f4f9fa", TITLE, 0.45, TEAL_DEEP)
    # A keyword shows in the popup colour: a deep teal field.
    text_field("boxKeyword", TEAL_FIELD_HI, TEAL_TEXT_LO, WHITE, 0.8, "#000000")


def filter_arc():
    """The band that carries a family's five check boxes; the middle box stands furthest out."""
    W, H = 102, 187
    # centre line: a circle through (38, 22), (82, 93.5) and (38, 165)
    top, mid = (38, 22), 82
    cy = 93.5
    cx = (mid ** 2 - top[0] ** 2 - (cy - top[1]) ** 2) / (2 * (mid - top[0]))
    R = mid - cx
    sw = 30
    a = math.degrees(math.asin((cy - top[1]) / R))
    p0 = (cx + R * math.cos(math.radians(-a)), cy + R * math.sin(math.radians(-a)))
    p1 = (cx + R * math.cos(math.radians(a)), cy + R * math.sin(math.radians(a)))
    d = f"M{n(p0[0])},{n(p0[1])} A{n(R)},{n(R)} 0 0 1 {n(p1[0])},{n(p1[1])}"
    defs = shadow("s", 1.5, 1.5, 0.3)
    body = (f'<path d="{d}" fill="none" stroke="{WHITE}" stroke-width="{sw + 4}" stroke-linecap="round" '
            f'filter="url(#s)"/>\n')
    body += (f'<path d="{d}" fill="none" stroke="{AQUA_PALE}" stroke-width="{sw}" stroke-linecap="round"/>\n')
    body += (f'<path d="{d}" fill="none" stroke="{POPUP}" stroke-opacity="0.8" stroke-width="2" '
             f'stroke-dasharray="2 6" stroke-linecap="round"/>\n')
    write("configArc", W, H, body, defs)


def page_buttons():
    defs, body = teal_pill(165.9, 36.4, "Filters", g_filters, font=18)
    write("btn_filters", 165.9, 36.4, body, defs)
    defs, body = teal_pill(245.7, 44.8, "Keywords", g_back, font=21)
    write("btn_keywords", 245.7, 44.8, body, defs)


def config_mask():
    mask("configScreenMask356x576", 356, 576, 8, inset=2)


def slider_parts():
    """Pictures for the configure panel's sliders (bar, notch, handle)."""
    W, H = 300, 28        # the bar is drawn at 0.55 of its height
    defs = linear("f", [(0, "#e9f4f6"), (1, WHITE)])
    defs += linear("i", [(0, TEAL_DEEP, 0.35), (0.45, TEAL_DEEP, 0), (1, TEAL_DEEP, 0)])
    body = (f'<rect x="2" y="2" width="{W - 4}" height="{H - 4}" rx="{(H - 4) / 2}" fill="url(#f)" '
            f'stroke="{TITLE}" stroke-opacity="0.55" stroke-width="2"/>\n')
    body += f'<rect x="3" y="3" width="{W - 6}" height="{H - 6}" rx="{(H - 6) / 2}" fill="url(#i)"/>\n'
    write("sliderBar", W, H, body, defs)
    S = 8                 # the notch is drawn at twice its size
    body = f'<circle cx="4" cy="4" r="3.2" fill="{TEAL_LO}" stroke="{WHITE}" stroke-width="1"/>\n'
    write("sliderNotch", S, S, body)
    S = 40
    defs = linear("f", [(0, WHITE), (1, "#dcecef")])
    defs += shadow("s", 1.6, 1.8, 0.45)
    body = (f'<circle cx="20" cy="19.5" r="16.5" fill="url(#f)" stroke="{TEAL}" stroke-width="2.5" '
            f'filter="url(#s)"/>\n')
    body += f'<circle cx="20" cy="19.5" r="6" fill="{TEAL}"/>\n'
    write("sliderHandle", S, S, body, defs)


# ---------------------------------------------------------------------------------------
# Sharing

def share_icons():
    def badge(name, w, h, inner, gid="b"):
        d = 100
        cx, cy = w / 2, h / 2
        defs = linear(gid + "f", [(0, TEAL_HI), (1, TEAL_LO)])
        defs += linear(gid + "h", [(0, WHITE, 0.14), (1, WHITE, 0)])
        defs += shadow(gid + "s", 2.5, 3, 0.45)
        body = (f'<circle cx="{n(cx)}" cy="{n(cy - 1)}" r="{d / 2 - 3}" fill="url(#{gid}f)" stroke="{WHITE}" '
                f'stroke-width="4.5" filter="url(#{gid}s)"/>\n')
        body += (f'<ellipse cx="{n(cx)}" cy="{n(cy - 24)}" rx="32" ry="17" fill="url(#{gid}h)"/>\n')
        body += inner(cx, cy - 1)
        write(name, w, h, body, defs)

    badge("share_twitter", 128, 104, lambda x, y: glyph(g_bird, x + 1, y + 1, 58, WHITE, TEAL))
    badge("share_facebook", 128, 128, lambda x, y: text(x + 3, y + 27, "f", 76))
    badge("share_linkedin", 128, 114, lambda x, y: text(x + 1, y + 17, "in", 54,
                                                           extra=' letter-spacing="-1"'))
    badge("share_email", 128, 128, lambda x, y: glyph(g_mail, x, y, 56, WHITE, TEAL_LO))


GROUP3 = [grey_icons, coloured_triangles, delete_button, colour_button, name_and_keyword_fields,
          filter_arc, page_buttons, config_mask, slider_parts, share_icons]


def main():
    os.makedirs(ROOT, exist_ok=True)
    for make in GROUP1 + globals().get("GROUP2", []) + globals().get("GROUP3", []):
        make()


if __name__ == "__main__":
    main()
