"""The card art: faces of the four suits, the back, and the suit pips.

A face is drawn in a box of 200 x 318 units; the smallest bucket shows it at 51 x 81 pixels, so
every feature that must read there (rank index, suit colour, pip layout, figure silhouette) is
large and drawn with thick outlines. Each suit has one colour and the whole face uses it, so a
player can tell the suit from the colour alone.
"""

CARD_W = 200
CARD_H = 318

# One colour per suit, plus a darker shade for outlines and a pale one for figure panels.
SUITS = {
    "bastos": {"color": "#1f8a3a", "dark": "#0d4a1c", "pale": "#e2f4e6"},
    "oros": {"color": "#e5a100", "dark": "#7a4f00", "pale": "#fff3cf"},
    "copas": {"color": "#d4162f", "dark": "#7c0716", "pale": "#fde2e6"},
    "espadas": {"color": "#1f55c4", "dark": "#0e2d70", "pale": "#dfe8fc"},
}
SUIT_ORDER = ["bastos", "oros", "copas", "espadas"]

# Order of the faces on a suit sheet: row 0 then row 1, five columns each.
SHEET_RANKS = [1, 2, 3, 4, 5, 6, 7, 10, 11, 12]

INDEX_FONT = "Liberation Sans Narrow"
SKIN = "#f4cfa6"
INK = "#2a2118"


def pip(suit, x, y, scale=1.0, rotate=0.0):
    """One suit symbol centred on (x, y), about 40 x 60 units at scale 1."""
    c = SUITS[suit]
    fill, dark = c["color"], c["dark"]
    sw = 3.2
    if suit == "oros":
        body = (
            f'<circle r="21" fill="{fill}" stroke="{dark}" stroke-width="{sw}"/>'
            f'<circle r="12.5" fill="none" stroke="{dark}" stroke-width="2.6"/>'
            f'<circle r="4.5" fill="{dark}"/>'
        )
    elif suit == "copas":
        body = (
            f'<path d="M-19,-25 H19 C19,-6 11,1 4,4 V13 C4,17 15,19 15,27 H-15 C-15,19 -4,17 -4,13 '
            f'V4 C-11,1 -19,-6 -19,-25 Z" fill="{fill}" stroke="{dark}" stroke-width="{sw}" '
            f'stroke-linejoin="round"/>'
            f'<ellipse cx="0" cy="-25" rx="19" ry="4.5" fill="{c["pale"]}" stroke="{dark}" '
            f'stroke-width="2.4"/>'
            f'<ellipse cx="0" cy="8" rx="6.5" ry="3" fill="{dark}"/>'
        )
    elif suit == "espadas":
        body = (
            f'<path d="M0,-32 L6.5,-23 V12 H-6.5 V-23 Z" fill="{fill}" stroke="{dark}" '
            f'stroke-width="{sw}" stroke-linejoin="round"/>'
            f'<rect x="-16" y="11" width="32" height="7" rx="3" fill="{fill}" stroke="{dark}" '
            f'stroke-width="2.6"/>'
            f'<rect x="-3.5" y="18" width="7" height="9" fill="{dark}"/>'
            f'<circle cy="30" r="4.5" fill="{fill}" stroke="{dark}" stroke-width="2.4"/>'
        )
    else:  # bastos: a knotty cudgel, thick at the top
        body = (
            f'<path d="M-4.5,31 L-10,-18 C-12,-33 12,-33 10,-18 L4.5,31 Z" fill="{fill}" '
            f'stroke="{dark}" stroke-width="{sw}" stroke-linejoin="round"/>'
            f'<circle cx="-10" cy="-6" r="4" fill="{fill}" stroke="{dark}" stroke-width="2.4"/>'
            f'<circle cx="9" cy="7" r="3.6" fill="{fill}" stroke="{dark}" stroke-width="2.4"/>'
            f'<circle cx="-7" cy="17" r="3.2" fill="{fill}" stroke="{dark}" stroke-width="2.2"/>'
            f'<path d="M-5,-24 Q0,-28 5,-24" fill="none" stroke="{dark}" stroke-width="2.4"/>'
        )
    rot = f" rotate({rotate})" if rotate else ""
    return f'<g transform="translate({x},{y}) scale({scale}){rot}">{body}</g>'


