#!/usr/bin/env python3
"""Opens and closes the plug-in's window in our host again and again, clicking it with real X
events on a private Xvfb display: the browser (LOAD SAMPLE, HOME, a folder, files, then CANCEL,
LOAD or a double-click), a settings box, a knob drag, a double-click on the velocity panel.
Fails on a crash, a sanitizer report, a host error or a change gesture left open.

usage: window_session.py <corvane-vst3host> <bundle> [cycles]
"""
import os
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
    home = Path(root) / "home"
    for folder, name in (("Kicks", "Kick"), ("Snares", "Snare")):
        (home / folder).mkdir(parents=True)
        for v in (1, 2, 3):
            write_wav(home / folder / f"{name}_V{v}.wav", 0.25 * v)
    write_wav(home / "Loop.wav", 0.5)
    return home


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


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


def main():
    host_binary, bundle = sys.argv[1], sys.argv[2]
    cycles = int(sys.argv[3]) if len(sys.argv) > 3 else 50

    xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="corvane-window-")
    home = make_home(work)
    env = dict(os.environ, DISPLAY=display, HOME=str(home))

    # The browser shows the chain of folders down to the current one in its last four columns.
    depth = len(home.parts)
    home_column = min(depth, 4) - 1
    folder_column = min(depth + 1, 4) - 1

    host = Host([host_binary, "window", bundle], env)
    failures = []
    gestures_before = 0

    try:
        for cycle in range(cycles):
            host.send("open")
            _, x, y, width, height = (int(v) for v in host.expect("opened"))
            if (width, height) != (700, 400):
                failures.append(f"cycle {cycle}: view is {width} x {height}")

            def at(point):
                return [str(x + point[0]), str(y + point[1])]

            finish = cycle % 3
            actions = ["sleep", "0.2",
                       "mousemove", *at(RR_MODE_BOX), "click", "1", "sleep", "0.05",
                       "mousemove", *at(DETAIL_KNOB), "mousedown", "1", "sleep", "0.03",
                       "mousemove", *at((DETAIL_KNOB[0], DETAIL_KNOB[1] - 12)), "sleep", "0.03",
                       "mousemove", *at((DETAIL_KNOB[0], DETAIL_KNOB[1] - 30)), "sleep", "0.03", "mouseup", "1",
                       "mousemove", *at(VELOCITY_PANEL), "click", "--repeat", "2", "--delay", "60", "1", "sleep", "0.05",
                       "mousemove", *at(LOAD_SAMPLE), "click", "1", "sleep", "0.15",
                       "mousemove", *at(BROWSER_HOME), "click", "1", "sleep", "0.1",
                       "mousemove", *at(browser_row(home_column, 0)), "click", "1", "sleep", "0.1",
                       "mousemove", *at(browser_row(folder_column, 0)), "click", "1", "sleep", "0.05",
                       "mousemove", *at(browser_row(folder_column, 1)), "click", "1", "sleep", "0.05"]
            if finish == 0:
                actions += ["mousemove", *at(BROWSER_CANCEL), "click", "1"]
            elif finish == 1:
                actions += ["mousemove", *at(browser_row(folder_column, 2)), "click", "--repeat", "2", "--delay", "60", "1"]
            else:
                actions += ["mousemove", *at(BROWSER_LOAD), "click", "1"]
            actions += ["sleep", "0.1"]
            subprocess.run(["xdotool", *actions], env=env, check=True)

            host.send("close")
            fields = dict(v.split("=") for v in host.expect("closed"))
            gestures = int(fields["gestures"])
            if int(fields["open-gestures"]) != 0:
                failures.append(f"cycle {cycle}: {fields['open-gestures']} gestures open after closing")
            if gestures - gestures_before < 3:
                failures.append(f"cycle {cycle}: only {gestures - gestures_before} gestures: the clicks did not arrive")
            if finish != 0 and int(fields["files"]) == 0:
                failures.append(f"cycle {cycle}: nothing loaded from the browser")
            gestures_before = gestures

        host.send("quit")
        host.process.stdin.close()
        code = host.process.wait(timeout=60)
    except Exception as error:  # a crash shows up as a broken conversation
        failures.append(str(error))
        host.process.kill()
        code = host.process.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
        subprocess.run(["rm", "-rf", work])

    host.errors.seek(0)
    errors = host.errors.read()
    reports = [l for l in errors.splitlines() if "Sanitizer" in l or "runtime error" in l or l.startswith("error:")]
    if code != 0:
        failures.append(f"host exit code {code}")
    failures += reports

    if failures:
        print(errors[-4000:], file=sys.stderr)
        for f in failures:
            print("FAIL:", f)
        return 1

    print(f"{cycles} window cycles: no crash, no sanitizer report, no gesture left open "
          f"({gestures_before} gestures)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
