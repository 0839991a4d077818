#!/usr/bin/env python3
"""Draws every picture of the game as SVG and renders it with rsvg-convert.

Usage: pictures.py CATALOG BUCKET NAME OUT.png
The catalog (catalog.txt beside this file) gives each name's exact pixel size per bucket. Each
picture is drawn in a design box of its own and stretched to the bucket's size, except the few
whose layout depends on the aspect ratio (the emoji strip), which are drawn at the size itself.
"""

import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import cards  # noqa: E402
from cards import SUITS  # noqa: E402
from pnginfo import read_catalog  # noqa: E402

TITLE_FONT = "Lobster Two"
TEXT_FONT = "Liberation Sans"
GOLD = "#f3c54a"
GOLD_DARK = "#8a5a12"
CREAM = "#fff5dd"
INK = "#2a2118"


def svg_doc(px_w, px_h, vb_w, vb_h, body, defs=""):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{px_w}" height="{px_h}" '
        f'viewBox="0 0 {vb_w} {vb_h}" preserveAspectRatio="none">'
        f"<defs>{defs}</defs>{body}</svg>\n"
    )


def vgrad(gid, top, bottom):
    return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            "</linearGradient>")


def text(x, y, s, size, fill="white", font=TITLE_FONT, weight="bold", anchor="middle",
         stroke=None, stroke_w=0, extra=""):
    st = f' stroke="{stroke}" stroke-width="{stroke_w}" paint-order="stroke"' if stroke else ""
    return (f'<text x="{x}" y="{y}" font-family="{font}" font-weight="{weight}" '
            f'font-size="{size}" text-anchor="{anchor}" fill="{fill}"{st} {extra}>{s}</text>')


# ---------------------------------------------------------------------------------------------
# Round icon buttons (100 x 100 design box). The pressed picture is darker and sunk a little.

ICON_COLORS = {
    "buttonemp": "#2f7fd1", "cpu": "#5a6b7d", "gback": "#d9822b", "ifriend": "#2aa198",
    "invits": "#8e5cc2", "like": "#2f6fd1", "quitgame": "#c8352e", "random": "#d18a1f",
    "rules": "#2b8fd6", "scores": "#c99a16", "settings": "#6b7780", "soundoff": "#8a8f94",
    "soundon": "#2f9e44", "star5": "#e0a800", "wizard": "#8447c9",
}


