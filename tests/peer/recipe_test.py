#!/usr/bin/env python3
"""The README's ImageMagick command that makes quorvel's input from any picture.

Pictures of known shapes, in the kinds of file people bring (grey and colour
PNG, transparency, BMP files the reader refuses, a camera JPEG, sizes other than
256 x 256, an animation, a long strip), go through the README's command and then
through quorvel. The raster must trace every pixel well inside a dark shape and
none well outside it, so the margins and any transparent background come out
white. Pictures the plain command does not suit (faint strokes, light lines on
black, a photo of a sketch on grey paper) must end in such a raster too, through
the command quorvel then gives: quorvel-prepare's where it is built, this one
otherwise.

Run by CTest with ImageMagick's command in VELLUMAR_IMAGEMAGICK, the converter
in QUORVEL_TOOL, quorvel-prepare in QUORVEL_PREPARE where it is built and the
README in QUORVEL_README; exits with 77 (skipped) when ImageMagick is missing.
"""

import math
import os
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass

SKIPPED = 77
MAGICK = os.environ.get("VELLUMAR_IMAGEMAGICK", "")
TOOL = os.environ.get("QUORVEL_TOOL", "")
README = os.environ.get("QUORVEL_README", "")
PREPARE = os.environ.get("QUORVEL_PREPARE", "")

# A command quorvel gives: ImageMagick's, or quorvel-prepare's where it is built.
ADVISED = re.compile(r"convert picture\.png .*? BMP3:input\.bmp|quorvel-prepare (?:--negate )?picture\.png input\.bmp")

SIDE = 256
RASTER_WIDTH, RASTER_HEIGHT = 1024, 768


def recipe_line_from_readme():
    """The README's command as it is printed, with its input and output names."""
    with open(README, encoding="utf-8") as file:
        found = re.findall(r"^ {4}(convert picture\.png .* BMP3:input\.bmp)$", file.read(), re.MULTILINE)
    if len(found) != 1:
        raise AssertionError(f"the README shows {len(found)} recipe commands, expected one")
    return found[0]


def recipe_from_readme():
    """The README's command, as words."""
    return shlex.split(recipe_line_from_readme())


@dataclass
class Shape:
    """A disc (centre, radius) or a box (left, top, right, bottom) in picture coordinates,
    where pixel (i, j) covers [i, i + 1) x [j, j + 1)."""

    kind: str
    numbers: tuple
    color: str

    def draw(self):
        # ImageMagick puts pixel i's centre at coordinate i.
        if self.kind == "disc":
            x, y, r = self.numbers
            return ["-fill", self.color, "-draw", f"circle {x - 0.5},{y - 0.5} {x - 0.5},{y - 0.5 - r}"]
        left, top, right, bottom = self.numbers
        return ["-fill", self.color, "-draw", f"rectangle {left},{top} {right - 1},{bottom - 1}"]

    def distance(self, x, y):
        """Signed distance of a point from the edge, negative inside."""
        if self.kind == "disc":
            cx, cy, r = self.numbers
            return math.hypot(x - cx, y - cy) - r
        left, top, right, bottom = self.numbers
        dx, dy = max(left - x, x - right), max(top - y, y - bottom)
        return math.hypot(max(dx, 0), max(dy, 0)) + min(max(dx, dy), 0)


@dataclass
class Case:
    name: str
    width: int  # as the picture is shown, upright
    height: int
    background: str  # an ImageMagick image, drawn on
    dark: list  # the shapes that must come out black
    light: list  # shapes that must stay white
    write: list  # the options that store the picture
    file: str  # the format and name it is stored under
    stored_kind: tuple = None  # (bits per pixel, compression) the file must have
    camera_turn: bool = False  # stored on its side, with the tag that turns it upright
    later_frame: list = None  # shapes of a second frame, which must not be traced


def dark_blue(*box):
    return Shape("box", box, "#1a2a70")


