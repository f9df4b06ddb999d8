#!/usr/bin/env python3
"""Opens and closes the plug-in's window in our host again and again, clicking it with real X
events on a private Xvfb display: the browser (LOAD SAMPLE, HOME, a folder, files, then CANCEL,
LOAD or a double-click), a settings box, a knob drag, a double-click on the velocity panel.
Fails on a crash, a sanitizer report, a host error or a change gesture left open.

Named scenarios check one behaviour each in the same setting:
  new-listing-from-top      a browser column scrolled down shows a folder listed anew from its top
  first-click-after-drag    closing the window during a drag loses no click in the next window

usage: window_session.py <corvane-vst3host> <bundle> [cycles | scenario]
Set CORVANE_GUI_SHOTS to a folder to keep screenshots of the scenarios' key moments there
(needs ImageMagick's `import`).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

# Points in the 700 x 400 editor (its own coordinates), from the editor's layout.
LOAD_SAMPLE = (623, 35)
RR_MODE_BOX = (408, 88)
DETAIL_KNOB = (78, 332)
VELOCITY_PANEL = (283, 103)
BROWSER_HOME = (226, 89)
BROWSER_LOAD = (554, 89)
BROWSER_CANCEL = (646, 89)
MANY_FILES = 20
ROWS_SHOWN = 8  # whole rows in a column: 158 px of 19 px rows


def browser_row(column, row):
    """Centre of a row in one of the browser's four columns (168 px wide, 4 apart, 19 px rows)."""
    return (8 + column * 172 + 84, 106 + row * 19 + 9)


