#!/usr/bin/env python3
"""Turns the factory presets (presets/*.orvanta) into the preset files hosts list.

    host_presets.py --lv2-bundle DIR --vst3-dir DIR --plugin-uri URI
                    --vst3-class-id HEX32 PRESET.orvanta...

writes
  - DIR (an LV2 bundle such as Orvanta-presets.lv2): manifest.ttl naming one
    pset:Preset per file for the plug-in URI, and one <file>.ttl per preset
    holding its label and a port value per parameter (the port symbol is the
    parameter ID, the value its raw value);
  - in the VST3 folder, one <Name>.vstpreset per file: the VST3 preset file
    layout whose component state is the state block, unchanged, and the
    VST3 plug-in's own trailer.

A preset's name is made from its file name in one place, here:
"frozen-shimmer-pad.orvanta" is "Frozen Shimmer Pad" (as the README's table
lists it). The build runs this on the build machine, also in a cross build,
so it needs nothing but Python 3.

The files are read strictly: anything that is not exactly the flat state block
the processor writes stops the build with the file's name and what is wrong.
"""

import argparse
import math
import os
import re
import struct
import sys

HEADER = struct.Struct("<II")  # magic, text length (the closing zero byte follows)

# The block's text: an XML declaration, then <PARAMS> holding one empty
# <PARAM id=".." value=".."/> per parameter, as the processor writes it.
DECLARATION = re.compile(r'<\?xml version="1\.0" encoding="UTF-8"\?>\s*')
ROOT_OPEN, ROOT_CLOSE = "<PARAMS>", "</PARAMS>"
ENTRY = re.compile(r'\s*<PARAM id="([A-Za-z_][A-Za-z0-9_]*)" value="([^"<&]*)"/>\s*')
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


class PresetError(Exception):
    pass


def read_state_block(data, state_magic):
    """The (id, raw value) pairs of a state block, in the order stored."""
    if len(data) < HEADER.size:
        raise PresetError(f"{len(data)} bytes: too short for a state block")
    magic, length = HEADER.unpack_from(data)
    if magic != state_magic:
        raise PresetError(f"not a state block (magic 0x{magic:08x}, expected 0x{state_magic:08x})")
    if length + 1 != len(data) - HEADER.size:
        raise PresetError(f"the header says {length} bytes of text and a zero byte, "
                          f"the file holds {len(data) - HEADER.size} bytes after it")
    text = data[HEADER.size:-1]
    if data[-1] != 0 or b"\0" in text:
        raise PresetError("the text does not end at its one closing zero byte")
    try:
        text = text.decode("utf-8")
    except UnicodeDecodeError as error:
        raise PresetError(f"the text is not UTF-8 ({error})") from None

    match = DECLARATION.match(text)
    if match is None:
        raise PresetError("the text does not start with the XML declaration")
    rest = text[match.end():]
    if not rest.startswith(ROOT_OPEN) or not rest.rstrip().endswith(ROOT_CLOSE):
        raise PresetError(f"the text is not one {ROOT_OPEN} element")
    body = rest.rstrip()[len(ROOT_OPEN):-len(ROOT_CLOSE)]

    entries, at = [], 0
    while at < len(body):
        entry = ENTRY.match(body, at)
        if entry is None:
            raise PresetError(f"unexpected text inside {ROOT_OPEN}: {body[at:at + 40]!r}")
        identifier, value = entry.groups()
        if NUMBER.fullmatch(value) is None or not math.isfinite(float(value)):
            raise PresetError(f"{identifier}: {value!r} is not a finite number")
        if any(identifier == seen for seen, _ in entries):
            raise PresetError(f"{identifier} is stored twice")
        entries.append((identifier, float(value)))
        at = entry.end()
    if not entries:
        raise PresetError("the block holds no parameters")
    return entries


def display_name(path):
    """"dark-windswept-landscape.orvanta" is "Dark Windswept Landscape"."""
    stem = os.path.splitext(os.path.basename(path))[0]
    return " ".join(word[:1].upper() + word[1:] for word in stem.split("-"))


def float32_text(value):
    """The shortest decimal text that reads back as the same 32-bit float (the
    type of a control port), always with a point or an exponent, so Turtle
    reads it as a decimal or double, never as an integer."""
    single = struct.unpack("<f", struct.pack("<f", value))[0]
    for digits in range(1, 10):
        text = f"{single:.{digits}g}"
        if struct.unpack("<f", struct.pack("<f", float(text)))[0] == single:
            break
    text = repr(float(text))  # "600.0", not "6e+02"
    return text if ("." in text or "e" in text) else text + ".0"