# Pip positions on the face, Spanish style: columns at 68 and 132, the middle at 100.
PIP_LAYOUT = {
    1: ([(100, 168)], 2.3),
    2: ([(100, 98), (100, 232)], 1.35),
    3: ([(100, 90), (100, 165), (100, 240)], 1.1),
    4: ([(66, 108), (134, 108), (66, 226), (134, 226)], 1.1),
    5: ([(66, 100), (134, 100), (100, 167), (66, 234), (134, 234)], 1.0),
    6: ([(66, 94), (134, 94), (66, 166), (134, 166), (66, 238), (134, 238)], 0.95),
    7: ([(66, 92), (134, 92), (100, 128), (66, 166), (134, 166), (66, 240), (134, 240)], 0.9),
}


def _index(suit, rank):
    """The rank in the upper-left corner and, upside down, in the lower-right one."""
    c = SUITS[suit]
    text = (
        f'<text x="10" y="60" font-family="{INDEX_FONT}" font-weight="bold" font-size="64" '
        f'fill="{c["dark"]}" stroke="{c["dark"]}" stroke-width="1.5">{rank}</text>'
    )
    small = pip(suit, 28, 88, 0.5)
    corner = text + small
    return corner + f'<g transform="rotate(180 100 159)">{corner}</g>'


def _figure(suit, rank):
    """The page (10), the knight (11) and the king (12): three different silhouettes."""
    c = SUITS[suit]
    fill, dark, pale = c["color"], c["dark"], c["pale"]
    out = [
        f'<rect x="52" y="60" width="96" height="198" rx="10" fill="{pale}" stroke="{fill}" '
        f'stroke-width="4"/>'
    ]
    g = []
    if rank == 10:
        # A standing page in a tunic, with a feathered cap, holding the suit.
        g.append(f'<path d="M28,84 L72,84 L84,160 L16,160 Z" fill="{fill}" stroke="{dark}" '
                 f'stroke-width="3" stroke-linejoin="round"/>')
        g.append(f'<rect x="30" y="158" width="14" height="32" fill="{dark}"/>'
                 f'<rect x="56" y="158" width="14" height="32" fill="{dark}"/>')
        g.append(f'<line x1="22" y1="124" x2="78" y2="124" stroke="{dark}" stroke-width="4"/>')
        g.append(f'<circle cx="50" cy="62" r="18" fill="{SKIN}" stroke="{dark}" stroke-width="3"/>')
        g.append(f'<path d="M28,52 C30,32 70,32 72,52 Z" fill="{fill}" stroke="{dark}" '
                 f'stroke-width="3"/>')
        g.append(f'<path d="M66,42 C80,26 92,24 96,14" fill="none" stroke="{dark}" '
                 f'stroke-width="4" stroke-linecap="round"/>')
        g.append(pip(suit, 84, 112, 0.62))
    elif rank == 11:
        # A horse's head and neck, facing left, the suit below.
        g.append(f'<path d="M60,18 L70,42 C88,56 94,84 92,122 L90,146 L38,146 C42,124 44,108 '
                 f'38,98 L20,106 C8,108 2,96 8,88 L30,56 C36,44 46,38 54,36 Z" fill="{fill}" '
                 f'stroke="{dark}" stroke-width="3.5" stroke-linejoin="round"/>')
        g.append(f'<path d="M70,42 C82,60 88,90 88,140" fill="none" stroke="{dark}" '
                 f'stroke-width="9" stroke-linecap="round"/>')
        g.append(f'<circle cx="44" cy="62" r="5" fill="white" stroke="{dark}" stroke-width="2"/>')
        g.append(f'<path d="M12,92 L44,76 L52,104" fill="none" stroke="white" stroke-width="3"/>')
        g.append(pip(suit, 50, 172, 0.7))
    else:
        # A king: big crown over a bearded face and a robe, the suit in his hand.
        g.append(f'<path d="M14,66 L20,22 L36,46 L50,12 L64,46 L80,22 L86,66 Z" fill="{fill}" '
                 f'stroke="{dark}" stroke-width="3.5" stroke-linejoin="round"/>')
        g.append(f'<circle cx="50" cy="46" r="5" fill="white"/><circle cx="30" cy="54" r="4" '
                 f'fill="white"/><circle cx="70" cy="54" r="4" fill="white"/>')
        g.append(f'<path d="M16,150 C16,112 30,100 50,100 C70,100 84,112 84,150 L88,190 L12,190 Z" '
                 f'fill="{fill}" stroke="{dark}" stroke-width="3"/>')
        g.append(f'<circle cx="50" cy="84" r="17" fill="{SKIN}" stroke="{dark}" stroke-width="3"/>')
        g.append(f'<path d="M34,88 C36,112 64,112 66,88 C58,96 42,96 34,88 Z" fill="{dark}"/>')
        g.append(pip(suit, 74, 150, 0.6))
    out.append(f'<g transform="translate(50,62) scale(0.96)">{"".join(g)}</g>')
    return "".join(out)


