#!/usr/bin/env python3
"""Writes the seed corpus under fuzz/corpus/ (run it from anywhere; the files
are checked in, so only run it again when an input layout changes).

Each seed is a case a fuzz target reads field after field, as its source
file's header describes. The whole-run seeds name their arguments by the
text of the target's token table, which is read from whole_run_fuzz.cpp.
"""
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
SAMPLE = (HERE.parent / "samples" / "sample-fru.bin").read_bytes()


def tokens():
    source = (HERE / "whole_run_fuzz.cpp").read_text()
    body = re.search(r"kTokens = \{(.*?)\};", source, re.S).group(1)
    names = {
        "kLong255": "L" * 251 + ".bin",
        "kLong256": "L" * 252 + ".bin",
        "kLong247": "M" * 243 + ".bin",
    }
    table = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"|(kLong\d+)', re.sub(r"//[^\n]*", "", body)):
        table.append(m.group(1).encode().decode("unicode_escape") if m.group(2) is None
                     else names[m.group(2)])
    return table


TOKENS = tokens()


def word(n):
    return struct.pack("<H", n)


def whole_run(args, fixture=0x07, area=512, seed=0, backup=16, image=SAMPLE, faults=(),
              file_fault=(0, 0, 0)):
    """file_fault: kind, call number - 1, errno choice (see the target).
    fixture bits: 1 backup.bin, 2 image.bin, 4 area.bin, 8 device 1, 0x10 the
    BMC follows the ports, 0x20 ports refused, 0x80 the areas start with the
    image; the area size always as a word."""
    out = bytes([fixture | 0x40]) + word(area - 1) + bytes([seed, backup])
    out += word(len(image)) + image
    out += bytes([len(faults)]) + b"".join(faults)
    out += bytes([0])  # access method: by bytes
    out += bytes(file_fault)
    out += bytes([len(args)])
    for a in args:
        out += bytes([TOKENS.index(a)])
    return out


def answer_code(command, code):
    return bytes([0, command, code])


def stall(request, step, tenths):
    return bytes([5, request, step, tenths])


def misread(offset, read, xor):
    return bytes([14]) + word(offset) + bytes([read - 1, xor])


def corrupt(offset, xor):
    return bytes([12]) + word(offset) + bytes([xor])


def kcs_scripted(data_port, buf_size, unpack, script):
    return bytes([0]) + word(data_port) + bytes([buf_size, 1 if unpack else 0]) + bytes(script)


def answer_script(answer):
    """What the status and data ports show, in the order the read phase reads
    them: per byte IBF clear, READ state, OBF set, the byte; then IDLE and the
    dummy byte."""
    script = []
    for b in answer:
        script += [0x40, 0x40, 0x41, b]
    return script + [0x00, 0x00, 0x01, 0x00]


def kcs_frame(which, count, offset, frame):
    return bytes([1, which, count - 1]) + word(offset) + bytes(frame)


def with_control_characters(image):
    """The image with "\\n\\x1b[" in the board area's first field, its checksum
    made right again."""
    out = bytearray(image)
    start = out[3] * 8
    length = out[start + 1] * 8
    out[start + 7:start + 10] = b"\n\x1b["
    out[start + length - 1] = (-sum(out[start:start + length - 1])) & 0xFF
    return bytes(out)


def checksum(data):
    return (-sum(data)) & 0xFF


def info_area(fixed, fields, extra_pad=0):
    """An info area: version, length, fixed bytes, type/length fields (bytes
    are 8-bit text, (type, bytes) any other), end marker, zero pad, checksum."""
    out = bytearray([1, 0]) + bytes(fixed)
    for f in fields:
        kind, data = (3, f) if isinstance(f, bytes) else f
        out += bytes([kind << 6 | len(data)]) + data
    out += b"\xC1"
    out += bytes((-(len(out) + 1)) % 8 + extra_pad)
    out[1] = (len(out) + 1) // 8
    return bytes(out + bytes([checksum(out)]))