def turtle_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


PREFIXES = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
"""


def write_lv2_bundle(bundle, plugin_uri, presets):
    clear_folder(bundle, ".ttl")
    manifest = [PREFIXES]
    for preset in presets:
        uri = f"{plugin_uri}:preset:{preset['stem']}"
        manifest.append(f"\n<{uri}>\n    a pset:Preset ;\n    lv2:appliesTo <{plugin_uri}> ;\n"
                        f"    rdfs:seeAlso <{preset['stem']}.ttl> .\n")
        ports = " ,\n".join(f"        [ lv2:symbol {turtle_string(identifier)} ; pset:value {float32_text(value)} ]"
                            for identifier, value in preset["entries"])
        body = (f"{PREFIXES}\n<{uri}>\n    a pset:Preset ;\n    lv2:appliesTo <{plugin_uri}> ;\n"
                f"    rdfs:label {turtle_string(preset['name'])} ;\n    lv2:port\n{ports} .\n")
        write_file(os.path.join(bundle, preset["stem"] + ".ttl"), body.encode("utf-8"))
    write_file(os.path.join(bundle, "manifest.ttl"), "".join(manifest).encode("utf-8"))


def vst3_component_state(block):
    """The component state the VST3 plug-in saves: the state block, then the
    VST3 plug-in's own trailer holding its bypass switch (off). The bytes
    are the ones the built plug-in writes (a zero 64-bit word; a tree named
    "JUCEPrivateData" with the one property Bypass = false; the tree's size;
    the name again as an end mark); the hosting tests check that a host
    saves exactly this back after loading the preset."""
    tree = b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x01\x03" + b"\x00"
    return block + struct.pack("<q", 0) + tree + struct.pack("<q", len(tree)) + b"JUCEPrivateData"


def vstpreset(class_id, component_state):
    """A VST3 preset file: the 48-byte header ("VST3", version 1, the
    component's class ID as 32 ASCII hex digits, the offset of the chunk
    list), the component state as the 'Comp' chunk, then the chunk list
    naming it (id, offset, size)."""
    header_size = 4 + 4 + 32 + 8
    list_offset = header_size + len(component_state)
    header = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", list_offset)
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(component_state))
    return header + component_state + chunk_list


def write_file(path, data):
    with open(path, "wb") as out:
        out.write(data)


def clear_folder(folder, suffix):
    """Makes the folder, or empties it of the files a previous run wrote, so
    a preset removed from presets/ leaves nothing behind."""
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith(suffix):
            os.remove(os.path.join(folder, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lv2-bundle", required=True)
    parser.add_argument("--vst3-dir", required=True)
    parser.add_argument("--plugin-uri", required=True)
    parser.add_argument("--vst3-class-id", required=True)
    parser.add_argument("--state-magic", required=True, type=lambda text: int(text, 0),
                        help="the state block's magic number, as the build states it")
    parser.add_argument("presets", nargs="+")
    args = parser.parse_args()
    if re.fullmatch(r"[0-9A-F]{32}", args.vst3_class_id) is None:
        parser.error(f"--vst3-class-id: {args.vst3_class_id!r} is not 32 upper-case hex digits")

    presets, names = [], set()
    for path in sorted(args.presets):
        with open(path, "rb") as file:
            data = file.read()
        try:
            entries = read_state_block(data, args.state_magic)
        except PresetError as error:
            sys.exit(f"host_presets: {path}: {error}")
        name = display_name(path)
        if name in names:
            sys.exit(f"host_presets: {path}: a second preset named {name!r}")
        names.add(name)
        presets.append({"stem": os.path.splitext(os.path.basename(path))[0], "name": name,
                        "entries": entries, "block": data})

    write_lv2_bundle(args.lv2_bundle, args.plugin_uri, presets)
    clear_folder(args.vst3_dir, ".vstpreset")
    for preset in presets:
        write_file(os.path.join(args.vst3_dir, preset["name"] + ".vstpreset"),
                         vstpreset(args.vst3_class_id, vst3_component_state(preset["block"])))


if __name__ == "__main__":
    main()