CASES = [
    # Dark grey on light grey is traced; the lighter grey box is not.
    Case("grey_png", 150, 300, "xc:gray78",
         [Shape("disc", (75, 150, 50), "gray16")], [Shape("box", (20, 20, 130, 80), "gray62")],
         ["-colorspace", "gray", "-depth", "8"], "PNG:picture.png"),
    # Fully transparent backgrounds of black pixels, which must come out white.
    Case("transparent_png", 64, 32, "xc:none", [dark_blue(8, 4, 56, 28)], [], [], "PNG32:picture.png"),
    Case("masked_bmp", 256, 128, "xc:none", [Shape("disc", (128, 64, 45), "#901010")], [],
         ["-alpha", "on"], "BMP:picture.bmp", stored_kind=(32, 3)),
    # Run-length encoded: ImageMagick's default for a grey PNG converted to BMP.
    Case("rle8_bmp", 300, 300, "xc:white",
         [Shape("disc", (150, 150, 100), "black"), Shape("box", (10, 260, 290, 290), "black")],
         [Shape("box", (20, 20, 80, 120), "gray70")],
         ["+antialias", "-type", "Palette", "-compress", "RLE"], "BMP:picture.bmp", stored_kind=(8, 1)),
    Case("camera_jpeg", 240, 320, "xc:white",
         [Shape("disc", (120, 100, 60), "black"), dark_blue(40, 220, 200, 300)], [],
         ["-quality", "90"], "JPEG:picture.jpg", camera_turn=True),
    Case("photo_640x480", 640, 480, "gradient:#fff4d0-#b0d8ff",
         [Shape("disc", (320, 240, 150), "#0a5010"), Shape("box", (20, 20, 120, 460), "black")], [],
         [], "PNG:picture.png"),
    # Only the first frame is taken, and one file is written under the name given.
    Case("two_frame_gif", 200, 200, "xc:white", [Shape("disc", (100, 130, 50), "black")], [],
         ["-set", "delay", "50", "-loop", "0"], "GIF:picture.gif",
         later_frame=[Shape("box", (20, 10, 180, 60), "black")]),
    # 200 times as wide as high: one row of the 256, with a run for each box.
    Case("strip_10000x50", 10000, 50, "xc:white",
         [Shape("box", (left, 0, left + 250, 50), "black") for left in range(50, 10000, 400)], [],
         [], "PNG:picture.png"),
]

# Pictures that the plain command makes into no dots, or mostly dots; quorvel
# says so, and its command for each (the first or second it gives) makes the
# right input.
NOISY_PAPER = ["-blur", "0x1.5", "-seed", "5", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "85"]
HINTED = [
    (Case("faint_strokes", 400, 300, "xc:white", [Shape("disc", (200, 150, 90), "gray72")], [], [],
          "PNG:picture.png"), 1, 0),
    (Case("light_on_black", 300, 300, "xc:black",
          [Shape("disc", (150, 150, 100), "white"), Shape("box", (10, 270, 290, 290), "gray90")], [], [],
          "PNG:picture.png"), 0, 0),
    # Pencil lines a few pixels wide on grey paper lit from its middle, as a phone
    # takes it: darker than mid-grey at its corners, lighter in its middle.
    (Case("sketch_on_grey_paper", 640, 480, "radial-gradient:gray62-gray38",
          [Shape("box", (100, 100, 540, 108), "gray12"), Shape("box", (300, 60, 308, 420), "gray12")], [],
          NOISY_PAPER, "JPEG:picture.jpg"), 0, 1),
]


def upright_on_its_side(path):
    """Adds the orientation tag of a camera held upright: the stored rows are the shown picture's
    columns, and viewers turn it a quarter clockwise."""
    with open(path, "rb") as file:
        jpeg = file.read()
    tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
    segment = b"Exif\0\0" + tiff
    app1 = b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment
    with open(path, "wb") as file:
        file.write(jpeg[:2] + app1 + jpeg[2:])


def bmp_fields(path):
    """(info header size, width, height, bits per pixel, compression) of a BMP file."""
    with open(path, "rb") as file:
        data = file.read(34)
    return struct.unpack_from("<IiiHHI", data, 14)[:3] + struct.unpack_from("<HI", data, 28)


def traced_points(raster_path):
    """The (column, row) pairs a 24-bit raster's red and green bytes carry."""
    with open(raster_path, "rb") as file:
        data = file.read()
    (offset,) = struct.unpack_from("<I", data, 10)
    pixels = data[offset : offset + RASTER_WIDTH * RASTER_HEIGHT * 3]
    return set(zip(pixels[2::3], (255 - green for green in pixels[1::3])))