def icon_glyph(kind):
    w = 'fill="white" stroke="none"'
    def sw(width=7):
        return (f'fill="none" stroke="white" stroke-width="{width}" stroke-linecap="round" '
                'stroke-linejoin="round"')

    s = sw()
    if kind == "buttonemp":
        return ""
    if kind == "cpu":
        pins = "".join(f'<rect x="{32 + i * 12}" y="22" width="5" height="10" {w}/>'
                       f'<rect x="{32 + i * 12}" y="68" width="5" height="10" {w}/>' for i in range(4))
        return (pins + f'<rect x="28" y="30" width="44" height="40" rx="5" {w}/>'
                '<circle cx="41" cy="48" r="5" fill="#5a6b7d"/><circle cx="59" cy="48" r="5" '
                'fill="#5a6b7d"/><rect x="40" y="58" width="20" height="4" fill="#5a6b7d"/>')
    if kind == "gback":
        return f'<path d="M62,26 L36,50 L62,74" {sw(10)}/>'
    if kind == "ifriend":
        return (f'<circle cx="40" cy="38" r="10" {w}/><path d="M22,72 C22,52 58,52 58,72 Z" {w}/>'
                f'<path d="M68,38 V58 M58,48 H78" {s}/>')
    if kind == "invits":
        return (f'<rect x="24" y="32" width="52" height="36" rx="4" {w}/>'
                '<path d="M26,34 L50,54 L74,34" fill="none" stroke="#8e5cc2" stroke-width="4"/>')
    if kind == "like":
        return (f'<path d="M30,48 H40 V76 H30 Z" {w}/>'
                f'<path d="M44,48 L56,26 C62,24 64,30 62,36 L58,46 H72 C78,46 80,52 78,56 '
                f'L72,72 C70,76 68,76 64,76 H44 Z" {w}/>')
    if kind == "quitgame":
        return (f'<path d="M38,32 A22,22 0 1 0 62,32" {s}/>'
                f'<path d="M50,22 V50" {s}/>')
    if kind == "random":
        return (f'<path d="M24,36 H36 C50,36 50,64 64,64 H74 M24,64 H36 C50,64 50,36 64,36 H74" '
                f'{sw(6)}/><path d="M68,28 L78,36 L68,44 Z M68,56 L78,64 L68,72 Z" '
                f'{w}/>')
    if kind == "rules":
        return (f'<path d="M24,30 C34,26 44,28 49,34 V74 C44,68 34,66 24,70 Z" {w}/>'
                f'<path d="M76,30 C66,26 56,28 51,34 V74 C56,68 66,66 76,70 Z" {w}/>')
    if kind == "scores":
        return (f'<path d="M34,26 H66 V42 C66,54 58,60 50,60 C42,60 34,54 34,42 Z" {w}/>'
                f'<path d="M34,32 H26 C26,44 32,48 36,48 M66,32 H74 C74,44 68,48 64,48" '
                f'fill="none" stroke="white" stroke-width="4"/>'
                f'<rect x="46" y="60" width="8" height="10" {w}/><rect x="36" y="70" width="28" '
                f'height="7" rx="2" {w}/>')
    if kind == "settings":
        teeth = "".join(f'<rect x="45" y="20" width="10" height="14" rx="2" {w} '
                        f'transform="rotate({a} 50 50)"/>' for a in range(0, 360, 45))
        return (teeth + f'<circle cx="50" cy="50" r="20" {w}/>'
                '<circle cx="50" cy="50" r="8" fill="#6b7780"/>')
    if kind in ("soundon", "soundoff"):
        spk = f'<path d="M24,42 H36 L52,28 V72 L36,58 H24 Z" {w}/>'
        if kind == "soundon":
            return spk + (f'<path d="M60,40 C65,45 65,55 60,60" {sw(5)}/>'
                          f'<path d="M67,32 C76,42 76,58 67,68" {sw(5)}/>')
        return spk + f'<path d="M60,40 L76,60 M76,40 L60,60" {sw(6)}/>'
    if kind == "star5":
        pts = []
        for i in range(10):
            r = 28 if i % 2 == 0 else 12
            a = math.radians(-90 + i * 36)
            pts.append(f"{50 + r * math.cos(a):.1f},{52 + r * math.sin(a):.1f}")
        return f'<polygon points="{" ".join(pts)}" {w}/>'
    if kind == "wizard":
        return (f'<path d="M50,26 L82,40 L50,54 L18,40 Z" {w}/>'
                f'<path d="M32,47 V62 C40,70 60,70 68,62 V47 L50,55 Z" {w}/>'
                f'<path d="M78,42 V62" stroke="white" stroke-width="3"/><circle cx="78" cy="64" '
                f'r="4" {w}/>')
    raise KeyError(kind)


def round_icon(kind, pressed):
    color = ICON_COLORS[kind]
    top, bottom = (shade(color, 0.75), shade(color, 0.55)) if pressed else \
        (tint(color, 0.35), color)
    sink = 2.5 if pressed else 0
    scale = 0.94 if pressed else 1.0
    defs = vgrad("ig", top, bottom)
    body = (
        f'<circle cx="50" cy="52" r="46" fill="{shade(color, 0.45)}"/>'
        f'<g transform="translate(50,{50 + sink}) scale({scale}) translate(-50,-50)">'
        f'<circle cx="50" cy="50" r="45" fill="url(#ig)" stroke="{shade(color, 0.4)}" '
        f'stroke-width="3"/>'
        f'<ellipse cx="50" cy="28" rx="30" ry="13" fill="white" opacity="{0.12 if pressed else 0.25}"/>'
        f"{icon_glyph(kind)}</g>"
    )
    return 100, 100, body, defs


def hex_rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def tint(c, t):
    r, g, b = hex_rgb(c)
    return "#%02x%02x%02x" % tuple(int(v + (255 - v) * t) for v in (r, g, b))


def shade(c, t):
    r, g, b = hex_rgb(c)
    return "#%02x%02x%02x" % tuple(int(v * t) for v in (r, g, b))


