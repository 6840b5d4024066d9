#!/usr/bin/env python3
"""The README's commands that show a raster on a 1024 x 768 screen, run for real.

A virtual X server (Xvfb) at 1024 x 768 x 24 takes the README's xrandr line,
with its own output's name, and then the README's viewer line, run as it stands
in a folder holding out.bmp, the raster quorvel makes of the bundled sample.
The screen is grabbed (xwd) until every pixel's red and green equal the
raster's, or a deadline passes.

Run by CTest with the converter in QUORVEL_TOOL, the sample in QUORVEL_SAMPLE
and the README in QUORVEL_README; exits with 77 (skipped) when a program it
needs is missing.
"""

import ctypes
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
TOOL = os.environ.get("QUORVEL_TOOL", "")
SAMPLE = os.environ.get("QUORVEL_SAMPLE", "")
README = os.environ.get("QUORVEL_README", "")

WIDTH, HEIGHT = 1024, 768
PROGRAMS = {"Xvfb": "xvfb", "feh": "feh", "xwd": "x11-apps", "xrandr": "x11-xserver-utils"}
SERVER_DEADLINE = 30  # seconds for Xvfb to take connections
SCREEN_DEADLINE = 30  # seconds for the viewer's window to show the raster


def readme_line(pattern):
    with open(README, encoding="utf-8") as file:
        found = re.findall(rf"^ +({pattern})$", file.read(), re.MULTILINE)
    if len(found) != 1:
        raise AssertionError(f"the README shows {len(found)} lines like {pattern!r}, expected one")
    return shlex.split(found[0])


def ends_with_this_process():
    """Run in each child: the kernel stops it when this test process dies, even when killed."""
    parent = os.getppid()
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() != parent:  # the parent died before the line above
        os._exit(1)


def start(command, log, **kwargs):
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                            preexec_fn=ends_with_this_process, **kwargs)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def raster_red_green(path):
    """A 24-bit bottom-up BMP's red and green bytes, each as one plane in scan order."""
    with open(path, "rb") as file:
        data = file.read()
    (offset,) = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    (depth,) = struct.unpack_from("<H", data, 28)
    if (width, height, depth) != (WIDTH, HEIGHT, 24):
        raise AssertionError(f"the raster is {width} x {height} at {depth} bits")
    row_length = WIDTH * 3
    rows = [data[offset + y * row_length : offset + (y + 1) * row_length] for y in reversed(range(HEIGHT))]
    return b"".join(row[2::3] for row in rows), b"".join(row[1::3] for row in rows)


def screen_red_green(xwd):
    """The red and green planes of an xwd dump of a true-colour screen at 32 bits per pixel."""
    fields = struct.unpack_from(">25I", xwd)  # the header is always big-endian
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line, red_mask, green_mask = fields[11], fields[12], fields[14], fields[15]
    colors = fields[19]
    if (width, height) != (WIDTH, HEIGHT):
        raise AssertionError(f"the screen is {width} x {height}")
    if bits_per_pixel != 32:
        raise AssertionError(f"the screen has {bits_per_pixel} bits per pixel")
    image = xwd[header_size + 12 * colors :]
    rows = [image[y * bytes_per_line : y * bytes_per_line + 4 * width] for y in range(height)]
    pixels = b"".join(rows)

    def plane(mask):
        shift = (mask & -mask).bit_length() - 1
        if mask >> shift != 0xFF or shift % 8:
            raise AssertionError(f"a color mask of {mask:#x}")
        byte = shift // 8 if byte_order == 0 else 3 - shift // 8  # 0: least significant byte first
        return pixels[byte::4]

    return plane(red_mask), plane(green_mask)


