#!/usr/bin/env python3
"""Makes the game's sound effects and voice lines from recipes, with sox, espeak-ng and lame.

Usage: sounds.py NAME OUT.mp3      (NAME as listed by `sounds.py --list`, e.g. snds/mp3/draw.mp3)

Every clip ends up 44100 Hz mono, trimmed of leading and trailing silence, normalised to a peak
of -1.5 dBFS (lowered where the encoder's overshoot would pass 0.9 of full scale), and encoded
at 96 kbit/s CBR.
The effects are synthesised; the voice lines are short Moroccan Arabic (Darija) phrases, spoken
by espeak-ng's Maltese voice, which reads Latin letters with Semitic sounds and suits them.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

RATE = "44100"
PEAK_DB = -1.5
MAX_DECODED_PEAK = 0.9

# The voiced computer character. `text` is the phrase as written in Latin-letter Darija (with
# 3 = ain, 7 = haa), `say` the same phrase spelled for the Maltese voice, `meaning` in English.
VOICE = "mt+m3"
VOICE_LINES = {
    "snds/mp3/zarkun/_12_chwwr.mp3": {
        "text": "Chwwerti 3liya? Wakha!", "say": "Xwwerti għlija? Wakħa!",
        "meaning": "You skipped me? Fine!"},
    "snds/mp3/zarkun/_dzilk2_makhassk.mp3": {
        "text": "Dzid jouj, makhassk walou!", "say": "Dżid żuż, maħassek walu!",
        "meaning": "Take two more, that's all you needed!"},
    "snds/mp3/zarkun/_ha_wa7d.mp3": {
        "text": "Ha wa7d.", "say": "Ħa waħed.", "meaning": "Here's one."},
    "snds/mp3/zarkun/_zilk2_wakha.mp3": {
        "text": "Wakha, zilk jouj.", "say": "Wakħa, żilk żuż.", "meaning": "Okay, draw two."},
    "snds/mp3/zarkun/_zilk2_yekh.mp3": {
        "text": "Yekh! Jouj dyal lkartat.", "say": "Jekħ! Żuż djal il-kartat.",
        "meaning": "Ugh! Two cards."},
    "snds/mp3/zarkun/_zilk4_dolm.mp3": {
        "text": "Hada dolm! Rb3a?", "say": "Hada dolm! Rebgħa?",
        "meaning": "That's unfair! Four?"},
    "snds/mp3/zarkun/_lose_makardach.mp3": {
        "text": "Makardach m3aya lyoum.", "say": "Makardax mgħaja il-jum.",
        "meaning": "It just didn't go my way today."},
    "snds/mp3/zarkun/_lose_tab3inni.mp3": {
        "text": "Z-zher tab3inni!", "say": "Iż-żher tabagħni!",
        "meaning": "Bad luck is following me!"},
    "snds/mp3/zarkun/_win_khserti.mp3": {
        "text": "Khserti a sa7bi!", "say": "Ħsirti ja saħbi!", "meaning": "You lost, my friend!"},
    "snds/mp3/zarkun/_win_m3ak.mp3": {
        "text": "Rbe7t m3ak!", "say": "Rbaħt mgħak!", "meaning": "I beat you!"},
}

# The penalty calls: the count, spoken loud over a card swish.
COUNT_CALLS = {
    "snds/mp3/zilk_2.mp3": "Żuż!",
    "snds/mp3/zilk_4.mp3": "Rebgħa!",
    "snds/mp3/zilk_6.mp3": "Setta!",
    "snds/mp3/zilk_8.mp3": "Tmenja!",
}

EFFECTS = [
    "snds/mp3/cheering.mp3", "snds/mp3/dispatch.mp3", "snds/mp3/draw.mp3",
    "snds/mp3/equality.mp3", "snds/mp3/shufflecards.mp3", "snds/mp3/snapsarraq.mp3",
    "snds/mp3/youlose.mp3",
]

ALL = sorted(EFFECTS + list(COUNT_CALLS) + list(VOICE_LINES))


# The environment every tool runs in, set by make(): the same on every machine and for every
# caller (see tool_env()).
_ENV = None


def tool_env(tmp):
    """A fixed environment for sox, espeak-ng and lame, whatever the caller's.

    espeak-ng draws the breath noise of its breathy voices (the crowd's f2 and f3) from the C
    library's rand(), in the same process that probes for a sound server at start-up although it
    only writes a file. Where that probe finds no runtime directory of the sound server yet (the
    first run on a fresh machine, or after /tmp was cleared), the client library makes one with a
    name drawn from the same rand(), and that clip comes out different. An explicit server address
    that never exists makes the probe fail at once, touching nothing. The tools also read options
    from the environment (SOX_OPTS, LAMEOPT) and the home and temporary directories; none of the
    caller's are passed on."""
    return {
        "PATH": os.environ.get("PATH", os.defpath),
        "LC_ALL": "C.UTF-8",
        "HOME": tmp,
        "TMPDIR": tmp,
        "PULSE_SERVER": "unix:" + os.path.join(tmp, "no-sound-server"),
        "PULSE_CLIENTCONFIG": os.devnull,
    }


def run(cmd, **kwargs):
    return subprocess.run(cmd, env=_ENV, check=True, **kwargs)


def sox(*args):
    # -R: sox dithers and synthesises noise from a fixed seed, so every build makes the same bytes.
    run(["sox", "-V1", "-R", *args])


def swish(out, length=0.16, centre=3500, width=3000, seed=1):
    """A card sliding: band-passed noise with a fast attack and a soft tail."""
    sox("-n", "-r", RATE, "-c", "1", out, "synth", str(length), "pinknoise",
        "band", str(centre), str(width), "highpass", "900",
        "fade", "q", "0.012", str(length), str(length * 0.75), "gain", "-n", "-3")
    del seed  # every run is identical (see sox()); the seed only names variants


def tone(out, notes, wave="sawtooth", gap=0.0, lowpass=2400):
    """Notes as (frequency, seconds) played one after another."""
    pieces = []
    for i, (freq, dur) in enumerate(notes):
        p = f"{out}.{i}.wav"
        sox("-n", "-r", RATE, "-c", "1", p, "synth", str(dur), wave, str(freq),
            "lowpass", str(lowpass), "fade", "t", "0.01", str(dur), str(min(0.08, dur / 3)))
        pieces.append(p)
        if gap:
            g = f"{out}.{i}g.wav"
            sox("-n", "-r", RATE, "-c", "1", g, "trim", "0", str(gap))
            pieces.append(g)
    sox(*pieces, out)


def speak(out, words, voice=VOICE, speed=150, pitch=40, amplitude=160):
    raw = out + ".raw.wav"
    run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-a", str(amplitude),
         "-w", raw, words])
    sox(raw, "-r", RATE, "-c", "1", out)