# ---------------------------------------------------------------------------------------------
# Table, panels and buttons.

def felt_defs(gid="felt"):
    return (
        f'<radialGradient id="{gid}" cx="0.5" cy="0.5" r="0.75">'
        '<stop offset="0" stop-color="#2e8b4e"/><stop offset="0.7" stop-color="#1d6a38"/>'
        '<stop offset="1" stop-color="#0f4223"/></radialGradient>'
        '<filter id="grain" x="0" y="0" width="1" height="1">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="7"/>'
        '<feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0.1  0 0 0 0 0.05  0 0 0 0.22 0"/>'
        "</filter>"
    )


def carpet():
    w, h = 1613, 1075
    body = (
        f'<rect width="{w}" height="{h}" fill="url(#felt)"/>'
        f'<rect width="{w}" height="{h}" filter="url(#grain)"/>'
        f'<ellipse cx="{w / 2}" cy="{h / 2}" rx="520" ry="300" fill="none" stroke="#e9d38a" '
        'stroke-width="5" opacity="0.22"/>'
        f'<ellipse cx="{w / 2}" cy="{h / 2}" rx="500" ry="282" fill="none" stroke="#e9d38a" '
        'stroke-width="2" opacity="0.18"/>'
    )
    return w, h, body, felt_defs()


def zellige_star(cx, cy, r, fill, stroke, sw):
    sq = "".join(f'<rect x="{-r}" y="{-r}" width="{2 * r}" height="{2 * r}" '
                 f'transform="rotate({a})"/>' for a in (0, 45))
    return (f'<g transform="translate({cx},{cy})" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{sw}">{sq}</g>')


def menubg():
    w, h = 1613, 1075
    defs = (
        '<radialGradient id="mbg" cx="0.5" cy="0.45" r="0.8"><stop offset="0" stop-color="#1f7a5a"/>'
        '<stop offset="0.6" stop-color="#12503f"/><stop offset="1" stop-color="#0a2c24"/>'
        "</radialGradient>"
    )
    stars = []
    for row in range(8):
        for col in range(12):
            x = col * 150 + (75 if row % 2 else 0)
            y = row * 150
            stars.append(zellige_star(x, y, 34, "none", "#d9c27a", 3))
    fan_l = "".join(cards.face_at(s, r, 40 + i * 70, 720 - i * 18, 190, -28 + i * 14)
                    for i, (s, r) in enumerate([("oros", 1), ("copas", 12), ("espadas", 7)]))
    fan_r = "".join(cards.face_at(s, r, 1220 + i * 70, 680 + i * 18, 190, -14 + i * 14)
                    for i, (s, r) in enumerate([("bastos", 10), ("oros", 11), ("copas", 2)]))
    body = (
        f'<rect width="{w}" height="{h}" fill="url(#mbg)"/>'
        f'<g opacity="0.16">{"".join(stars)}</g>'
        f'<g opacity="0.9">{fan_l}{fan_r}</g>'
        f'<rect x="10" y="10" width="{w - 20}" height="{h - 20}" rx="24" fill="none" '
        f'stroke="{GOLD}" stroke-width="6" opacity="0.55"/>'
    )
    return w, h, body, defs


def menuplay(n, highlighted):
    w, h = 600, 480
    base = "#1b5e8c" if not highlighted else "#2a86c4"
    defs = vgrad("mp", tint(base, 0.25), shade(base, 0.75))
    seats = {2: [(300, 150), (300, 330)], 3: [(300, 330), (430, 240), (300, 150)],
             4: [(300, 330), (440, 240), (300, 150), (160, 240)]}[n]
    people = []
    for i, (x, y) in enumerate(seats):
        col = "#ffd35a" if i == 0 else "white"
        people.append(f'<circle cx="{x}" cy="{y - 22}" r="20" fill="{col}"/>'
                      f'<path d="M{x - 32},{y + 30} C{x - 32},{y - 6} {x + 32},{y - 6} '
                      f'{x + 32},{y + 30} Z" fill="{col}"/>')
    glow = (f'<rect x="8" y="8" width="{w - 16}" height="{h - 16}" rx="48" fill="none" '
            f'stroke="{GOLD}" stroke-width="16"/>') if highlighted else ""
    body = (
        f'<rect x="14" y="22" width="{w - 28}" height="{h - 30}" rx="44" fill="{shade(base, 0.45)}"/>'
        f'<rect x="14" y="14" width="{w - 28}" height="{h - 34}" rx="44" fill="url(#mp)" '
        f'stroke="{shade(base, 0.5)}" stroke-width="6"/>'
        f'<ellipse cx="300" cy="240" rx="150" ry="92" fill="#1f7a3f" stroke="#e9d38a" stroke-width="6"/>'
        + "".join(people) + glow
        + text(110, 150, str(n), 150, fill=GOLD, stroke=INK, stroke_w=8)
        + text(300, 440, "PLAYERS", 64, fill="white", stroke=INK, stroke_w=6)
    )
    return w, h, body, defs