class Display(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="quorvel-display-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        self.xrandr_line = readme_line(r"xrandr --output \S+ --mode 1024x768")
        self.viewer_line = readme_line(r"feh .* out\.bmp")

    def log(self, name):
        file = open(os.path.join(self.directory, name), "w+b")
        self.addCleanup(file.close)
        return file

    def start_server(self):
        """Xvfb on a display number it picks itself; it writes the number once it takes connections.

        -noreset: by default the server resets when its last client leaves, and a
        client that connects during the reset is turned away ("Can't open display").
        """
        ready, ready_for_writing = os.pipe()
        log = self.log("xvfb.log")
        try:
            server = start(["Xvfb", "-displayfd", str(ready_for_writing), "-screen", "0",
                            f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp", "-noreset"], log, pass_fds=(ready_for_writing,))
        finally:
            os.close(ready_for_writing)
        self.addCleanup(stop, server)
        number = b""
        deadline = time.monotonic() + SERVER_DEADLINE
        with os.fdopen(ready, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([pipe], [], [], deadline - time.monotonic())[0]:
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    number += chunk
        if not number.endswith(b"\n"):
            stop(server)
            log.seek(0)
            self.fail(f"Xvfb did not start: {log.read().decode(errors='replace')[-2000:]}")
        return f":{int(number)}"

    def x_client(self, command, display):
        return subprocess.run(command, env=dict(os.environ, DISPLAY=display), capture_output=True,
                              text=True, timeout=30)

    def test_the_readme_shows_the_raster_pixel_for_pixel(self):
        made = subprocess.run([TOOL, SAMPLE, "out.bmp"], cwd=self.directory, capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stdout[-2000:])
        red, green = raster_red_green(os.path.join(self.directory, "out.bmp"))

        display = self.start_server()
        # The output's name as `xrandr --query` lists it, in place of the README's example name.
        query = self.x_client(["xrandr", "--query"], display)
        outputs = re.findall(r"^(\S+) connected", query.stdout, re.MULTILINE)
        self.assertTrue(outputs, f"xrandr lists no connected output: {query.stdout}{query.stderr}")
        words = list(self.xrandr_line)
        words[words.index("--output") + 1] = outputs[0]
        mode = self.x_client(words, display)
        self.assertEqual(mode.returncode, 0, mode.stderr)
        self.assertIn("current 1024 x 768,", self.x_client(["xrandr", "--query"], display).stdout)

        viewer_log = self.log("viewer.log")
        viewer = start(self.viewer_line, viewer_log, cwd=self.directory, env=dict(os.environ, DISPLAY=display))
        self.addCleanup(stop, viewer)

        # Polled: the window is mapped and drawn some time after the viewer starts.
        deadline = time.monotonic() + SCREEN_DEADLINE
        while True:
            exit_status = viewer.poll()
            grab = subprocess.run(["xwd", "-root", "-silent"], env=dict(os.environ, DISPLAY=display),
                                  capture_output=True, timeout=30)
            self.assertEqual(grab.returncode, 0, grab.stderr)
            screen_red, screen_green = screen_red_green(grab.stdout)
            if (screen_red, screen_green) == (red, green) or exit_status is not None \
                    or time.monotonic() > deadline:
                break
            time.sleep(0.1)

        if exit_status is not None:
            viewer_log.seek(0)
            self.fail(f"the viewer ended with status {exit_status}: {viewer_log.read().decode(errors='replace')}")
        differing = [i for i in range(WIDTH * HEIGHT) if (screen_red[i], screen_green[i]) != (red[i], green[i])]
        if differing:
            first = differing[0]
            x, y = first % WIDTH, first // WIDTH
            self.fail(f"after {SCREEN_DEADLINE} s, {len(differing)} screen pixels differ from the raster in red "
                      f"or green; the first at ({x}, {y}) is ({screen_red[first]}, {screen_green[first]}), "
                      f"the raster's ({red[first]}, {green[first]})")


def missing():
    absent = [package for program, package in PROGRAMS.items() if not shutil.which(program)]
    if absent:
        return f"install {' '.join(absent)} to run it"
    if not (TOOL and SAMPLE and README):
        return "QUORVEL_TOOL, QUORVEL_SAMPLE and QUORVEL_README are not set"
    return None


if __name__ == "__main__":
    # A stop from CTest unwinds through the clean-ups, which end the server and the viewer.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    reason = missing()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
