#!/usr/bin/env python3
"""The real game under Xvfb, driven with real X input (xdotool): menu, a two-player table with a
card played, the leave dialog, the rules screen and the tutorial; then the menu and a four-player
table in the smallest and the widest window. The game writes a screenshot
when it receives SIGUSR1 (VK_SIGNAL_SCREENSHOT, an uncompressed BMP, read at once); pixels are
checked at chosen places.

Exits 77 (skipped) when Xvfb or xdotool is missing."""

import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
WIN_W, WIN_H = 1280, 720
# The res1024 bucket (320 < 720 <= 768): pixels per point of the pictures.
SCALE = 1024 / 480
VIS_W = math.ceil(WIN_W * 320 / WIN_H)
VIS_H = 320.0


def use_window(w, h):
    """Later games open a window of w x h pixels; px() and pts() follow."""
    global WIN_W, WIN_H, VIS_W
    WIN_W, WIN_H = w, h
    VIS_W = math.ceil(WIN_W * 320 / WIN_H)


def px(point):
    """A design point (origin bottom-left) as a window pixel (origin top-left)."""
    x, y = point
    return int(round(x * WIN_W / VIS_W)), int(round(WIN_H - y * WIN_H / VIS_H))


def pts(pixels):
    return pixels / SCALE


# Sizes from the picture catalogue (res1024 column), in points.
CARD_W, CARD_H = pts(500) / 5, pts(318) / 2
GAP = CARD_W / 2
BUTTON = pts(92)  # the round menu buttons
PANEL_W, PANEL_H = pts(600), pts(338)  # img/wood-2.png
BACK_W, BACK_H = pts(185), pts(85)  # img/back_button.png


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, "unsupported PNG"
            channels = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line

    def pixel(x, y):
        o = x * channels
        return tuple(rows[y][o:o + 3])

    return width, height, pixel


def start_xvfb(size):
    """An X server of this test's own: the server picks a free display number (-displayfd), so
    tests run side by side. Returns the server and its display name once a client has been
    answered there, or the server and None when it gave up without a display."""
    r, w = os.pipe()
    # -noreset: a server that resets when its last client leaves refuses the connections that
    # arrive meanwhile, and the readiness probe's own short connections would make it do that just
    # as the game connects on a slow machine.
    xvfb = subprocess.Popen(
        ["Xvfb", "-noreset", "-displayfd", str(w), "-screen", "0", f"{size}x24", "-nolisten",
         "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    # The server writes the number and then a newline, in two writes, and ends at once ("Cannot
    # write display number") if the pipe was closed between them: read up to the newline.
    announced = b""
    while not announced.endswith(b"\n"):
        chunk = os.read(r, 64)
        if not chunk:
            break
        announced += chunk
    os.close(r)
    number = announced.decode().strip()
    if not number:
        return xvfb, None
    display = ":" + number
    # The server answers a client before anything is started on it.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and xvfb.poll() is None:
        ready = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ,
                               DISPLAY=display), capture_output=True, timeout=30)
        if ready.returncode == 0:
            return xvfb, display
        time.sleep(0.1)
    return xvfb, None


