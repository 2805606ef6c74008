#!/usr/bin/env python3
"""Writes the character-set tables that QuillConvert.cfg names.

Each encoding gets a load table (file byte -> text byte in code page 1250)
and a save table (text byte -> file byte), 256 bytes each. A byte whose
character the other side lacks takes one of the bytes left over, in order,
so the two tables are inverse permutations: loading and saving an unedited
file gives its bytes back, whatever characters it holds.

Run from this folder: python3 make_tables.py
"""
TEXT = "cp1250"
ENCODINGS = {
    "iso-8859-2": "iso8859_2",
    "cp852": "cp852",
    "mac-latin2": "mac_latin2",
    "cp1252": "cp1252",
}


def load_table(source, target):
    out = [None] * 256
    taken = set()
    for b in range(256):
        try:
            mapped = bytes([b]).decode(source).encode(target)
        except (UnicodeDecodeError, UnicodeEncodeError):
            continue
        if len(mapped) == 1 and mapped[0] not in taken:
            out[b] = mapped[0]
            taken.add(mapped[0])
    free = iter(sorted(set(range(256)) - taken))
    return bytes(v if v is not None else next(free) for v in out)


def inverse(table):
    out = bytearray(256)
    for b, v in enumerate(table):
        out[v] = b
    return bytes(out)


for name, codec in ENCODINGS.items():
    load = load_table(codec, TEXT)
    with open(name + ".load", "wb") as f:
        f.write(load)
    with open(name + ".save", "wb") as f:
        f.write(inverse(load))