class Recipe(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="quorvel-recipe-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        self.recipe = recipe_from_readme()

    def make_picture(self, case):
        shapes = [option for shape in case.light + case.dark for option in shape.draw()]
        stored = ["-rotate", "-90"] if case.camera_turn else []
        later = []
        if case.later_frame:
            later = ["(", "-size", f"{case.width}x{case.height}", case.background,
                     *(option for shape in case.later_frame for option in shape.draw()), ")"]
        name = case.file.split(":")[1]
        self.magick("-size", f"{case.width}x{case.height}", case.background, *shapes, *stored, *later,
                    *case.write, case.file)
        path = os.path.join(self.directory, name)
        if case.camera_turn:
            upright_on_its_side(path)
        if case.stored_kind:
            self.assertEqual(bmp_fields(path)[3:], case.stored_kind, "ImageMagick wrote another kind of file")
        return name

    def magick(self, *arguments):
        subprocess.run([MAGICK, *arguments], cwd=self.directory, check=True, capture_output=True, timeout=60)

    def run_recipe(self, picture, recipe=None):
        """The README's command as it stands, or another, but for the picture's name."""
        made = os.path.join(self.directory, "input.bmp")
        for name in os.listdir(self.directory):
            if name.startswith("input"):
                os.remove(os.path.join(self.directory, name))
        words = [picture if word == "picture.png" else word for word in (recipe or self.recipe)[1:]]
        if recipe and recipe[0] == "quorvel-prepare":
            subprocess.run([PREPARE, *words], cwd=self.directory, check=True, capture_output=True, timeout=60)
        else:
            self.magick(*words)
        self.assertEqual(sorted(name for name in os.listdir(self.directory) if name.startswith("input")),
                         ["input.bmp"], "the command writes one file, under the name given")
        self.assertEqual(bmp_fields(made), (40, SIDE, SIDE, 1, 0),
                         "expected 256 x 256, 1 bit, uncompressed, bottom-up")
        return made

    def trace(self, made, status=0):
        """quorvel on the made input: its standard output and the points its raster traces."""
        raster = os.path.join(self.directory, "out.bmp")
        if os.path.exists(raster):
            os.remove(raster)
        result = subprocess.run([TOOL, made, raster], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, status, result.stdout[-2000:])
        if status != 0:
            return result.stdout, set()
        traced = traced_points(raster)
        self.assertEqual(re.findall(r"^dot = (\d+)$", result.stdout, re.MULTILINE), [str(len(traced))])
        return result.stdout, traced

    def check_traced(self, case, traced, margin=1.0, stray=0):
        # Where each 256 x 256 position lies in the shown picture: scaled to fit, centred.
        scale = SIDE / max(case.width, case.height)
        left = (SIDE - round(case.width * scale)) // 2
        top = (SIDE - round(case.height * scale)) // 2
        # The resampled edge may fall either way within a pixel of the output, or within
        # half a pixel of the picture where it is enlarged.
        margin = max(margin, scale / 2)
        untraced, traced_outside = [], []
        for y in range(SIDE):
            for x in range(SIDE):
                px, py = (x + 0.5 - left) / scale, (y + 0.5 - top) / scale
                edge = min(shape.distance(px, py) for shape in case.dark) * scale
                if edge < -margin and (x, y) not in traced:
                    untraced.append((x, y))
                elif edge > margin and (x, y) in traced:
                    traced_outside.append((x, y))
        self.assertEqual((len(untraced), untraced[:5]), (0, []), "positions inside a dark shape left out")
        self.assertLessEqual(len(traced_outside), stray, ("positions outside the dark shapes traced", traced_outside[:5]))

    def test_pictures_become_traceable_inputs(self):
        for case in CASES:
            with self.subTest(case.name):
                output, traced = self.trace(self.run_recipe(self.make_picture(case)))
                self.check_traced(case, traced)
                self.assertEqual(ADVISED.findall(output), [], "no advice for a picture made as meant")

    def test_a_long_strip_is_one_row_with_a_run_for_each_box(self):
        # The strip's boxes are 1.28 rows high once scaled, which the edge margin of
        # check_traced lets pass untraced; here each must leave its run.
        strip = next(case for case in CASES if case.name == "strip_10000x50")
        _, traced = self.trace(self.run_recipe(self.make_picture(strip)))
        self.assertEqual(len({y for _, y in traced}), 1, "one row")
        columns = sorted(x for x, _ in traced)
        runs = 1 + sum(1 for left, right in zip(columns, columns[1:]) if right > left + 1)
        self.assertEqual(runs, len(strip.dark))

    def test_the_command_quorvel_gives_makes_the_input_that_traces(self):
        for case, status, which in HINTED:
            with self.subTest(case.name):
                picture = self.make_picture(case)
                output, _ = self.trace(self.run_recipe(picture), status)
                commands = ADVISED.findall(output)
                self.assertGreater(len(commands), which, output[-2000:])
                command = shlex.split(commands[which])
                output, traced = self.trace(self.run_recipe(picture, command))
                # quorvel-prepare scales down by whole blocks, each dot the darkest of its block,
                # and sets its own level: an edge may move by two pixels, and the darkest grain
                # of the paper may leave a speck or two.
                if command[0] == "quorvel-prepare":
                    self.check_traced(case, traced, margin=2.0, stray=8)
                else:
                    self.check_traced(case, traced)
                self.assertEqual(ADVISED.findall(output), [], "no advice for the mended input")

    def test_the_tool_advises_the_same_command(self):
        # After a failed load quorvel prints the command; it must be the one tested here.
        result = subprocess.run([TOOL, os.path.join(self.directory, "no-such.bmp"), "out.bmp"],
                                cwd=self.directory, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("quorvel-prepare picture.png input.bmp" if PREPARE else recipe_line_from_readme(), result.stdout)


def missing():
    if not MAGICK or not os.path.isfile(MAGICK):
        return "ImageMagick is not installed"
    if not TOOL or not README:
        return "QUORVEL_TOOL and QUORVEL_README are not set"
    return None


if __name__ == "__main__":
    reason = missing()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
