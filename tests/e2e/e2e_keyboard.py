#!/usr/bin/env python3
"""A whole match from the keyboard under Xvfb: after the menu's two-player button, only keys are
pressed (xdotool), without looking at the screen: the arrows walk the focus over the hand, Enter
plays (an illegal card only shakes), D draws, 1 names a suit, Enter answers the boards, and at the
end Enter on the game-over board starts the next match. The game
runs with --log-moves, and its sentences tell when the match is over.

Exits 77 (skipped) when Xvfb or xdotool is missing."""

import os
import shutil
import sys
import tempfile
import time

import e2e_game as e2e

# The keys of one sweep: every card of a hand of up to eight tried from the left, then a draw.
SWEEP = ["Left"] * 8 + ["Return", "Right"] * 8 + ["d", "1", "Return"]


def log_text(workdir):
    with open(os.path.join(workdir, "game.log")) as f:
        return f.read()


def run(exe, workdir):
    g = e2e.Game(exe, workdir, extra_args=("--log-moves",))
    try:
        g.wait_for(lambda p: e2e.bluish(p(*e2e.px((e2e.VIS_W / 6 + 50, e2e.VIS_H / 2 + 40)))),
                   "the menu is shown")
        g.at_rest("the menu at rest")
        g.click((e2e.VIS_W / 6, e2e.VIS_H / 2))
        deadline = time.monotonic() + 480
        while time.monotonic() < deadline:
            g.log.flush()
            text = log_text(workdir)
            if "You win the match!" in text or "You lose the match" in text:
                break
            g.xdo("key", "--window", g.window, "--delay", "30", *SWEEP, timeout=30)
            time.sleep(0.2)
        text = log_text(workdir)
        e2e.check("Your hand: " in text, "the deal told the hand")
        e2e.check(text.count("You play ") >= 2, "cards played from the keyboard")
        e2e.check("You draw" in text, "cards drawn from the keyboard")
        won = "You win the match!" in text
        e2e.check(won or "You lose the match" in text, "a whole match played from the keyboard")
        print("the match was", "won" if won else "lost")
        # Enter on the game-over board starts the next match: a new hand is dealt.
        hands = text.count("Your hand: ")
        deadline = time.monotonic() + 10
        while log_text(workdir).count("Your hand: ") == hands and time.monotonic() < deadline:
            g.key("Return")
            time.sleep(0.5)
        e2e.check(log_text(workdir).count("Your hand: ") > hands, "Enter on the board plays again")
    finally:
        g.close()


def main():
    exe = sys.argv[1]
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return e2e.SKIP
    workdir = tempfile.mkdtemp(prefix="vk-e2e-keys-")
    try:
        run(exe, workdir)
    except Exception as err:  # noqa: BLE001 - one line for the CTest log, then the game's log
        print("FAILED:", err)
        sys.stdout.write(log_text(workdir)[-3000:])
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