def image(areas, size=256):
    """A header and the areas, each (header index, bytes), in the order given
    and with 8 bytes of FF between them; FF up to size."""
    out = bytearray(8)
    out[0] = 1
    for index, data in areas:
        if len(out) > 8:
            out += b"\xFF" * (-len(out) % 8 + 8)
        out[1 + index] = len(out) // 8
        out += data
    out[7] = checksum(out[:7])
    return bytes(out + b"\xFF" * (size - len(out)))


def record(kind, data, last=True):
    header = bytes([kind, 0x82 if last else 0x02, len(data), checksum(data)])
    return header + bytes([checksum(header)]) + data


def utf16(text):
    return (3, text.encode("utf-16-le"))


BOARD = info_area([0, 0x10, 0x20, 0x30], [b"Maker", b"Board X", b"BRD-SN-1", b"BRD-PN-1", b""])
PRODUCT = info_area([0], [b"Maker", b"Product Y", b"PN", b"1.0", b"SN", b"ASSET-1", b""])


def checksum_one_byte_early(area):
    """The quirk some boards ship with: the last pad byte holds the checksum
    and the checksum byte is 0."""
    out = bytearray(area)
    out[-1] = 0
    out[-2] = checksum(out[:-2])
    return bytes(out)


# Images as vendors ship them: pad bytes that are not 0, an erased internal
# use area lying last, areas out of order with gaps, a 2-byte Unicode area, a
# power supply record longer than its 24 bytes.
QUIRKS = {
    "pad-bytes.bin": image([(2, checksum_one_byte_early(info_area([0, 1, 2, 3], [
        b"Maker", b"Board X", b"BRD-SN-1", b"BRD-PN-1", b""], extra_pad=40))), (3, PRODUCT)],
        size=1024),
    "erased-internal-use.bin": image([(2, BOARD), (0, b"\xFF" * 24)], size=64),
    "unusual-order.bin": image([(3, PRODUCT), (4, record(0xC0, bytes(range(7)))), (2, BOARD),
                                (0, bytes([1]) + b"\x33" * 15)]),
    "unicode-area.bin": image([(2, info_area([0x88, 0, 0, 0], [
        utf16("\u5236\u9020\u5546"), utf16("\u4e3b\u677f"), utf16("\u202eSN"), utf16(""),
        utf16("")]))]),
    "long-power-supply.bin": image([(4, record(0x00, bytes([0x58, 0x02]) + bytes(27)))]),
}


def edit(selector, value, custom=0):
    """One edit of the editor target: selector = area (0 chassis, 1 board,
    2 product) + 3 * field choice (see the target)."""
    value = value.encode()
    return bytes([selector, custom, len(value)]) + value


def edits(*items, room=0, clock=0, image=SAMPLE):
    return bytes([len(items)]) + b"".join(items) + bytes([room, clock]) + image


