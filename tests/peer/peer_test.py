#!/usr/bin/env python3
"""Vellumar against two independent BMP implementations, Pillow and ImageMagick.

WrittenByVellumar: files that `save` writes at every depth are read by both
peers with the pixels the library held.
WrittenByPeers: files that the peers write are read by `load` with the pixels
the writing peer reads back from them, as the library's rules quantise them;
the kinds the rules refuse are refused with their message.
Converter: quorvel traces exactly the black pixels of a picture that
ImageMagick wrote.

Run by CTest with the helper program in VELLUMAR_CLI, ImageMagick's command in
VELLUMAR_IMAGEMAGICK and the converter in QUORVEL_TOOL; exits with 77
(skipped) when Pillow or ImageMagick is missing.
"""

import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from typing import Optional

try:
    from PIL import Image
except ImportError:
    Image = None

SKIPPED = 77
CLI = os.environ.get("VELLUMAR_CLI", "")
MAGICK = os.environ.get("VELLUMAR_IMAGEMAGICK", "")
TOOL = os.environ.get("QUORVEL_TOOL", "")


@dataclass
class Picture:
    """Pixels as rows from the top, three bytes each, plus alpha if known."""

    width: int
    height: int
    rgb: bytes
    alpha: Optional[bytes] = None


@dataclass
class Loaded:
    messages: list
    loaded: bool
    depth: int
    picture: Picture


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, check=True, timeout=60, **kwargs)


def vellumar(*args) -> Loaded:
    """Runs the helper; its last line is the picture, the lines before it the library's messages."""
    lines = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=60).stdout.splitlines()
    if not lines:
        raise AssertionError(f"vellumar_cli {' '.join(map(str, args))} printed nothing")
    dump = json.loads(lines[-1])
    rgba = bytes.fromhex(dump["rgba"])
    picture = Picture(dump["width"], dump["height"], bytes(b for i, b in enumerate(rgba) if i % 4 != 3), rgba[3::4])
    return Loaded(lines[:-1], dump["loaded"], dump["depth"], picture)


def pillow_read(path) -> Picture:
    with Image.open(path) as image:
        image.load()
        alpha = image.getchannel("A").tobytes() if "A" in image.getbands() else None
        return Picture(image.width, image.height, image.convert("RGB").tobytes(), alpha)