def write_wav(path, peak):
    frames = bytearray()
    for i in range(2400):
        value = int(peak * 32767 * (1.0 - i / 2400.0) * (1 if (i // 20) % 2 == 0 else -1))
        frames += value.to_bytes(2, "little", signed=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(bytes(frames))


def make_home(root):
    """Home lists Kicks, Many, More, Snares, then Loop.wav."""
    home = Path(root) / "home"
    for folder, name in (("Kicks", "Kick"), ("Snares", "Snare")):
        (home / folder).mkdir(parents=True)
        for v in (1, 2, 3):
            write_wav(home / folder / f"{name}_V{v}.wav", 0.25 * v)
    for folder in ("Many", "More"):
        (home / folder).mkdir()
        for i in range(1, MANY_FILES + 1):
            write_wav(home / folder / f"{folder}_{i:02d}.wav", 0.02 * i)
    write_wav(home / "Loop.wav", 0.5)
    return home


def start_xvfb():
    # Never the first free display (often :0): a program of the framework without DISPLAY
    # connects to ":0.0", so the suite's headless tests running beside this one would find this
    # private server, and lose their connection when it ends. Numbers from a range of our own
    # instead, past those taken (a taken one makes Xvfb exit at once).
    first = 200 + os.getpid() % 500
    for number in range(first, first + 100):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            ready = f.readline().strip()
        if ready:
            return xvfb, ":" + ready
        xvfb.wait()
    raise SystemExit("Xvfb did not start")


class Host:
    def __init__(self, command, env):
        # stderr to a file: a long sanitizer report must not block the host on a full pipe.
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
                                        env=env, text=True, bufsize=1)
        self.expect("ready")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def expect(self, word):
        line = self.process.stdout.readline().strip()
        if not line.startswith(word):
            raise RuntimeError(f"expected '{word}', host said '{line}' (exit {self.process.poll()})")
        return line.split()[1:]


class Session:
    """A private Xvfb display with a home folder of samples, our host on it, and the failures found."""

    def __init__(self, host_binary, bundle):
        self.xvfb, display = start_xvfb()
        self.work = tempfile.mkdtemp(prefix="corvane-window-")
        self.home = make_home(self.work)
        self.env = dict(os.environ, DISPLAY=display, HOME=str(self.home))
        self.shots = os.environ.get("CORVANE_GUI_SHOTS")
        self.failures = []
        self.origin = (0, 0)

        # The browser shows the chain of folders down to the current one in its last four columns:
        # home, then one of its folders.
        depth = len(self.home.parts)
        self.home_column = min(depth, 4) - 1
        self.folder_column = min(depth + 1, 4) - 1

        self.host = Host([host_binary, "window", bundle], self.env)

    def open(self, label):
        self.host.send("open")
        _, x, y, width, height = (int(v) for v in self.host.expect("opened"))
        if (width, height) != (700, 400):
            self.failures.append(f"{label}: view is {width} x {height}")
        self.origin = (x, y)

    def close(self):
        self.host.send("close")
        return dict(v.split("=") for v in self.host.expect("closed"))

    def loaded_files(self):
        self.host.send("files")
        return [name for name in " ".join(self.host.expect("files")).split("|") if name]

    def at(self, point):
        return [str(self.origin[0] + point[0]), str(self.origin[1] + point[1])]

    def xdotool(self, *actions):
        subprocess.run(["xdotool", *actions], env=self.env, check=True)

    def screenshot(self, name):
        if self.shots and shutil.which("import"):
            os.makedirs(self.shots, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(self.shots, name + ".png")], env=self.env,
                           check=False)

    def finish(self):
        """Quits the host; returns the exit code with every failure, sanitizer reports included."""
        try:
            self.host.send("quit")
            self.host.process.stdin.close()
            code = self.host.process.wait(timeout=60)
        except Exception as error:  # a crash shows up as a broken conversation
            self.failures.append(str(error))
            self.host.process.kill()
            code = self.host.process.wait()
        finally:
            self.xvfb.terminate()
            self.xvfb.wait()
            subprocess.run(["rm", "-rf", self.work])

        self.host.errors.seek(0)
        errors = self.host.errors.read()
        reports = [l for l in errors.splitlines() if "Sanitizer" in l or "runtime error" in l or l.startswith("error:")]
        if code != 0:
            self.failures.append(f"host exit code {code}")
        self.failures += reports

        if self.failures:
            print(errors[-4000:], file=sys.stderr)
            for f in self.failures:
                print("FAIL:", f)
            return 1
        return 0


def open_close_cycles(s, cycles):
    gestures_before = 0

    for cycle in range(cycles):
        s.open(f"cycle {cycle}")
        at = s.at
        finish = cycle % 3
        actions = ["sleep", "0.2",
                   "mousemove", *at(RR_MODE_BOX), "click", "1", "sleep", "0.05",
                   "mousemove", *at(DETAIL_KNOB), "mousedown", "1", "sleep", "0.03",
                   "mousemove", *at((DETAIL_KNOB[0], DETAIL_KNOB[1] - 12)), "sleep", "0.03",
                   "mousemove", *at((DETAIL_KNOB[0], DETAIL_KNOB[1] - 30)), "sleep", "0.03", "mouseup", "1",
                   "mousemove", *at(VELOCITY_PANEL), "click", "--repeat", "2", "--delay", "60", "1", "sleep", "0.05",
                   "mousemove", *at(LOAD_SAMPLE), "click", "1", "sleep", "0.15",
                   "mousemove", *at(BROWSER_HOME), "click", "1", "sleep", "0.1",
                   "mousemove", *at(browser_row(s.home_column, 0)), "click", "1", "sleep", "0.1",
                   "mousemove", *at(browser_row(s.folder_column, 0)), "click", "1", "sleep", "0.05",
                   "mousemove", *at(browser_row(s.folder_column, 1)), "click", "1", "sleep", "0.05"]
        if finish == 0:
            actions += ["mousemove", *at(BROWSER_CANCEL), "click", "1"]
        elif finish == 1:
            actions += ["mousemove", *at(browser_row(s.folder_column, 2)), "click", "--repeat", "2", "--delay", "60", "1"]
        else:
            actions += ["mousemove", *at(BROWSER_LOAD), "click", "1"]
        actions += ["sleep", "0.1"]
        s.xdotool(*actions)

        fields = s.close()
        gestures = int(fields["gestures"])
        if int(fields["open-gestures"]) != 0:
            s.failures.append(f"cycle {cycle}: {fields['open-gestures']} gestures open after closing")
        if gestures - gestures_before < 3:
            s.failures.append(f"cycle {cycle}: only {gestures - gestures_before} gestures: the clicks did not arrive")
        if finish != 0 and int(fields["files"]) == 0:
            s.failures.append(f"cycle {cycle}: nothing loaded from the browser")
        gestures_before = gestures

    return f"{cycles} window cycles: no crash, no sanitizer report, no gesture left open ({gestures_before} gestures)"


def new_listing_from_top(s):
    """Scrolls the column of a long folder to its end, shows another long folder in that column
    and the first one again: a double-click on the column's top row must load its first file."""
    at = s.at
    # Folders are listed on a thread of their own: every step waits for its listing to show.
    # Below home its folders' column is the last; home is the one before.
    home_beside = s.folder_column - 1
    top_row = browser_row(s.folder_column, 0)
    wheel_down = ["click", "--repeat", "15", "--delay", "20", "5"]

    s.open("listing")
    s.xdotool("sleep", "0.4", "mousemove", *at(LOAD_SAMPLE), "click", "1", "sleep", "0.4",
              "mousemove", *at(BROWSER_HOME), "click", "1", "sleep", "0.4",
              "mousemove", *at(browser_row(s.home_column, 1)), "click", "1", "sleep", "0.4",
              "mousemove", *at(top_row), *wheel_down, "sleep", "0.4")
    s.screenshot("listing-1-scrolled-to-the-end")
    # The top row of the column scrolled to its end: the scroll happened, or this test shows nothing.
    s.xdotool("click", "--repeat", "2", "--delay", "60", "1", "sleep", "0.5")
    scrolled = s.loaded_files()
    last_top = f"Many_{MANY_FILES - ROWS_SHOWN + 1:02d}.wav"
    if scrolled != [last_top]:
        s.failures.append(f"the column scrolled to its end showed {scrolled} on top, not {last_top}")

    # Open again (the file chosen last is in view), scroll to the end, then another folder and
    # the first one again.
    s.xdotool("mousemove", *at(LOAD_SAMPLE), "click", "1", "sleep", "0.4",
              "mousemove", *at(top_row), *wheel_down, "sleep", "0.4",
              "mousemove", *at(browser_row(home_beside, 2)), "click", "1", "sleep", "0.4")
    s.screenshot("listing-2-other-folder")
    s.xdotool("mousemove", *at(browser_row(home_beside, 1)), "click", "1", "sleep", "0.4")
    s.screenshot("listing-3-first-folder-again")
    s.xdotool("mousemove", *at(top_row), "click", "--repeat", "2", "--delay", "60", "1", "sleep", "0.5")
    first = s.loaded_files()
    if first != ["Many_01.wav"]:
        s.failures.append(f"a folder listed anew showed {first} on top, not Many_01.wav: its first rows were hidden")

    s.close()
    return "a column scrolled down shows a folder listed anew from its top"


def first_click_after_drag(s):
    """Closes the window while a drag holds the button, releases it, opens the window again and
    clicks RR MODE once: the click must arrive (one change gesture). The pointer either moves to
    RR MODE in the new window, or is released over where RR MODE will be and clicks unmoved."""
    cases = (("knob", DETAIL_KNOB, True), ("velocity panel", VELOCITY_PANEL, True),
             ("knob, released over RR MODE", DETAIL_KNOB, False))

    for name, start, moves_after_opening in cases:
        s.open(name)
        s.xdotool("sleep", "0.2", "mousemove", *s.at(start), "mousedown", "1", "sleep", "0.05",
                  "mousemove", *s.at((start[0], start[1] - 12)), "sleep", "0.05",
                  "mousemove", *s.at((start[0], start[1] - 20)), "sleep", "0.1")
        fields = s.close()  # the button is still held
        if int(fields["open-gestures"]) != 0:
            s.failures.append(f"{name}: {fields['open-gestures']} gestures open after closing during the drag")
        gestures_before = int(fields["gestures"])
        if not moves_after_opening:
            s.xdotool("mousemove", *s.at(RR_MODE_BOX))
        s.xdotool("mouseup", "1", "sleep", "0.1")

        origin = s.origin
        s.open(name)
        if s.origin != origin:
            s.failures.append(f"{name}: the window opened at {s.origin}, not at {origin}")
        if moves_after_opening:
            s.xdotool("sleep", "0.2", "mousemove", *s.at(RR_MODE_BOX), "sleep", "0.05")
        s.xdotool("sleep", "0.2", "click", "1", "sleep", "0.2")
        s.screenshot("drag-" + name.replace(",", "").replace(" ", "-") + "-after-one-click")
        fields = s.close()
        clicks = int(fields["gestures"]) - gestures_before
        if clicks != 1:
            s.failures.append(f"{name}: one click on RR MODE after closing during a drag made {clicks} gestures")

    return "the first click after closing during a drag arrives"


SCENARIOS = {"new-listing-from-top": new_listing_from_top, "first-click-after-drag": first_click_after_drag}


def main():
    host_binary, bundle = sys.argv[1], sys.argv[2]
    what = sys.argv[3] if len(sys.argv) > 3 else "50"

    s = Session(host_binary, bundle)
    summary = ""
    try:
        if what in SCENARIOS:
            summary = SCENARIOS[what](s)
        else:
            summary = open_close_cycles(s, int(what))
    except Exception as error:  # a crash shows up as a broken conversation
        s.failures.append(str(error))

    if s.finish() != 0:
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