def read_bmp(path):
    """The BMP the game writes for VK_SIGNAL_SCREENSHOT (24 or 32 bits a pixel, rows bottom up or
    top down): (width, height, pixel) as read_png gives."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", "not a BMP"
    (offset,) = struct.unpack_from("<I", data, 10)
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert bits in (24, 32) and compression in (0, 3), "unsupported BMP"
    # With bit fields the red, green and blue masks follow the first 40 bytes of the header.
    masks = struct.unpack_from("<III", data, 54) if compression == 3 else (0xFF0000, 0xFF00, 0xFF)
    at = [(m.bit_length() - 8) // 8 for m in masks]
    size = bits // 8
    stride = (width * bits + 31) // 32 * 4
    rows = abs(height)

    def pixel(x, y):
        o = offset + (rows - 1 - y if height > 0 else y) * stride + x * size
        return data[o + at[0]], data[o + at[1]], data[o + at[2]]

    return width, rows, pixel


def read_image(path):
    with open(path, "rb") as f:
        magic = f.read(2)
    return read_bmp(path) if magic == b"BM" else read_png(path)


class Game:
    def __init__(self, exe, workdir, extra_args=()):
        self.workdir = workdir
        # A BMP: a PNG takes seconds to read here, and every wait reads many.
        self.shot_path = os.path.join(workdir, "shot.bmp")
        self.shots = 0
        # On a loaded machine a fresh X server now and then refuses the game's first connection
        # (the game then says there is no display and ends at once): start both again, twice at
        # most, before calling it a failure.
        for attempt in range(4):
            found = self._start(exe, workdir, extra_args)
            if found is not None:
                break
            self.log.close()
            self.xvfb.terminate()
            self.xvfb.wait(5)
            if attempt == 3:
                raise AssertionError(f"the game ended ({self.proc.returncode}) before its window")
            time.sleep(1.0)
        self.window = found.stdout.split()[0]
        self.xdo("windowmove", self.window, "0", "0")
        deadline = time.monotonic() + 30
        while "Position: 0,0" not in self.xdo("getwindowgeometry", self.window):
            if time.monotonic() > deadline:
                raise AssertionError("the window did not move to the corner")
            time.sleep(0.05)

    def _start(self, exe, workdir, extra_args):
        """Starts Xvfb and the game; the window search's answer, or None when the game ended
        before its window showed."""
        self.xvfb, display = start_xvfb(f"{WIN_W}x{WIN_H}")
        if not display:
            self.log = open(os.devnull, "w")
            self.proc = self.xvfb
            return None
        self.env = dict(os.environ, DISPLAY=display, VK_SEED="7",
                        VK_SIGNAL_SCREENSHOT=self.shot_path, SDL_AUDIODRIVER="dummy",
                        XDG_CONFIG_HOME=os.path.join(workdir, "config"))
        self.log = open(os.path.join(workdir, "game.log"), "w")
        self.proc = subprocess.Popen(
            [exe, "--lang", "en", "--size", f"{WIN_W}x{WIN_H}", "--data-dir",
             os.path.join(workdir, "data"), *extra_args], env=self.env, stdout=self.log,
            stderr=self.log)
        # The window comes up in its own time on a loaded machine: look again until it shows,
        # the game ends or two minutes have passed.
        deadline = time.monotonic() + 120
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vorna-Korvel"],
                                   env=self.env, capture_output=True, text=True, timeout=10)
            if found.returncode == 0 and found.stdout.split():
                return found
            if self.proc.poll() is not None:
                return None
            if time.monotonic() > deadline:
                raise AssertionError("no game window after two minutes")
            time.sleep(0.1)

    def xdo(self, *args, timeout=10):
        r = subprocess.run(["xdotool", *args], env=self.env, timeout=timeout,
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"xdotool {args[0]}: exit {r.returncode}: {r.stderr.strip()!r}"
                                 f" (the game {'runs' if self.proc.poll() is None else 'ended'})")
        return r.stdout

    def shot(self):
        self.shot_state()
        return read_image(self.shot_path)

    def shot_state(self, poll=0.05):
        """Asks for a screenshot and waits until it is written, without reading it (a picture takes
        seconds to read on a loaded machine). Returns what the game wrote beside it about the same
        frame ("key value ..." lines, kept in self.state as lists of words, numbers as ints): the
        screen, and at a table the seat whose turn is shown, the cards moving and the hands."""
        state_path = os.path.splitext(self.shot_path)[0] + ".state"
        for path in (self.shot_path, state_path):
            if os.path.exists(path):
                os.remove(path)
        self.proc.send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            time.sleep(poll)
            if os.path.exists(self.shot_path):
                keep = os.environ.get("VK_E2E_SHOTS")
                if keep:
                    self.shots += 1
                    os.makedirs(keep, exist_ok=True)
                    shutil.copy(self.shot_path,
                                os.path.join(keep, f"{WIN_W}x{WIN_H}-{self.shots:02d}.bmp"))
                with open(state_path) as f:
                    self.state = {words[0]: [int(w) if w.lstrip("-").isdigit() else w
                                             for w in words[1:]]
                                  for words in (line.split() for line in f) if words}
                return self.state
        raise AssertionError("no screenshot")

    def wait_state(self, condition, what, timeout=60.0):
        """Takes screenshots until condition(state) holds for what the game reports beside one
        (shot_state); returns that picture, read."""
        deadline = time.monotonic() + timeout
        while True:
            asked = time.monotonic()
            state = self.shot_state()
            if condition(state) or asked > deadline:
                check(condition(state), what)
                return read_image(self.shot_path)[2]
            time.sleep(0.05)

    def wait_for(self, condition, what, timeout=60.0):
        """Takes screenshots until condition(pixel) holds; checks it with the last one. Reading a
        screenshot takes seconds on a loaded machine: the wait ends with a picture asked for
        after the deadline, so the game has had the whole time to show what is waited for."""
        deadline = time.monotonic() + timeout
        while True:
            asked = time.monotonic()
            _, _, p = self.shot()
            if condition(p) or asked > deadline:
                check(condition(p), what)
                return p
            time.sleep(0.1)

    def wait_still(self, look, what, timeout=60.0):
        """Takes screenshots until look(pixel) gives the same twice in a row, a fifth of a second
        apart (what moved has come to rest); returns the last picture and what look gave."""
        deadline = time.monotonic() + timeout
        _, _, p = self.shot()
        seen = look(p)
        while True:
            time.sleep(0.2)
            asked = time.monotonic()
            _, _, p = self.shot()
            now = look(p)
            if now == seen or asked > deadline:
                check(now == seen, what)
                return p, now
            seen = now

    def at_rest(self, what, timeout=60.0):
        """Waits until the whole window is still: a screen that has just come in (or faded) takes
        touches and keys once its transition is over. Only for screens without a continuous
        animation (the menus and boards, not the table)."""
        def look(p):
            return tuple(p(x, y) for x in range(0, WIN_W, 16) for y in range(0, WIN_H, 16))
        return self.wait_still(look, what, timeout)[0]

    def click(self, point):
        x, y = px(point)
        self.xdo("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def drag(self, start, end, steps=12):
        (x0, y0), (x1, y1) = px(start), px(end)
        self.xdo("mousemove", "--window", self.window, str(x0), str(y0), "mousedown", "1")
        for i in range(1, steps + 1):
            t = i / steps
            self.xdo("mousemove", "--window", self.window, str(int(x0 + (x1 - x0) * t)),
                     str(int(y0 + (y1 - y0) * t)))
            time.sleep(0.02)
        self.xdo("mouseup", "1")

    def key(self, name):
        self.xdo("key", "--window", self.window, name)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.xvfb.terminate()
        self.xvfb.wait(5)
        self.log.close()


def dark(c):
    return max(c) <= 70


def reddish(c):
    return c[0] > c[1] + 40


def light(c):
    return min(c) >= 200


def bluish(c):
    return c[2] > c[0] + 20 and c[2] > c[1]


def woody(c):
    return c[0] > c[2] + 30 and c[0] > 90


def hand_span(pixel):
    """Width in pixels of the light card faces along the lower part of the bottom hand."""
    y = px((0, CARD_H * 0.5 * 0.4))[1]
    xs = [x for x in range(0, WIN_W, 2) if light(pixel(x, y))]
    return (max(xs) - min(xs)) if xs else 0


def patch(pixel, point, radius=20):
    cx, cy = px(point)
    return [pixel(x, y) for x in range(cx - radius, cx + radius, 4)
            for y in range(cy - radius, cy + radius, 4)]


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print("ok:", what)


def run(exe, workdir):
    g = Game(exe, workdir)
    try:
        # The menu, with its three players buttons.
        buttons = [px((x + 50, VIS_H / 2 + 40)) for x in (VIS_W / 6, VIS_W / 2, 5 * VIS_W / 6)]
        p = g.wait_for(lambda p: all(bluish(p(*b)) for b in buttons), "the menu is shown")
        for i, x in enumerate((VIS_W / 6, VIS_W / 2, 5 * VIS_W / 6)):
            check(bluish(p(*px((x + 50, VIS_H / 2 + 40)))), f"players button {i + 2} on the menu")
        check(g.proc.poll() is None, "the game runs")

        # A two-player table: five card faces in the bottom hand.
        g.at_rest("the menu at rest")
        g.click((VIS_W / 6, VIS_H / 2))
        five_wide = (GAP * 4 + CARD_W) * WIN_W / VIS_W
        p = g.wait_for(lambda p: abs(hand_span(p) - five_wide) < 25, "five cards in hand")
        five = hand_span(p)

        # Drag the cards onto the table one by one until a legal one lands: the hand shrinks.
        first = VIS_W / 2 - (GAP * 4 + CARD_W) / 2 + CARD_W / 2
        landed = False
        for i in range(5):
            g.drag((first + GAP * i - CARD_W * 0.3, CARD_H * 0.5), (VIS_W / 2, VIS_H / 2))
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline and not landed:
                _, _, p = g.shot()
                landed = hand_span(p) < five - 30
            if landed:
                break
        check(landed, f"a legal card landed on the table (card {i + 1})")

        # The back key asks whether to leave; its yes button returns to the menu.
        panel = (VIS_W / 2 - PANEL_W * 0.3, VIS_H / 2 + PANEL_H * 0.3)
        g.key("Escape")
        g.wait_for(lambda p: woody(p(*px(panel))), "the leave dialog's panel in the middle")
        yes = (VIS_W / 2 + PANEL_W / 2 - BACK_W / 2 - 10, VIS_H / 2 - PANEL_H / 2 + BACK_H / 2 + 10)
        # The panel slides in; its buttons take touches once it rests.
        g.wait_still(lambda p: patch(p, yes, 30), "the leave dialog at rest")
        g.click(yes)
        on_menu = lambda p: bluish(p(*px((VIS_W / 6 + 50, VIS_H / 2 + 40))))  # noqa: E731
        g.wait_for(on_menu, "back on the menu")
        g.at_rest("the menu at rest")

        # The rules: a dark page that scrolls under the finger, the wheel and the keys.
        g.click((4 * BUTTON, VIS_H - BUTTON))
        p = g.wait_for(lambda p: dark(p(*px((12, 12)))), "the rules page is shown")
        _, before = g.wait_still(lambda p: patch(p, (100, 100), 60), "the rules page at rest")
        g.drag((VIS_W / 2, 60), (VIS_W / 2, 260))
        p = g.wait_for(lambda p: patch(p, (100, 100), 60) != before, "the rules text scrolled")
        after_drag = patch(p, (100, 100), 60)
        g.xdo("mousemove", "--window", g.window, *map(str, px((VIS_W / 2, VIS_H / 2))))
        g.xdo("click", "4")  # towards the top: the drag may have reached the end
        g.wait_for(lambda p: patch(p, (100, 100), 60) != after_drag, "the wheel scrolls the rules")
        g.key("Home")
        g.wait_for(lambda p: patch(p, (100, 100), 60) == before, "Home goes back to the first line")
        g.key("Escape")
        g.wait_for(on_menu, "back on the menu from the rules")
        g.at_rest("the menu at rest")

        # The tutorial: five pictures, next wraps to the first.
        g.click((BUTTON, VIS_H - BUTTON))
        g.wait_for(lambda p: not on_menu(p), "the tutorial is shown")
        page = lambda p: patch(p, (VIS_W / 2, VIS_H / 2), 120)  # noqa: E731
        pages = [g.wait_still(page, "the tutorial picture at rest")[1]]
        for _ in range(5):
            g.click((VIS_W - 22, VIS_H - 12))
            shown = pages[-1]
            g.wait_for(lambda p: page(p) != shown, "the next tutorial picture")
            pages.append(g.wait_still(page, "the tutorial picture at rest")[1])
        check(len({tuple(x) for x in pages[:5]}) == 5, "five different tutorial pictures")
        check(pages[5] == pages[0], "next on the fifth picture returns to the first")
        g.key("Escape")
        g.wait_for(on_menu, "the tutorial leaves to a new menu")
        g.at_rest("the menu at rest")

        # The back key on the menu ends the game.
        g.key("Escape")
        g.proc.wait(10)
        check(g.proc.returncode == 0, "the back key on the menu ends the game")
    finally:
        g.close()


def run_sizes(exe, workdir):
    """The menu and a four-player table at the smallest and the widest window: the three tiles are
    there and the four hands lie inside the window."""
    for w, h in ((480, 320), (2560, 1080)):
        use_window(w, h)
        os.makedirs(os.path.join(workdir, f"{w}x{h}"), exist_ok=True)
        g = Game(exe, os.path.join(workdir, f"{w}x{h}"))
        try:
            tiles = (VIS_W / 6, VIS_W / 2, 5 * VIS_W / 6)
            g.wait_for(lambda p: all(bluish(p(*px((x + 20, VIS_H / 2 + 20)))) for x in tiles),
                       f"{w}x{h}: the three players tiles", timeout=120)
            g.at_rest(f"{w}x{h}: the menu at rest")
            g.click((5 * VIS_W / 6, VIS_H / 2))
            hands = {"human's": (VIS_W / 2, 20), "left": (20, VIS_H / 2),
                     "right": (VIS_W - 20, VIS_H / 2), "top": (VIS_W / 2, VIS_H - 20)}
            # The deal: 0.5 s, then the cards fly to the four hands.
            p = g.wait_for(lambda p: any(light(c) for c in patch(p, hands["human's"], 20)) and
                           all(any(reddish(c) for c in patch(p, hands[name], 20))
                               for name in ("left", "right", "top")),
                           f"{w}x{h}: the deal reached the four hands", timeout=120)
            check(any(light(c) for c in patch(p, hands["human's"], 20)), f"{w}x{h}: the human's hand")
            for name in ("left", "right", "top"):
                check(any(reddish(c) for c in patch(p, hands[name], 20)), f"{w}x{h}: the {name} hand")
        finally:
            g.close()


def main(scenario=None, prefix="vk-e2e-"):
    """Runs a scenario (this file's own by default) on the executable named on the command line
    in a fresh work directory; prints the game's log on a failure."""
    exe = sys.argv[1]
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return SKIP
    workdir = tempfile.mkdtemp(prefix=prefix)
    try:
        if scenario:
            scenario(exe, workdir)
        else:
            run(exe, workdir)
            run_sizes(exe, workdir)
    except Exception as e:  # noqa: BLE001 - one line for the CTest log, then the game's log
        print("FAILED:", e)
        with open(os.path.join(workdir, "game.log")) as f:
            sys.stdout.write(f.read()[-3000:])
        keep = os.environ.get("VK_E2E_KEEP")
        if keep:
            shutil.copytree(workdir, keep, dirs_exist_ok=True)
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