def menuplayad():
    w, h = 220, 143
    body = (
        f'<rect x="6" y="10" width="208" height="124" rx="26" fill="#b3261e" stroke="white" '
        'stroke-width="7"/>'
        '<rect x="30" y="40" width="74" height="64" rx="12" fill="white"/>'
        '<path d="M56,54 L84,72 L56,90 Z" fill="#b3261e"/>'
        + text(158, 98, "AD", 58, font=TEXT_FONT, fill="white")
    )
    return w, h, body, ""


def playgame(pressed):
    w = h = 302
    base = "#2f9e44"
    top, bottom = (shade(base, 0.8), shade(base, 0.55)) if pressed else (tint(base, 0.35), base)
    sink = 5 if pressed else 0
    defs = vgrad("pg", top, bottom)
    body = (
        f'<circle cx="151" cy="156" r="140" fill="{shade(base, 0.4)}"/>'
        f'<circle cx="151" cy="{150 + sink}" r="138" fill="url(#pg)" stroke="{GOLD}" stroke-width="10"/>'
        f'<path d="M118,{92 + sink} L214,{150 + sink} L118,{208 + sink} Z" fill="white" '
        'stroke="white" stroke-width="12" stroke-linejoin="round"/>'
    )
    return w, h, body, defs


def pill_button(label, color, glyph):
    w, h = 446, 120
    defs = vgrad("pb", tint(color, 0.3), shade(color, 0.8))
    body = (
        f'<rect x="4" y="10" width="438" height="106" rx="50" fill="{shade(color, 0.45)}"/>'
        f'<rect x="4" y="4" width="438" height="106" rx="50" fill="url(#pb)" stroke="{shade(color, 0.5)}" '
        'stroke-width="5"/>'
        f'<circle cx="62" cy="57" r="38" fill="white"/>{glyph}'
        + text(260, 80, label, 66, fill="white", font=TEXT_FONT, stroke=shade(color, 0.4), stroke_w=5)
    )
    return w, h, body, defs


def backbutton():
    g = '<path d="M72,36 L48,57 L72,78" fill="none" stroke="#c0392b" stroke-width="11" ' \
        'stroke-linecap="round" stroke-linejoin="round"/>'
    return pill_button("BACK", "#c0392b", g)


def continuebutton():
    g = '<path d="M52,34 L80,57 L52,80 Z" fill="#2f9e44"/>'
    return pill_button("CONTINUE", "#2f9e44", g)


def replaybtn():
    g = ('<path d="M82,50 A22,22 0 1 0 78,74" fill="none" stroke="#1f6fd1" stroke-width="9" '
         'stroke-linecap="round"/><path d="M70,40 L90,46 L80,62 Z" fill="#1f6fd1"/>')
    return pill_button("REPLAY", "#1f6fd1", g)


def back_button_plain():
    # Plain: the game writes its own label on it and stretches it to the label's width.
    w, h = 250, 115
    base = "#a2652b"
    defs = vgrad("bb", tint(base, 0.25), shade(base, 0.7))
    body = (
        f'<rect x="4" y="10" width="242" height="101" rx="24" fill="{shade(base, 0.4)}"/>'
        f'<rect x="4" y="4" width="242" height="101" rx="24" fill="url(#bb)" stroke="{GOLD}" '
        'stroke-width="5"/>'
        '<rect x="16" y="14" width="218" height="26" rx="13" fill="white" opacity="0.15"/>'
    )
    return w, h, body, defs


