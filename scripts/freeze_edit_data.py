#!/usr/bin/env python3
"""Freezes saved edit data: the blocks a new object's property area gets from the
library as it is built now, with its defaults and with changed values, committed as
fixtures that every later release must read back the same.

Run through scripts/freeze_edit_data.sh, which builds the library and the host
stand-in and starts Wine. For every case below, the stand-in (`tidewire-host
save-edit-data`) makes a new object of the case's document the way the host does,
applies the case's changes through the property exports and saves the block. The
values each block must read back are the ones written by hand in CASES, not what the
library reads: before anything is written, the block the library saved is compared
byte for byte with the block those values give by the layout (ENCODING below), and a
case whose block differs, or whose defaults are written with a size other than the
one the run infos announce, is refused.

A fixture that exists already is left alone when the library still writes it byte for
byte; one that would change is refused, because a frozen block is what a saved project
holds: changing it is a change of the format, done only with --replace NAME and
announced in the list of layout changes in docs/edit-data.md.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import editions

ROOT = Path(__file__).resolve().parent.parent
# The release's editions (resources/release/editions.txt): the translations beside the
# library in the cases read by a host of another language.
EDITIONS = editions.load()
FIXTURES = ROOT / "tests/properties/fixtures/edit_data"
DOCUMENTS = FIXTURES / "documents"
WORK = ROOT / "build/freeze-edit-data"

# The host's own 20 bytes at the start of the block, which the library never writes:
# the stand-in fills them with this pattern before the defaults are written.
HOST_HEADER = bytes(range(0xA0, 0xB4))

# ENCODING: the property area of the edit data. After the host's 20 bytes, the block's
# total size as 32 bits little-endian; one check bit per property (bit i % 8 of byte
# i // 8); then one value slot per property in order, with no gaps: a text is its UTF-8
# bytes and a zero byte, a number or a combo box selection 4 bytes little-endian, every
# other type nothing.
SLOT_OF_TYPE = {"editbox string": "text", "editbox number": "number", "combo box": "number"}


def encode(properties):
    bits = bytearray((len(properties) + 7) // 8)
    slots = bytearray()
    for i, p in enumerate(properties):
        if p["checked"]:
            bits[i // 8] |= 1 << (i % 8)
        slot = SLOT_OF_TYPE.get(p["type"].lower())
        if slot == "text":
            slots += p["value"].encode("utf-8") + b"\0"
        elif slot == "number":
            slots += (p["value"] & 0xFFFFFFFF).to_bytes(4, "little")
    size = 24 + len(bits) + len(slots)
    return HOST_HEADER + size.to_bytes(4, "little") + bytes(bits) + bytes(slots)


def prop(type_name, value, checked):
    """One property as it must read back: its value (a text, a number, or None where
    the property has no value) and its check state."""
    return {"type": type_name, "value": value, "checked": checked}


def text(value, checked=False):
    return prop("Editbox String", value, checked)


def check_box(checked):
    return prop("Checkbox", None, checked)


def shipped_document(code):
    """The shipped description document of an edition, as the sidecars name it."""
    return "resources/" + EDITIONS[code]["document"]


SHIPPED_TEXT = {
    "english": "Enter your App OneSignal ID ",
    "french": "Saisissez l’identifiant OneSignal de votre application",
    "japanese": "OneSignal のアプリ ID を入力してください",
}

# Each case: the document (the library's own, a shipped translation, or a small one of
# documents/), the host language it was made with, whether the block is the one a new
# object gets (defaults), the changes applied after the defaults (stand-in change
# lines: "POSITION text VALUE", "POSITION number VALUE", "POSITION check on|off"),
# the text the run object takes from property 0, and every property in order.
CASES = [
    # The library's own document.
    dict(name="english.defaults", document="embedded", defaults=True, changes=[],
         property0_text=SHIPPED_TEXT["english"],
         properties=[text(SHIPPED_TEXT["english"]), check_box(True), check_box(True)]),
    dict(name="english.changed", document="embedded", defaults=False,
         changes=["0 text 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "1 check off"],
         property0_text="0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
         properties=[text("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), check_box(False), check_box(True)]),
    # The shipped translations, read by a host of that language.
    dict(name="french.defaults", document=shipped_document("FR"), host_language="FR", defaults=True,
         changes=[], property0_text=SHIPPED_TEXT["french"],
         properties=[text(SHIPPED_TEXT["french"]), check_box(True), check_box(True)]),
    dict(name="french.changed", document=shipped_document("FR"), host_language="FR", defaults=False,
         changes=["0 text identifiant-é", "2 check off"], property0_text="identifiant-é",
         properties=[text("identifiant-é"), check_box(True), check_box(False)]),
    dict(name="japanese.defaults", document=shipped_document("JP"), host_language="JP", defaults=True,
         changes=[], property0_text=SHIPPED_TEXT["japanese"],
         properties=[text(SHIPPED_TEXT["japanese"]), check_box(True), check_box(True)]),
    dict(name="japanese.changed", document=shipped_document("JP"), host_language="JP", defaults=False,
         changes=["0 text アプリ-１２３", "1 check off", "2 check off"], property0_text="アプリ-１２３",
         properties=[text("アプリ-１２３"), check_box(False), check_box(False)]),
    # Texts: multi-byte UTF-8 (two, three and four bytes), the case options (only a to z
    # change), an empty text. The changes shorten one text, replace one with a text of
    # the same byte length (written in place) and fill the empty one.
    dict(name="texts.defaults", document="texts.json", defaults=True, changes=[],
         property0_text="GRüßE AUS KöLN, 東京 & NAïVE 😀 TEXT",
         properties=[text("GRüßE AUS KöLN, 東京 & NAïVE 😀 TEXT", True), text("ÀÉÎ déjà vu, Ωmega ẞtrasse"),
                     text("MiXeD ÇaSe ß"), text(""), check_box(False), text("Ende.", True)]),
    dict(name="texts.changed", document="texts.json", defaults=False,
         changes=["0 text ça", "1 text ẞtrasse Ωmega, vu déjà ÀÉÎ", "3 text jetzt gefüllt: 日本語テキスト",
                  "0 check off", "4 check on", "5 check off"],
         property0_text="ça",
         properties=[text("ça"), text("ẞtrasse Ωmega, vu déjà ÀÉÎ"), text("MiXeD ÇaSe ß"),
                     text("jetzt gefüllt: 日本語テキスト"), check_box(True), text("Ende.")]),
    # Numbers and combo boxes among folders, a custom property and check boxes: 14
    # properties, so two bytes of check bits; 4-byte slots at odd offsets.
    dict(name="numbers.defaults", document="numbers.json", defaults=True, changes=[],
         property0_text="Property not textual.",
         properties=[prop("Folder", None, False), prop("Editbox Number", 1234567, True),
                     prop("Editbox Number", 4294967291, False), prop("FolderEnd", None, False),
                     prop("Combo Box", 2, False), check_box(False), prop("Custom Picker", None, False),
                     check_box(True), text("après les nombres"), prop("Combo Box", 1, True),
                     prop("Editbox Number", 2147483647, False), prop("Folder", None, False),
                     prop("Editbox Number", 0, True), prop("FolderEnd", None, False)]),
    dict(name="numbers.changed", document="numbers.json", defaults=False,
         changes=["1 number 42", "2 number 0x80000000", "4 number 0", "8 text ", "9 number 2",
                  "12 number 0xFFFFFFFF", "1 check off", "0 check on", "6 check on", "13 check on",
                  "9 check off"],
         property0_text="Property not textual.",
         properties=[prop("Folder", None, True), prop("Editbox Number", 42, False),
                     prop("Editbox Number", 2147483648, False), prop("FolderEnd", None, False),
                     prop("Combo Box", 0, False), check_box(False), prop("Custom Picker", None, True),
                     check_box(True), text(""), prop("Combo Box", 2, False),
                     prop("Editbox Number", 2147483647, False), prop("Folder", None, False),
                     prop("Editbox Number", 4294967295, True), prop("FolderEnd", None, True)]),
    # A combo box as property 0 (the run object takes the selected item's text), beside
    # types whose value is the document's own and not stored ("Text", "Edit button"),
    # and a number default with a fraction (stored truncated).
    dict(name="combo_first.defaults", document="combo_first.json", defaults=True, changes=[],
         property0_text="Zwei – 二",
         properties=[prop("Combo Box", 2, False), prop("Text", "Nur ein Hinweis", False),
                     prop("Edit button", "Knopf", False), prop("Editbox Number", 5, True), text("zuletzt")]),
    dict(name="combo_first.changed", document="combo_first.json", defaults=False,
         changes=["0 number 1", "3 number -1", "4 text Name mit 🙂", "1 check on", "3 check off"],
         property0_text="Ein",
         properties=[prop("Combo Box", 1, False), prop("Text", "Nur ein Hinweis", True),
                     prop("Edit button", "Knopf", False), prop("Editbox Number", 4294967295, False),
                     text("Name mit 🙂")]),
    # A selection past the end of the items: the run object's text is empty.
    dict(name="combo_first.past_items", document="combo_first.json", defaults=False,
         changes=["0 number 7"], property0_text="",
         properties=[prop("Combo Box", 7, False), prop("Text", "Nur ein Hinweis", False),
                     prop("Edit button", "Knopf", False), prop("Editbox Number", 5, True), text("zuletzt")]),
    # Eight properties fill exactly one byte of check bits (the last one in its top
    # bit); no properties at all leave no check byte and no slot.
    dict(name="eight.defaults", document="eight.json", defaults=True, changes=[],
         property0_text="Property not textual.",
         properties=[check_box(k % 2 == 0) for k in range(7)] + [prop("Editbox Number", 8, True)]),
    dict(name="eight.changed", document="eight.json", defaults=False,
         changes=["7 number 0x01020304", "0 check off", "1 check on", "7 check off"],
         property0_text="Property not textual.",
         properties=[check_box(k in (1, 2, 4, 6)) for k in range(7)] + [prop("Editbox Number", 0x01020304, False)]),
    dict(name="none.defaults", document="none.json", defaults=True, changes=[],
         property0_text="Property ID not found.", properties=[]),
]


def document_path(case):
    """The document as the sidecar names it: relative to the source tree, or "embedded"."""
    d = case["document"]
    if d == "embedded" or d.startswith("resources/"):
        return d
    return str((DOCUMENTS / d).relative_to(ROOT))


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def save_block(host, case):
    """Runs the stand-in for `case`; gives the saved block, the edit-data size the run
    infos announced, and the stand-in's output."""
    folder = WORK / case["name"]
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(ROOT / "build/windows/bin/Tidewire.mfx", folder / "Tidewire.mfx")
    document = case["document"]
    if case.get("host_language"):
        # Laid out as the package's editor folder: every edition's document beside the library.
        for name in (e["document"] for e in EDITIONS.values() if e["document"]):
            shutil.copy(ROOT / "resources" / name, folder / name)
    elif document != "embedded":
        shutil.copy(ROOT / document_path(case), folder / "Tidewire.json")
    changes = folder / "changes.txt"
    changes.write_text("".join(line + "\n" for line in case["changes"]), encoding="utf-8")
    out = folder / "block.bin"
    command = ["wine", str(host), "--library", wine_path(folder / "Tidewire.mfx")]
    if case.get("host_language"):
        command += ["--host-language", case["host_language"]]
    command += ["save-edit-data", wine_path(out), wine_path(changes)]
    run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    output = (run.stdout + run.stderr).decode("utf-8", "replace").replace("\r", "")
    if run.returncode != 0 or not out.exists():
        raise SystemExit(f"freeze: the stand-in failed for {case['name']} (status {run.returncode}):\n{output}")
    announced = None
    for line in output.splitlines():
        if line.startswith("run infos: edit data "):
            announced = int(line.split()[4])
    return out.read_bytes(), announced, output