def magick_read(path) -> Picture:
    """ImageMagick's reading of a file, through its PAM output."""
    output = run([MAGICK, str(path), "-depth", "8", "pam:-"]).stdout
    header_end = output.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(None, 1) for line in output[:header_end].decode().splitlines()[1:-1])
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    channels, maximum = int(fields["DEPTH"]), int(fields["MAXVAL"])
    samples = [value * 255 // maximum for value in output[header_end:]]
    color = channels - (channels % 2 == 0)  # gray, gray+alpha, RGB, RGBA
    rgb = bytearray()
    for pixel in range(width * height):
        start = pixel * channels
        rgb += bytes(samples[start : start + 3]) if color == 3 else bytes([samples[start]] * 3)
    alpha = bytes(samples[channels - 1 :: channels]) if channels % 2 == 0 else None
    return Picture(width, height, bytes(rgb), alpha)


def top_five_bits(rgb: bytes) -> bytes:
    """What Vellumar keeps of each 16-bit channel: its top five bits, times 8."""
    return bytes(value & 0xF8 for value in rgb)


def fields_565(rgb: bytes) -> bytes:
    """The 5-6-5 fields that an 8-bit red, green, blue triple is stored as."""
    return bytes(value >> (2 if i % 3 == 1 else 3) for i, value in enumerate(rgb))


def bmp_header(path):
    """(info header size, bits per pixel, compression, colour-table entries) of a BMP file."""
    with open(path, "rb") as file:
        data = file.read(34)
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    size, _, _, _, depth, compression = struct.unpack_from("<IiiHHI", data, 14)
    table_entries = (pixel_offset - 14 - size) // 4 if depth <= 8 else 0
    return size, depth, compression, table_entries


class PeerTestCase(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="vellumar-peer-")
        self.addCleanup(self.directory.cleanup)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def assertSamePixels(self, expected: Picture, actual: Picture):
        """Compares sizes, then names the first differing pixel rather than dumping bytes."""
        self.assertEqual((expected.width, expected.height), (actual.width, actual.height), "size")
        for plane, size in (("rgb", 3), ("alpha", 1)):
            want, got = getattr(expected, plane), getattr(actual, plane)
            if want is None or got is None or want == got:
                continue
            first = next(i for i in range(0, len(want), size) if want[i : i + size] != got[i : i + size])
            x, y = (first // size) % expected.width, (first // size) // expected.width
            self.fail(f"{plane} at ({x}, {y}) is {tuple(got[first:first + size])}, "
                      f"expected {tuple(want[first:first + size])}")


# Odd sizes put every depth's row padding and part-filled last byte to work.
SIZES = [(1, 1), (5, 3), (33, 17)]
DEPTHS = [1, 4, 8, 16, 24, 32]


class WrittenByVellumar(PeerTestCase):
    """Random pictures saved at every depth, read back by each peer."""

    def check_peer(self, read):
        for depth in DEPTHS:
            for width, height in SIZES:
                with self.subTest(depth=depth, size=(width, height)):
                    path = self.path(f"v{depth}_{width}x{height}.bmp")
                    written = vellumar("write", depth, width, height, 1000 * depth + width, path)
                    self.assertTrue(written.loaded, f"save failed: {written.messages}")
                    self.assertEqual(written.messages, [])
                    expected, seen = written.picture, read(path)
                    if depth == 16:
                        # A peer widens 5- and 6-bit fields its own way; compare the fields themselves.
                        expected = Picture(width, height, fields_565(expected.rgb))
                        seen = Picture(seen.width, seen.height, fields_565(seen.rgb))
                    elif depth == 32 and seen.alpha is not None:
                        # The fourth byte of an uncompressed 32-bit pixel carries alpha.
                        expected = Picture(width, height, expected.rgb, expected.alpha)
                    else:
                        expected = Picture(width, height, expected.rgb)
                    self.assertSamePixels(expected, seen)

    def test_pillow_reads_every_depth(self):
        self.check_peer(pillow_read)

    def test_imagemagick_reads_every_depth(self):
        self.check_peer(magick_read)


def random_palette(generator, count):
    return [tuple(generator.randrange(256) for _ in range(3)) for _ in range(count)]


class WrittenByPeers(PeerTestCase):
    """Files written by the peers, read by `load`."""

    WIDTH, HEIGHT = 37, 23

    def setUp(self):
        super().setUp()
        generator = random.Random(5)
        pixels = self.WIDTH * self.HEIGHT
        self.truecolor = bytes(generator.randrange(256) for _ in range(3 * pixels))
        self.alpha = bytes(generator.randrange(256) for _ in range(pixels))
        self.indexed = {}
        for colors in (2, 16, 200):
            palette = [(0, 0, 0), (255, 255, 255)] if colors == 2 else random_palette(generator, colors)
            indices = bytes(generator.randrange(colors) for _ in range(pixels))
            self.indexed[colors] = (palette, indices)

    def indexed_rgb(self, colors):
        palette, indices = self.indexed[colors]
        return bytes(channel for index in indices for channel in palette[index])

    # Sources handed to ImageMagick, as plain netpbm files.
    def netpbm_source(self, colors=None, with_alpha=False):
        rgb = self.truecolor if colors is None else self.indexed_rgb(colors)
        if with_alpha:
            path = self.path("source_alpha.pam")
            header = (f"P7\nWIDTH {self.WIDTH}\nHEIGHT {self.HEIGHT}\nDEPTH 4\nMAXVAL 255\n"
                      "TUPLTYPE RGB_ALPHA\nENDHDR\n").encode()
            body = b"".join(rgb[3 * i : 3 * i + 3] + self.alpha[i : i + 1] for i in range(len(self.alpha)))
        else:
            path = self.path(f"source_{colors}.ppm")
            header, body = f"P6\n{self.WIDTH} {self.HEIGHT}\n255\n".encode(), rgb
        with open(path, "wb") as file:
            file.write(header + body)
        return path

    def magick_write(self, name, options, colors=None, with_alpha=False, prefix="bmp"):
        path = self.path(name)
        run([MAGICK, self.netpbm_source(colors, with_alpha), *options, f"{prefix}:{path}"])
        return path

    def pillow_write(self, name, mode):
        size = (self.WIDTH, self.HEIGHT)
        if mode == "1":
            _, indices = self.indexed[2]
            image = Image.frombytes("L", size, bytes(255 * i for i in indices)).convert("1", dither=Image.Dither.NONE)
        elif mode == "L":
            image = Image.frombytes("L", size, self.truecolor[::3])
        elif mode == "P":
            palette, indices = self.indexed[200]
            image = Image.frombytes("P", size, indices)
            image.putpalette([channel for color in palette for channel in color])
        elif mode == "RGB":
            image = Image.frombytes("RGB", size, self.truecolor)
        else:
            image = Image.frombytes("RGB", size, self.truecolor)
            image.putalpha(Image.frombytes("L", size, self.alpha))
        path = self.path(name)
        image.save(path, "BMP")
        return path

    def accepted_cases(self):
        """(name, writer, info header size, depth, compression) of every file `load` accepts."""
        truecolor = ["-type", "TrueColor"]
        palette = ["-type", "Palette", "-compress", "None"]
        # ImageMagick writes a 108-byte header without a rendering intent, 124 bytes with one.
        header_options = {40: ([], "bmp3"), 108: (["-intent", "Undefined"], "bmp"),
                          124: (["-intent", "Perceptual"], "bmp")}
        cases = [
            ("pillow_1", lambda: self.pillow_write("pillow_1.bmp", "1"), 40, 1, 0),
            ("pillow_L", lambda: self.pillow_write("pillow_L.bmp", "L"), 40, 8, 0),
            ("pillow_P", lambda: self.pillow_write("pillow_P.bmp", "P"), 40, 8, 0),
            ("pillow_RGB", lambda: self.pillow_write("pillow_RGB.bmp", "RGB"), 40, 24, 0),
            ("pillow_RGBA", lambda: self.pillow_write("pillow_RGBA.bmp", "RGBA"), 40, 32, 0),
            ("magick_32_alpha", lambda: self.magick_write(
                "magick_32.bmp", ["-define", "bmp3:alpha=true"], with_alpha=True, prefix="bmp3"), 40, 32, 0),
        ]
        for header, (intent, prefix) in header_options.items():
            for depth, colors, options in ((1, 2, palette), (4, 16, palette), (8, 200, palette),
                                            (24, None, truecolor)):
                name = f"magick_{depth}_{header}"
                cases.append((name, lambda name=name, colors=colors, options=options + intent, prefix=prefix:
                              self.magick_write(f"{name}.bmp", options, colors, prefix=prefix), header, depth, 0))
            # Its 40-byte 16-bit files claim colour masks but carry none, so only the long headers are used.
            if header != 40:
                for subtype in ("RGB565", "RGB555"):
                    name = f"magick_{subtype}_{header}"
                    cases.append((name, lambda name=name, options=["-define", f"bmp:subtype={subtype}"] + intent:
                                  self.magick_write(f"{name}.bmp", options), header, 16, 3))
        return cases

    def test_load_reads_what_the_writer_reads(self):
        for name, write, header, depth, compression in self.accepted_cases():
            with self.subTest(name):
                path = write()
                written_header, *kind, table_entries = bmp_header(path)
                self.assertEqual((written_header, *kind), (header, depth, compression),
                                 "the peer wrote another kind of file")
                expected = (pillow_read if name.startswith("pillow") else magick_read)(path)
                if depth == 16:
                    expected.rgb = top_five_bits(expected.rgb)
                loaded = vellumar("dump", path)
                self.assertTrue(loaded.loaded, loaded.messages)
                self.assertEqual(loaded.depth, depth)
                if depth == 32 and expected.alpha is None:
                    # Pillow reads an uncompressed 32-bit file without its alpha; it wrote ours.
                    expected.alpha = self.alpha
                if depth != 32:
                    loaded.picture.alpha = None  # alpha is a 32-bit channel only
                self.assertSamePixels(expected, loaded.picture)
                # A long info header is skipped as extra data at the depths without a colour
                # table; a short table is padded with white.
                warnings = []
                if depth <= 8 and table_entries < 2**depth:
                    warnings = [f"Vellumar Warning: file {path} has an underspecified",
                                " " * 17 + "color table. The table will be padded with extra",
                                " " * 17 + "white (255,255,255,0) entries."]
                if header > 40 and depth > 8:
                    warnings = [f"Vellumar Warning: Extra meta data detected in file {path}",
                                " " * 17 + "Data will be skipped."]
                self.assertEqual(loaded.messages, warnings)

    def test_refused_kinds(self):
        def message(*lines):
            return lambda path: [f"Vellumar Error: {path}{lines[0]}", *(" " * 15 + line for line in lines[1:])]

        bit_fields = message(" uses bit fields and is not a", "16-bit file. This is not supported.")
        cases = [
            # (name, options, source colours, alpha, prefix, (depth, compression), message)
            # 32-bit files with an alpha channel get colour masks in the long headers.
            ("magick_32_108", ["-intent", "Undefined"], None, True, "bmp", (32, 3), bit_fields),
            ("magick_32_124", ["-intent", "Perceptual"], None, True, "bmp", (32, 3), bit_fields),
            # Run-length encoding is ImageMagick's default at 8 bits.
            ("magick_8_rle", ["-type", "Palette"], 200, False, "bmp", (8, 1),
             message(" is (RLE) compressed.", "Vellumar does not support compression.")),
            # Its oldest form has a 12-byte header whose fields lie elsewhere.
            ("magick_os2", ["-type", "TrueColor"], None, False, "bmp2", None,
             message(" has an unsupported info header size of 12 bytes.")),
        ]
        for name, options, colors, with_alpha, prefix, kind, expected_message in cases:
            with self.subTest(name):
                path = self.magick_write(f"{name}.bmp", options, colors, with_alpha, prefix)
                if kind:
                    self.assertEqual(bmp_header(path)[1:3], kind, "the peer wrote another kind of file")
                loaded = vellumar("dump", path)
                self.assertEqual(loaded.messages, expected_message(path))
                self.assertFalse(loaded.loaded)
                # The reset state: one white pixel at depth 1.
                self.assertEqual((loaded.depth, loaded.picture), (1, Picture(1, 1, b"\xff\xff\xff", b"\0")))


class Converter(PeerTestCase):
    """quorvel on a black-and-white picture written by ImageMagick's default BMP encoder."""

    def test_traces_exactly_the_black_pixels(self):
        generator = random.Random(9)
        side = 256
        black = {(generator.randrange(side), generator.randrange(side)) for _ in range(2000)}
        black |= {(0, 0), (side - 1, 0), (0, side - 1), (side - 1, side - 1)}
        source = self.path("dots.pbm")
        with open(source, "w") as file:
            file.write(f"P1\n{side} {side}\n")
            for y in range(side):
                file.write(" ".join("1" if (x, y) in black else "0" for x in range(side)) + "\n")
        # The default encoding, and the one-bit form the converter's usage text asks for.
        for options, depth in (([], None), (["-type", "Bilevel"], 1)):
            with self.subTest(options=options):
                picture, raster = self.path("dots.bmp"), self.path("raster.bmp")
                run([MAGICK, source, *options, picture])
                if depth:
                    self.assertEqual(bmp_header(picture)[1], depth, "the peer wrote another kind of file")
                self.check_trace(picture, raster, black)

    def check_trace(self, picture, raster, black):
        side = 256
        rgb = magick_read(picture).rgb
        seen_black = {(i % side, i // side) for i in range(side * side) if rgb[3 * i : 3 * i + 3] == b"\0\0\0"}
        self.assertEqual(seen_black, black, "ImageMagick reads back the picture it was given")

        result = subprocess.run([TOOL, picture, raster], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertEqual(re.findall(r"^dot = (\d+)$", result.stdout, re.MULTILINE), [str(len(black))])

        with Image.open(raster) as image:
            self.assertEqual(image.size, (1024, 768))
            red, green, blue = (band.tobytes() for band in image.convert("RGB").split())
        self.assertEqual({(x, 255 - y) for x, y in zip(red, green)}, seen_black)
        # The preview: blue marks the black pixels where the picture sits in the raster's middle.
        preview = {((i % 1024) - 384, (i // 1024) - 256) for i, value in enumerate(blue) if value == 255}
        self.assertEqual(preview, seen_black)
        self.assertEqual(set(blue), {0, 255})


def missing_peer():
    if Image is None:
        return "Pillow (python3-pil) is not installed"
    if not MAGICK or not os.path.isfile(MAGICK):
        return "ImageMagick is not installed"
    if not CLI:
        return "VELLUMAR_CLI is not set"
    return None


if __name__ == "__main__":
    reason = missing_peer()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