def wood_defs():
    return (
        '<linearGradient id="wood" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#b9803f"/><stop offset="0.5" stop-color="#9a6330"/>'
        '<stop offset="1" stop-color="#7a4b22"/></linearGradient>'
    )


def wood_panel():
    w, h = 1100, 619
    planks = []
    for i in range(5):
        y = 30 + i * 112
        planks.append(f'<line x1="30" y1="{y}" x2="{w - 30}" y2="{y}" stroke="#5e3716" '
                      'stroke-width="4" opacity="0.6"/>')
        for k in range(3):
            yy = y + 30 + k * 26
            planks.append(f'<path d="M40,{yy} C300,{yy - 14} 700,{yy + 14} {w - 40},{yy - 4}" '
                          'fill="none" stroke="#6b4019" stroke-width="2.5" opacity="0.35"/>')
    body = (
        f'<rect x="6" y="14" width="{w - 12}" height="{h - 18}" rx="40" fill="#3d220c"/>'
        f'<rect x="6" y="6" width="{w - 12}" height="{h - 18}" rx="40" fill="url(#wood)" '
        'stroke="#4a2a0f" stroke-width="8"/>'
        f'<g>{"".join(planks)}</g>'
        f'<rect x="24" y="24" width="{w - 48}" height="{h - 54}" rx="28" fill="none" '
        f'stroke="{GOLD}" stroke-width="5" opacity="0.7"/>'
    )
    return w, h, body, wood_defs()


def sabboura():
    # A slate in a wooden frame: the score board between rounds.
    w, h = 1199, 729
    defs = wood_defs() + vgrad("slate", "#2f4a3f", "#1c2f27")
    chalk = "".join(f'<path d="M{120 + i * 220},{560 + (i % 2) * 20} q40,-12 80,0" fill="none" '
                    'stroke="white" stroke-width="4" opacity="0.12"/>' for i in range(5))
    body = (
        f'<rect x="4" y="12" width="{w - 8}" height="{h - 16}" rx="34" fill="#3d220c"/>'
        f'<rect x="4" y="4" width="{w - 8}" height="{h - 16}" rx="34" fill="url(#wood)" '
        'stroke="#4a2a0f" stroke-width="8"/>'
        f'<rect x="54" y="54" width="{w - 108}" height="{h - 124}" rx="14" fill="url(#slate)" '
        'stroke="#2b1707" stroke-width="8"/>'
        + chalk +
        f'<rect x="{w / 2 - 120}" y="{h - 64}" width="240" height="22" rx="8" fill="#e9e4d6" '
        'opacity="0.85"/>'
    )
    return w, h, body, defs


def choice_cont():
    w, h = 1000, 340
    defs = vgrad("cc", "#2b1a0e", "#120a04")
    body = (
        f'<rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="40" fill="url(#cc)" '
        f'opacity="0.92" stroke="{GOLD}" stroke-width="8"/>'
        f'<rect x="24" y="24" width="{w - 48}" height="{h - 48}" rx="28" fill="none" '
        f'stroke="{GOLD}" stroke-width="3" opacity="0.5"/>'
    )
    return w, h, body, defs


def suit_button(suit):
    w, h = 200, 300
    c = SUITS[suit]
    defs = vgrad("sb", "white", c["pale"])
    body = (
        f'<rect x="8" y="14" width="184" height="280" rx="26" fill="{c["dark"]}"/>'
        f'<rect x="8" y="6" width="184" height="280" rx="26" fill="url(#sb)" stroke="{c["color"]}" '
        'stroke-width="10"/>'
        + cards.pip(suit, 100, 146, 3.2)
    )
    return w, h, body, defs


def suit_icon(suit):
    w, h = 140, 210
    c = SUITS[suit]
    body = (
        f'<rect x="5" y="5" width="130" height="200" rx="18" fill="white" stroke="{c["color"]}" '
        'stroke-width="8"/>'
        + cards.pip(suit, 70, 106, 2.3)
    )
    return w, h, body, ""


def verso():
    return cards.BACK_W, cards.BACK_H, cards.back(), ""


def versomore():
    w, h = 226, 321
    body = "".join(cards.back_at(8 + i * 18, 4 + i * 12, 190) for i in range(3))
    return w, h, body, ""