def hex_dump(data):
    return "\n".join(f"  {k:04X}  " + " ".join(f"{b:02X}" for b in data[k:k + 16]) for k in range(0, len(data), 16))


def sidecar(case, edit_data_size, block):
    return {
        "block": case["name"] + ".bin",
        "document": document_path(case),
        "host_language": case.get("host_language", "EN"),
        "defaults": case["defaults"],
        "changes": case["changes"],
        "edit_data_size": edit_data_size,
        "block_size": len(block),
        "property0_text": case["property0_text"],
        "properties": case["properties"],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("host", help="tidewire-host.exe")
    parser.add_argument("names", nargs="*", help="cases to freeze (default: all)")
    parser.add_argument("--replace", action="append", default=[],
                        help="a case whose frozen block may change (a format change: announce it)")
    args = parser.parse_args()
    names = set(args.names) | set(args.replace)
    unknown = names - {c["name"] for c in CASES}
    if unknown:
        raise SystemExit(f"freeze: no such case: {', '.join(sorted(unknown))}")

    # The edit-data size a new object of each document gets: its defaults case's block.
    initial = {c["document"]: len(encode(c["properties"])) for c in CASES if c["defaults"]}
    refused = []
    for case in CASES:
        name = case["name"]
        if names and name not in names:
            continue
        expected = encode(case["properties"])
        block, announced, output = save_block(Path(args.host), case)
        problems = []
        if announced != initial[case["document"]]:
            problems.append(f"the run infos announce {announced} bytes, the layout gives {initial[case['document']]}")
        if case["defaults"] and announced != len(block):
            problems.append(f"the defaults are written in {len(block)} bytes but {announced} are announced")
        if block != expected:
            problems.append("the block differs from the one its values give:\n"
                            f" written by the library:\n{hex_dump(block)}\n from the values:\n{hex_dump(expected)}")
        if problems:
            refused.append(name)
            print(f"{name}: REFUSED\n  " + "\n  ".join(problems) + "\n stand-in output:\n" + output)
            continue

        bin_path = FIXTURES / (name + ".bin")
        json_path = FIXTURES / (name + ".json")
        side = json.dumps(sidecar(case, announced, block), ensure_ascii=False, indent=2) + "\n"
        if bin_path.exists() and bin_path.read_bytes() != block and name not in args.replace:
            refused.append(name)
            print(f"{name}: REFUSED: the frozen block would change. A saved project holds this block; "
                  "changing it is a format change (--replace, and a line in docs/edit-data.md's list of layout changes)")
            continue
        state = "unchanged" if bin_path.exists() and bin_path.read_bytes() == block else "written"
        if json_path.exists() and json_path.read_text(encoding="utf-8") != side:
            state += " (sidecar updated)"
        FIXTURES.mkdir(parents=True, exist_ok=True)
        bin_path.write_bytes(block)
        json_path.write_text(side, encoding="utf-8")
        print(f"{name}: {state}, {len(block)} bytes")
    if refused:
        raise SystemExit(f"freeze: refused: {', '.join(refused)}")


if __name__ == "__main__":
    sys.exit(main())