def make_effect(name, tmp, wav):
    t = lambda n: os.path.join(tmp, n)  # noqa: E731
    if name.endswith("/draw.mp3"):
        swish(wav, 0.17)
    elif name.endswith("/dispatch.mp3"):
        # The deal: a quick run of swishes, gaps shortening as the dealer finds the rhythm.
        parts = []
        for i in range(6):
            p = t(f"s{i}.wav")
            swish(p, 0.11 + 0.01 * (i % 2), 3200 + 300 * (i % 3), 2600)
            parts.append(p)
            g = t(f"g{i}.wav")
            sox("-n", "-r", RATE, "-c", "1", g, "trim", "0", str(0.09 - 0.008 * i))
            parts.append(g)
        sox(*parts, wav)
    elif name.endswith("/shufflecards.mp3"):
        # A riffle: dense short clicks of noise under a swelling and fading envelope.
        parts = []
        for i in range(26):
            p = t(f"c{i}.wav")
            sox("-n", "-r", RATE, "-c", "1", p, "synth", "0.012", "whitenoise",
                "band", str(2500 + 90 * (i % 7)), "2000", "fade", "q", "0.001", "0.012", "0.009",
                "gain", str(-12 + 10 * (1 - abs(i - 13) / 13)))
            parts.append(p)
            g = t(f"cg{i}.wav")
            sox("-n", "-r", RATE, "-c", "1", g, "trim", "0", str(0.018 + 0.004 * (i % 3)))
            parts.append(g)
        riffle = t("riffle.wav")
        sox(*parts, riffle)
        bridge = t("bridge.wav")
        swish(bridge, 0.3, 2500, 2500)
        sox(riffle, bridge, wav)
    elif name.endswith("/cheering.mp3"):
        # A small crowd: voices of different pitch saying "bravo" and "yes", over applause noise.
        crowd = []
        for i, (word, pitch, voice) in enumerate([
                ("Bravo!", 60, "fr+f2"), ("Yes!", 75, "en+f3"), ("Bravo!", 35, "fr+m3"),
                ("Hourra!", 50, "fr+m1"), ("Yay!", 85, "en+f4")]):
            p = t(f"v{i}.wav")
            speak(p, word, voice=voice, speed=170, pitch=pitch)
            d = t(f"vd{i}.wav")
            sox(p, d, "pad", str(0.07 * i), "0", "vol", "0.8")
            crowd.append(d)
        applause = t("applause.wav")
        sox("-n", "-r", RATE, "-c", "1", applause, "synth", "1.6", "pinknoise",
            "band", "2500", "3000", "tremolo", "13", "70", "fade", "q", "0.05", "1.6", "0.6",
            "vol", "0.45")
        sox("-m", applause, *crowd, wav)
    elif name.endswith("/youlose.mp3"):
        # Four falling notes, the last one long with a wobble.
        notes = t("notes.wav")
        tone(notes, [(392, 0.22), (370, 0.22), (349, 0.22)], gap=0.04)
        last = t("last.wav")
        sox("-n", "-r", RATE, "-c", "1", last, "synth", "0.8", "sawtooth", "330",
            "lowpass", "1800", "tremolo", "6", "40", "fade", "t", "0.01", "0.8", "0.35")
        sox(notes, last, wav)
    elif name.endswith("/equality.mp3"):
        # A draw: two equal bell tones.
        a, b = t("a.wav"), t("b.wav")
        for p in (a, b):
            sox("-n", "-r", RATE, "-c", "1", p, "synth", "0.35", "sine", "660",
                "sine", "1320", "remix", "1", "fade", "l", "0.005", "0.35", "0.3")
        g = t("g.wav")
        sox("-n", "-r", RATE, "-c", "1", g, "trim", "0", "0.08")
        sox(a, g, b, wav)
    elif name.endswith("/snapsarraq.mp3"):
        # A quick snatch: a snap followed by a whoosh.
        snap, whoosh = t("snap.wav"), t("whoosh.wav")
        sox("-n", "-r", RATE, "-c", "1", snap, "synth", "0.03", "whitenoise",
            "highpass", "2000", "fade", "q", "0.001", "0.03", "0.025")
        sox("-n", "-r", RATE, "-c", "1", whoosh, "synth", "0.35", "pinknoise",
            "sinc", "400-4000", "fade", "h", "0.12", "0.35", "0.2", "vol", "0.6")
        sox(snap, whoosh, wav)
    else:
        raise KeyError(name)