def popupclose():
    w = h = 123
    body = (
        '<circle cx="61.5" cy="64" r="56" fill="#6d120c"/>'
        '<circle cx="61.5" cy="60" r="55" fill="#d0342c" stroke="white" stroke-width="7"/>'
        '<path d="M40,39 L83,82 M83,39 L40,82" stroke="white" stroke-width="14" '
        'stroke-linecap="round"/>'
    )
    return w, h, body, ""


def chatbtn():
    w, h = 170, 124
    body = (
        '<path d="M20,10 H150 C160,10 166,16 166,26 V80 C166,90 160,96 150,96 H70 L38,120 L44,96 '
        'H20 C10,96 4,90 4,80 V26 C4,16 10,10 20,10 Z" fill="white" stroke="#2f6fd1" stroke-width="7"/>'
        '<circle cx="55" cy="53" r="10" fill="#2f6fd1"/><circle cx="85" cy="53" r="10" fill="#2f6fd1"/>'
        '<circle cx="115" cy="53" r="10" fill="#2f6fd1"/>'
    )
    return w, h, body, ""


def emoji_face(cx, cy, r, mood):
    eyes = (f'<circle cx="{cx - r * 0.35}" cy="{cy - r * 0.2}" r="{r * 0.11}" fill="{INK}"/>'
            f'<circle cx="{cx + r * 0.35}" cy="{cy - r * 0.2}" r="{r * 0.11}" fill="{INK}"/>')
    sw = max(r * 0.1, 1.2)
    m = {
        0: f'M{cx - r * 0.45},{cy + r * 0.2} Q{cx},{cy + r * 0.7} {cx + r * 0.45},{cy + r * 0.2}',
        1: f'M{cx - r * 0.45},{cy + r * 0.5} Q{cx},{cy + r * 0.05} {cx + r * 0.45},{cy + r * 0.5}',
        2: f'M{cx - r * 0.4},{cy + r * 0.35} H{cx + r * 0.4}',
        3: f'M{cx - r * 0.3},{cy + r * 0.35} A{r * 0.3},{r * 0.25} 0 1 0 {cx + r * 0.3},{cy + r * 0.35} Z',
    }[mood % 4]
    fill_mouth = INK if mood % 4 == 3 else "none"
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#ffd23f" stroke="#c78b00" '
            f'stroke-width="{sw}"/>{eyes}<path d="{m}" fill="{fill_mouth}" stroke="{INK}" '
            f'stroke-width="{sw}" stroke-linecap="round"/>')


