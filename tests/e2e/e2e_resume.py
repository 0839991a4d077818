#!/usr/bin/env python3
"""Resume as a player finds it, with the real game under Xvfb and real X input: a card drawn at a
two-player table, the game killed (SIGKILL) while the computer thinks, the next start offering to
continue, the table coming back as it was, and the statistics in the terminal counting the match
once it is left. Then the options and statistics screens at 480 x 320 and 1920 x 1080 (kept as
screenshots with VK_E2E_SHOTS).

Exits 77 (skipped) when Xvfb or xdotool is missing."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_game as e  # noqa: E402


def stats(exe, data):
    out = subprocess.run([exe, "stats", "--data-dir", data, "--json"], check=True,
                         capture_output=True, text=True, timeout=30).stdout
    return json.loads(out)


def table_size(figures, players):
    return next(t for t in figures["tables"] if t["players"] == players)


def at_rest(state, on_turn=None):
    """The game's report beside a screenshot: a table with its turn given (to `on_turn` when
    named) and no card moving."""
    return (state.get("screen") == ["table"] and state["moving"] == [0] and
            state["on_turn"][0] >= 0 and on_turn in (None, state["on_turn"][0]))


def draw_then_kill(g):
    """The human draws from the pack; while the computer thinks over its move, with the drawn card
    home and the hand closed up, a screenshot is written and the game killed at once, before the
    picture is even read. Returns the picture. The moment is found by what the game reports beside
    each screenshot (Game.shot_state); should the computer move before it is seen, the human draws
    again on the next turn."""
    five_wide = (e.GAP * 4 + e.CARD_W) * e.WIN_W / e.VIS_W
    g.wait_for(lambda p: abs(e.hand_span(p) - five_wide) < 25, "five cards in hand")
    for attempt in range(3):
        p = g.wait_state(lambda s: at_rest(s, 0), "the human on turn, the cards at rest")
        before, hands = e.hand_span(p), g.state["hands"]
        g.click((e.VIS_W / 2 + 2 * e.CARD_W, e.VIS_H / 2))
        deadline, killed = time.monotonic() + 60, False
        while not killed:
            s = g.shot_state(poll=0.01)
            drew, moved = s["hands"][0] > hands[0], s["hands"][1] != hands[1]
            killed = drew and not moved and at_rest(s, 1)
            if killed:
                g.proc.kill()
            elif moved or time.monotonic() > deadline:
                break
        if not killed:
            e.check(moved, "the computer's turn after the draw, the cards at rest")
            print(f"note: the computer moved before its turn was seen at rest ({attempt + 1})")
            continue
        # A process killed inside a write ends once the write does: seconds on a busy disk.
        g.proc.wait(60)
        e.check(g.proc.returncode == -9, "the game was killed while the computer thinks")
        keep = os.environ.get("VK_E2E_SHOTS")
        if keep:
            g.shots += 1
            shutil.copy(g.shot_path, os.path.join(keep, f"{g.shots:02d}.bmp"))
        _, _, p = e.read_image(g.shot_path)
        e.check(e.hand_span(p) > before + 10, "the human drew a card before the kill")
        return p
    raise AssertionError("the computer's turn was never seen at rest after a draw")


def top_hand_span(pixel):
    """Width in pixels of the red card backs along the lower part of the top hand."""
    y = e.px((0, e.VIS_H - e.CARD_H * 0.85))[1]
    xs = [x for x in range(0, e.WIN_W, 2) if pixel(x, y)[0] > pixel(x, y)[1] + 50]
    return (max(xs) - min(xs)) if xs else 0


def table_picture(pixel):
    """What identifies the table as laid out: the pile in the middle and the two hands."""
    return (e.patch(pixel, (e.VIS_W / 2, e.VIS_H / 2), 40), e.hand_span(pixel),
            top_hand_span(pixel))


_shots = [0]


def start(exe, workdir):
    """The game started afresh on the same data; kept screenshots number on across starts. A
    display server started just after another one ended is sometimes not reachable at once: the
    start is tried again then."""
    for attempt in range(4):
        g = e.Game.__new__(e.Game)
        try:
            g.__init__(exe, workdir)
            break
        except AssertionError as failure:
            g.close()  # the display server it started
            if attempt == 3 or "before its window" not in str(failure):
                raise
            print(f"start {attempt + 1} failed ({failure}); again")
            time.sleep(2)
    g.shots = _shots[0]
    return g


def stop(g):
    _shots[0] = g.shots
    g.close()


def run(exe, workdir):
    data = os.path.join(workdir, "data")
    check = e.check
    # A player past the tutorial's prepared first deal, which is never saved.
    os.makedirs(data)
    with sqlite3.connect(os.path.join(data, "settings.db")) as db:
        db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        db.execute("INSERT INTO kv VALUES ('smartwizard', '0')")

    g = start(exe, workdir)
    try:
        check(table_size(stats(exe, data), 2)["played"] == 0, "no match counted before playing")
        g.wait_for(lambda p: e.bluish(p(*e.px((e.VIS_W / 6 + 50, e.VIS_H / 2 + 40)))),
                   "the menu is shown")
        g.at_rest("the menu at rest")
        g.click((e.VIS_W / 6, e.VIS_H / 2))
        before = table_picture(draw_then_kill(g))
        span = before[1]
    finally:
        stop(g)

    g = start(exe, workdir)
    try:
        # The menu offers to continue, on a wooden board under the players buttons (and under
        # the online row where online play is built): found by its colour in the middle column.
        p = g.wait_for(lambda p: e.bluish(p(*e.px((e.VIS_W / 6 + 50, e.VIS_H / 2 + 40)))),
                       "the menu is shown")
        p = g.at_rest("the menu at rest")
        rows = [y for y in range(20, 110) if e.woody(p(*e.px((e.VIS_W / 2, y))))]
        offer = (e.VIS_W / 2, (min(rows) + max(rows)) / 2 if rows else 62)
        board = e.patch(p, offer, 30)
        check(sum(map(e.woody, board)) > len(board) // 3, "the offer to continue is on the menu")
        g.click(offer)
        # The human's hand comes back as it was (the computer's move cannot change it), seen once
        # the cards have flown home.
        p = g.wait_state(at_rest, "the table laid out again, at rest")
        check(abs(e.hand_span(p) - span) < 6, "the hand came back")
        after = table_picture(p)
        if after[2] == before[2]:
            # The computer has not moved yet: the same card on the table, and then it moves.
            check(after[0] == before[0], "the same card on the table")
            g.wait_for(lambda p: table_picture(p) != after, "the computer moves on")
        else:
            print("note: the computer had already moved when the table was first seen")

        # Leaving the table counts the match as left.
        panel = (e.VIS_W / 2 - e.PANEL_W * 0.3, e.VIS_H / 2 + e.PANEL_H * 0.3)
        g.key("Escape")
        g.wait_for(lambda p: e.woody(p(*e.px(panel))), "the leave dialog")
        yes = (e.VIS_W / 2 + e.PANEL_W / 2 - e.BACK_W / 2 - 10,
               e.VIS_H / 2 - e.PANEL_H / 2 + e.BACK_H / 2 + 10)
        # The panel slides in; its buttons take touches once it rests.
        g.wait_still(lambda p: e.patch(p, yes, 30), "the leave dialog at rest")
        g.click(yes)
        on_menu = lambda p: e.bluish(p(*e.px((e.VIS_W / 6 + 50, e.VIS_H / 2 + 40))))  # noqa
        g.wait_for(on_menu, "back on the menu")
        g.at_rest("the menu at rest")
        g.key("Escape")
        g.proc.wait(10)
    finally:
        stop(g)
    two = table_size(stats(exe, data), 2)
    check(two["played"] == 1 and two["left"] == 1, f"the match counted as left: {two}")

    # The options and statistics screens at the smallest and at a large window.
    for w, h in ((480, 320), (1920, 1080)):
        e.use_window(w, h)
        e.SCALE = {320: 480, 1080: 2048}[h] / 480
        g = start(exe, workdir)
        try:
            # Reached with the keyboard, as the row's spacing follows the window: past the tiles,
            # the tutorial, rating, rules and sound buttons to the options; back on the menu the
            # ring is still there, and the statistics are the next button.
            tile = e.px((e.VIS_W / 6 + 20, e.VIS_H / 2 + 20))
            for tabs in (8, 1):
                # The menu at rest takes the keys.
                g.wait_for(lambda p: e.bluish(p(*tile)), f"the menu at {w}x{h}")
                g.at_rest(f"the menu at rest at {w}x{h}")
                for _ in range(tabs):
                    g.key("Tab")
                g.key("Return")
                screen = "options" if tabs == 8 else "statistics"
                g.wait_for(lambda p: not e.bluish(p(*tile)), f"the menu gave way at {w}x{h}")
                p = g.at_rest(f"the {screen} at rest at {w}x{h}")
                check(not e.bluish(p(*tile)), f"{screen} shown at {w}x{h}")
                g.key("Escape")
            g.wait_for(lambda p: e.bluish(p(*tile)), f"back on the menu at {w}x{h}")
            g.at_rest(f"the menu at rest at {w}x{h}")
            g.key("Escape")
            g.proc.wait(10)
        finally:
            stop(g)


def main():
    return e.main(run, "vk-e2e-resume-")


if __name__ == "__main__":
    sys.exit(main())