def main():
    seeds = {
        "fru_image_check": {
            "sample-fru.bin": SAMPLE,
            "header-only.bin": bytes([1, 0, 0, 0, 0, 0, 0, 0xFF]),
            "internal-use.bin": bytes([1, 1, 0, 0, 0, 0, 0, 0xFE]) + bytes([1]) + b"\xAA" * 7,
            **QUIRKS,
        },
        "fru_decode": {
            "sample-fru.bin": SAMPLE,
            # A newline and an escape sequence in the board's manufacturer.
            "control-characters.bin": with_control_characters(SAMPLE),
            "header-only.bin": bytes([1, 0, 0, 0, 0, 0, 0, 0xFF]),
            "internal-use.bin": bytes([1, 1, 0, 0, 0, 0, 0, 0xFE]) + bytes([1]) + b"\xAA" * 7,
            **QUIRKS,
        },
        "fru_edit": {
            "serial.bin": edits(edit(7, "SN-42")),
            "add-custom-and-type.bin": edits(edit(23, "extra field"), edit(12, "23"), room=8),
            "dates.bin": edits(edit(22, "2024-02-29T12:30"), edit(22, "now"), clock=5),
            "no-edit.bin": edits(),
            "latin1-and-one-character.bin": edits(edit(2 + 3 * 1, "Gr\u00f6\u00dfe"),
                                                  edit(1 + 3 * 3, "A")),
            "custom-and-asset.bin": edits(edit(19, "first custom"), edit(17, "ASSET-9")),
            "not-an-assignment.bin": edits(edit(25, "board.serial"), edit(25, "nope.x=1")),
            "too-long.bin": edits(edit(7, "X" * 70)),
            # An image longer than the room for the result (once written past it).
            "half-room.bin": edits(edit(7, "SN-42"), room=254),
            # A value that fits the padding; one that grows an area past gaps;
            # CJK text in a 2-byte Unicode area; an erased internal use area
            # lying last moves.
            "fits-the-padding.bin": edits(edit(7, "SN-000123456789"),
                                          image=QUIRKS["pad-bytes.bin"]),
            "grows-past-gaps.bin": edits(edit(17, "A" * 40), image=QUIRKS["unusual-order.bin"]),
            "unicode-value.bin": edits(edit(7, "\u5e8f\u5217-1"), image=QUIRKS["unicode-area.bin"]),
            "internal-use-moves.bin": edits(edit(7, "S" * 40), room=8,
                                            image=QUIRKS["erased-internal-use.bin"]),
        },
        "kcs_read": {
            # IBF clear, READ state with OBF, three bytes, then IDLE and the dummy.
            "read-answer.bin": kcs_scripted(0xCA2, 8, False, answer_script([0x2C, 0x10, 0x00])),
            "unpack-answer.bin": kcs_scripted(0xCA2, 4, True,
                                              answer_script([0x2C, 0x10, 0x00, 0x07])),
            "info-answer.bin": kcs_frame(0, 1, 0, [0x2C, 0x10, 0x00, 0x00, 0x02, 0x00]),
            "read-data.bin": kcs_frame(1, 4, 0x10, [0x2C, 0x11, 0x00, 0x04, 1, 2, 3, 4]),
            "write-count.bin": kcs_frame(2, 3, 0x20, [0x2C, 0x12, 0x00, 0x03]),
        },
        "whole_run": {
            "backup-update-verify.bin": whole_run(
                ["-o", "backup.bin", "-i", "image.bin", "--check", "--verify"]),
            "sim-file.bin": whole_run(
                ["--sim", "area.bin", "-o", "new.bin", "-i", "image.bin", "--skip-unchanged"]),
            "same-file.bin": whole_run(["-i", "image.bin", "-o", "image.bin"]),
            "link-write-fails.bin": whole_run(["-o", "link.bin"], file_fault=(1, 0, 0)),
            "fsync-fails.bin": whole_run(["-o", "backup.bin", "--sim", "area.bin", "-i",
                                          "image.bin"], file_fault=(5, 1, 1)),
            "ports.bin": whole_run(["-p1", "ca4", "-p2", "CA5", "-o", "backup.bin"],
                                   fixture=0x17),
            "read-size-refused.bin": whole_run(["-o", "backup.bin"],
                                               faults=[answer_code(1, 0xC8)]),
            "device-1.bin": whole_run(["-d", "1", "-o", "new.bin", "-i", "image.bin"],
                                      fixture=0x0F, area=600),
            "write-refused.bin": whole_run(["-i", "image.bin", "--verify"],
                                           faults=[answer_code(3, 0xD5)]),
            "stall-corrupt.bin": whole_run(["-i", "image.bin", "--verify"],
                                           faults=[stall(2, 5, 30), corrupt(70, 0x10)]),
            "refused-line.bin": whole_run(["-o", "backup.bin", "-i"]),
            "help.bin": whole_run(["--help"]),
            "set-image.bin": whole_run(["-i", "image.bin", "--set", "board.serial=SN-42",
                                        "--verify", "--print"]),
            "set-area.bin": whole_run(["--set", "product.custom.add=extra", "--json"],
                                      fixture=0x87),
            "area-file.bin": whole_run(["--file", "area.bin", "--set", "chassis.type=23"],
                                       fixture=0x87),
            "write-size.bin": whole_run(["-i", "image.bin", "--write-size", "16", "--verify"],
                                        faults=[bytes([13, 32, 0xC7])]),
            "misread-verify.bin": whole_run(["-o", "backup.bin", "--verify"],
                                            faults=[misread(100, 1, 0x40)]),
        },
    }
    for target, files in seeds.items():
        directory = CORPUS / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