def face(suit, rank):
    """One face in the 200 x 318 box."""
    c = SUITS[suit]
    parts = [
        f'<rect x="3" y="3" width="194" height="312" rx="16" fill="white" stroke="{INK}" '
        f'stroke-width="3"/>',
        f'<rect x="9" y="9" width="182" height="300" rx="11" fill="none" stroke="{c["color"]}" '
        f'stroke-width="3"/>',
    ]
    if rank in PIP_LAYOUT:
        spots, scale = PIP_LAYOUT[rank]
        for x, y in spots:
            parts.append(pip(suit, x, y, scale))
    else:
        parts.append(_figure(suit, rank))
    parts.append(_index(suit, rank))
    return "".join(parts)


def face_at(suit, rank, x, y, width, rotate=0.0):
    """A face scaled to `width` units with its top-left corner at (x, y)."""
    s = width / CARD_W
    rot = f" rotate({rotate} {CARD_W / 2} {CARD_H / 2})" if rotate else ""
    return f'<g transform="translate({x},{y}) scale({s}){rot}">{face(suit, rank)}</g>'


BACK_W = 140
BACK_H = 222


def back():
    """The back in a 140 x 222 box: maroon with a cream lattice and an eight-pointed star."""
    lattice = []
    for i in range(-8, 16):
        x = i * 18
        lattice.append(f'<path d="M{x},0 L{x + 222},222 M{x + 222},0 L{x},222" />')
    star = []
    for r in (0, 45):
        star.append(f'<rect x="-26" y="-26" width="52" height="52" transform="rotate({r})" />')
    return (
        '<defs><clipPath id="backclip"><rect x="12" y="12" width="116" height="198" rx="8"/>'
        "</clipPath></defs>"
        f'<rect x="2" y="2" width="136" height="218" rx="12" fill="#fdf6e6" stroke="{INK}" '
        'stroke-width="2.5"/>'
        '<rect x="9" y="9" width="122" height="204" rx="9" fill="#8c1d2c"/>'
        '<g clip-path="url(#backclip)" fill="none" stroke="#e8c77a" stroke-width="2" '
        f'opacity="0.55">{"".join(lattice)}</g>'
        '<rect x="12" y="12" width="116" height="198" rx="8" fill="none" stroke="#e8c77a" '
        'stroke-width="2.5"/>'
        '<g transform="translate(70,111)" fill="#1d6b6a" stroke="#e8c77a" stroke-width="3">'
        f'{"".join(star)}<circle r="13" fill="#e8c77a" stroke="none"/>'
        '<circle r="6" fill="#8c1d2c" stroke="none"/></g>'
    )


def back_at(x, y, width, rotate=0.0):
    s = width / BACK_W
    rot = f" rotate({rotate} {BACK_W / 2} {BACK_H / 2})" if rotate else ""
    return f'<g transform="translate({x},{y}) scale({s}){rot}">{back()}</g>'


def sheet(suit):
    """A suit sheet: ten faces in 5 columns and 2 rows, in the 1000 x 636 box."""
    parts = []
    for i, rank in enumerate(SHEET_RANKS):
        col, row = i % 5, i // 5
        parts.append(f'<g transform="translate({col * CARD_W},{row * CARD_H})">'
                     f'{face(suit, rank)}</g>')
    return "".join(parts)