def finish(wav, out):
    """Trim, normalise and encode to MP3 at the common rate."""
    base = os.path.splitext(wav)[0]
    trimmed = base + ".trim.wav"
    cut = base + ".cut.wav"
    sox(wav, "-r", RATE, "-c", "1", "-b", "16", cut,
        "silence", "1", "0.005", "0.3%", "reverse", "silence", "1", "0.005", "0.3%", "reverse")
    # A second pass: the fade needs the length that trimming has just fixed.
    tmp = out + ".tmp"
    peak_db = PEAK_DB
    # Sharp transients overshoot after encoding; lower the level until the decoded peak stays
    # under MAX_DECODED_PEAK, so nothing clips when played.
    for _ in range(4):
        sox(cut, trimmed, "fade", "t", "0.003", "-0", "0.02", "gain", "-n", str(peak_db))
        run(["lame", "--quiet", "-t", "--cbr", "-b", "96", "-m", "m", "--resample", "44.1",
             "--noreplaygain", trimmed, tmp])
        peak = decoded_peak(tmp)
        if peak <= MAX_DECODED_PEAK:
            break
        peak_db -= 20 * math.log10(peak / MAX_DECODED_PEAK) + 0.3
    os.replace(tmp, out)


def decoded_peak(mp3):
    stat = run(["sox", "-t", "mp3", mp3, "-n", "stat"], capture_output=True, text=True).stderr
    values = {}
    for line in stat.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            values[k.strip()] = v.strip()
    return max(abs(float(values["Maximum amplitude"])), abs(float(values["Minimum amplitude"])))


def make(name, out):
    global _ENV
    tmp = tempfile.mkdtemp(prefix="vk-snd-")
    _ENV = tool_env(tmp)
    try:
        wav = os.path.join(tmp, "clip.wav")
        if name in VOICE_LINES:
            speak(wav, VOICE_LINES[name]["say"], speed=145, pitch=32)
        elif name in COUNT_CALLS:
            word, sw = os.path.join(tmp, "word.wav"), os.path.join(tmp, "sw.wav")
            speak(word, COUNT_CALLS[name], speed=160, pitch=45, amplitude=190)
            swish(sw, 0.15)
            sox(sw, word, wav)
        else:
            make_effect(name, tmp, wav)
        os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        finish(wav, out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(ALL))
        return 0
    if len(argv) != 3 or argv[1] not in ALL:
        sys.stderr.write(__doc__)
        return 2
    make(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