def temojis(px_w, px_h):
    # A vertical strip of faces: as many squares as the bucket's height holds.
    count = max(1, px_h // px_w)
    step = px_h / count
    r = px_w * 0.42
    faces = "".join(emoji_face(px_w / 2, step * (i + 0.5), r, i) for i in range(count))
    return px_w, px_h, faces, ""


def uemoji():
    return 100, 100, emoji_face(50, 50, 44, 0), ""


def handcursor():
    w = h = 120
    body = (
        '<g transform="rotate(-20 60 60)">'
        '<path d="M50,14 C56,14 58,18 58,24 V56 L62,44 C66,40 72,42 72,48 V58 C76,54 82,56 82,62 '
        'V66 C86,62 92,64 92,70 V88 C92,104 80,112 66,112 H56 C44,112 38,106 32,96 L20,74 '
        'C16,66 24,60 30,66 L42,78 V24 C42,18 44,14 50,14 Z" fill="white" stroke="#2a2118" '
        'stroke-width="5" stroke-linejoin="round"/></g>'
    )
    return w, h, body, ""


def swarrow():
    # Points down: the game anchors its bottom on the card to play.
    w, h = 100, 200
    body = (
        '<path d="M32,6 H68 V120 H94 L50,194 L6,120 H32 Z" fill="#ffd23f" stroke="#a86a00" '
        'stroke-width="6" stroke-linejoin="round"/>'
        '<path d="M40,14 V128" stroke="white" stroke-width="6" opacity="0.5" stroke-linecap="round"/>'
    )
    return w, h, body, ""


def vmglow():
    w, h = 294, 418
    defs = ('<filter id="blur" x="-0.2" y="-0.2" width="1.4" height="1.4">'
            '<feGaussianBlur stdDeviation="9"/></filter>')
    body = (
        '<rect x="26" y="26" width="242" height="366" rx="26" fill="none" stroke="#ffe066" '
        'stroke-width="22" filter="url(#blur)"/>'
        '<rect x="30" y="30" width="234" height="358" rx="22" fill="none" stroke="#fff6b0" '
        'stroke-width="6"/>'
    )
    return w, h, body, defs


# ---------------------------------------------------------------------------------------------
# The five tutorial pages, drawn with the game's own card art.

def tutorial_page(n):
    w, h = 892, 636
    cw = 150  # card width on the page
    defs = felt_defs() + vgrad("cap", "#2b1a0e", "#120a04")
    parts = [
        f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="30" fill="url(#felt)" '
        f'stroke="{GOLD}" stroke-width="8"/>',
        f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" rx="30" filter="url(#grain)"/>',
        f'<rect x="24" y="{h - 150}" width="{w - 48}" height="126" rx="20" fill="url(#cap)" '
        'opacity="0.9"/>',
    ]

    def caption(line1, line2):
        parts.append(text(w / 2, h - 96, line1, 40, fill="white", font=TEXT_FONT))
        parts.append(text(w / 2, h - 46, line2, 40, fill=GOLD, font=TEXT_FONT))

    def arrow(x1, y1, x2, y2):
        parts.append(f'<path d="M{x1},{y1} Q{(x1 + x2) / 2},{min(y1, y2) - 60} {x2},{y2}" '
                     'fill="none" stroke="#ffe066" stroke-width="10" stroke-dasharray="22 14" '
                     'stroke-linecap="round"/>')
        a = math.atan2(y2 - (min(y1, y2) - 60), x2 - (x1 + x2) / 2)
        p1 = (x2 - 34 * math.cos(a - 0.5), y2 - 34 * math.sin(a - 0.5))
        p2 = (x2 - 34 * math.cos(a + 0.5), y2 - 34 * math.sin(a + 0.5))
        parts.append(f'<path d="M{x2},{y2} L{p1[0]:.1f},{p1[1]:.1f} L{p2[0]:.1f},{p2[1]:.1f} Z" '
                     'fill="#ffe066"/>')

    def label(x, y, s, size=46, color="white"):
        parts.append(text(x, y, s, size, fill=color, stroke=INK, stroke_w=6))

    if n == 1:
        parts.append(cards.back_at(70, 60, 120))
        parts.append(cards.face_at("copas", 5, 250, 40, cw))
        hand = [("oros", 3), ("copas", 11), ("espadas", 6)]
        for i, (s, r) in enumerate(hand):
            parts.append(cards.face_at(s, r, 500 + i * 110, 120 + abs(i - 1) * 14, cw, (i - 1) * 8))
        parts.append(f'<rect x="602" y="112" width="{cw + 16}" height="{cw * 1.59 + 16}" rx="16" '
                     'fill="none" stroke="#ffe066" stroke-width="8"/>')
        arrow(680, 110, 410, 90)
        caption("Drag a card of the same suit or the same", "rank onto the card on the table")
    elif n == 2:
        parts.append(cards.face_at("bastos", 2, 80, 50, cw))
        parts.append(cards.face_at("oros", 2, 200, 70, cw, 12))
        label(600, 150, "+2  +2  →  draw 4", 54, GOLD)
        for i in range(4):
            parts.append(cards.back_at(420 + i * 60, 230 + i * 8, 110, -6 + i * 4))
        caption("A 2 makes the next player draw two cards,", "unless he answers with a 2 (up to 8)")
    elif n == 3:
        parts.append(cards.face_at("espadas", 7, 80, 50, cw))
        for i, s in enumerate(["bastos", "copas", "oros", "espadas"]):
            x = 330 + i * 130
            c = SUITS[s]
            parts.append(f'<rect x="{x}" y="110" width="110" height="160" rx="18" fill="white" '
                         f'stroke="{c["color"]}" stroke-width="8"/>')
            parts.append(cards.pip(s, x + 55, 190, 1.8))
        arrow(240, 120, 520, 100)
        caption("A 7 lets you choose", "the suit that must be played next")
    elif n == 4:
        parts.append(cards.face_at("oros", 10, 120, 50, cw))
        parts.append(f'<path d="M520,90 A110,110 0 1 1 430,250" fill="none" stroke="#ffe066" '
                     'stroke-width="14" stroke-linecap="round"/>')
        parts.append('<path d="M404,226 L452,276 L470,214 Z" fill="#ffe066"/>')
        label(560, 330, "Play again!", 56, GOLD)
        caption("A 10 gives you", "another turn straight away")
    else:
        parts.append(cards.face_at("bastos", 12, 80, 50, cw))
        seats = [(420, 120, "#ffd35a"), (560, 120, "white"), (700, 120, "white")]
        for i, (x, y, col) in enumerate(seats):
            parts.append(f'<circle cx="{x}" cy="{y}" r="30" fill="{col}"/>'
                         f'<path d="M{x - 46},{y + 100} C{x - 46},{y + 30} {x + 46},{y + 30} '
                         f'{x + 46},{y + 100} Z" fill="{col}"/>')
        parts.append('<path d="M520,80 L600,260 M600,80 L520,260" stroke="#e03a2f" '
                     'stroke-width="16" stroke-linecap="round"/>')
        arrow(420, 250, 700, 250)
        caption("A 12 skips the next player", "when more than two are playing")
    return w, h, "".join(parts), defs


# ---------------------------------------------------------------------------------------------

SUIT_BUTTONS = {"zarwata": "bastos", "dhab": "oros", "tabqa": "copas", "seef": "espadas"}


def draw(name, px_w, px_h):
    base = name.rsplit("/", 1)[-1][:-4]
    if name.startswith("baraja/"):
        return cards.CARD_W * 5, cards.CARD_H * 2, cards.sheet(base[:-1]), ""
    if name == "cmn/menubg.png":
        return menubg()
    if name.startswith("cmn/menuplay") and name != "cmn/menuplayad.png":
        return menuplay(int(base[8]), base.endswith("h"))
    if name == "cmn/menuplayad.png":
        return menuplayad()
    if base in ("playgame", "playgamep"):
        return playgame(base.endswith("p"))
    if base == "backbutton":
        return backbutton()
    if base == "continuebutton":
        return continuebutton()
    if base == "replaybtn":
        return replaybtn()
    if base == "back_button":
        return back_button_plain()
    if name == "img/carpet/bg_tapis_1.png":
        return carpet()
    if base == "chatbtn":
        return chatbtn()
    if base == "choice-cont":
        return choice_cont()
    if base == "temojis":
        return temojis(px_w, px_h)
    if base == "uemoji":
        return uemoji()
    if base == "handcursor":
        return handcursor()
    if base == "popupclose":
        return popupclose()
    if base == "sabboura":
        return sabboura()
    if name.startswith("img/signe/"):
        if base.endswith("Ch"):
            return suit_icon(SUIT_BUTTONS[base[:-2]])
        return suit_button(SUIT_BUTTONS[base])
    if base == "versomore_2":
        return versomore()
    if base == "verso_2":
        return verso()
    if base.startswith("gameplay"):
        return tutorial_page(int(base[8:]))
    if base == "swarrow":
        return swarrow()
    if base == "vmglow":
        return vmglow()
    if base == "wood-2":
        return wood_panel()
    kind = base[:-1] if base.endswith("p") and base[:-1] in ICON_COLORS else base
    if kind in ICON_COLORS:
        return round_icon(kind, kind != base)
    raise KeyError(f"no drawing for {name}")


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    catalog, bucket, name, out_png = argv[1:]
    px_w, px_h = read_catalog(catalog)[name][bucket]
    vb_w, vb_h, body, defs = draw(name, px_w, px_h)
    svg = svg_doc(px_w, px_h, vb_w, vb_h, body, defs)
    out_svg = out_png[:-4] + ".svg"
    os.makedirs(os.path.dirname(out_png) or ".", exist_ok=True)
    with open(out_svg, "w", encoding="utf-8") as f:
        f.write(svg)
    tmp = out_png + ".tmp"
    subprocess.run(["rsvg-convert", "-w", str(px_w), "-h", str(px_h), "-f", "png", "-o", tmp,
                    out_svg], check=True)
    os.replace(tmp, out_png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
