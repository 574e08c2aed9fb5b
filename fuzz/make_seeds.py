#!/usr/bin/env python3
"""Writes the generated seeds of the fuzz corpora: the large description documents
and the edit-data inputs, whose layout follows how the edit-data target reads its
input. Run from the repository: python3 fuzz/make_seeds.py"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OWN = open(os.path.join(HERE, "..", "resources", "Tidewire.json"), "rb").read()

PROPERTY_TYPES = ["Editbox String", "Editbox Number", "Combo Box", "Checkbox", "Text",
                  "Folder", "FolderEnd", "Edit button", "Color", "Size", "Custom thing",
                  "!Start item", "Editbox Float", "Group", "no such type"]
PARAM_TYPES = ["Text", "String", "Integer", "Float", "Unsigned Integer", "Object",
               "Comparison", "StringComparison", "Filename", "Colour", "Unknown"]


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


def menu(count, depth):
    items = [[i, "Item %d \u00e9\u6f22" % i] for i in range(count)]
    items.insert(1, "Separator")
    items.append([count, "Disabled", True])
    nested = items
    for level in range(depth):
        nested = [["Level %d" % level, nested], "Level", [level + 0.5, "half"], nested[-1]]
    return nested


def language(n_actions, n_conditions, n_expressions, n_properties, menu_depth):
    def params(i):
        return [[PARAM_TYPES[(i + k) % len(PARAM_TYPES)], "Parameter %d of %d" % (k, i)]
                for k in range(i % 5)]
    props = []
    for i in range(n_properties):
        t = PROPERTY_TYPES[i % len(PROPERTY_TYPES)]
        p = {"Title": "Property %d" % i, "Info": "Information", "Type": t.upper() if i % 7 == 0 else t}
        if "String" in t:
            p["DefaultState"] = "text \u00e9 %d" % i
            p["Case"] = ["Upper", "Lower", "None"][i % 3]
            p["ChkDefault"] = i % 2 == 0
        elif t in ("Editbox Number", "Color"):
            p["DefaultState"] = [i, 5.7, "x", -1, 2 ** 40][i % 5]
            p["Minimum"], p["Maximum"] = -i, i
        elif t == "Combo Box":
            p["Items"] = ["One", "Two", "Three", 4]
            p["DefaultState"] = ["two", "THREE", "none", 7][i % 4]
        elif t == "Checkbox":
            p["DefaultState"] = [True, False, 1][i % 3]
        props.append(p)
    return {
        "About": {"Name": "Large", "Author": "Fuzz", "Copyright": "None", "Comment": "Seed",
                  "Help": "Help/x.chm", "URL": "https://example.invalid/"},
        "ActionMenu": menu(n_actions, menu_depth),
        "ConditionMenu": menu(n_conditions, 2),
        "ExpressionMenu": menu(n_expressions, 1),
        "Actions": [{"Title": "Action %d with %%0 and %%1" % i, "Parameters": params(i)}
                    for i in range(n_actions)],
        "Conditions": [{"Title": "Condition %d %%o" % i, "Triggered": i % 2 == 0,
                        "Parameters": params(i)} for i in range(n_conditions)],
        "Expressions": [{"Title": "Expression%d(" % i if i % 2 else "Expression%d" % i,
                         "Returns": ["Integer", "Float", "Text", "String", "Short", "x"][i % 6],
                         "Parameters": params(i)} for i in range(n_expressions)],
        "Properties": props,
    }


def commented(document):
    """The document's JSON with comments of both styles between its lines."""
    lines = json.dumps(document, indent=1, ensure_ascii=False).split("\n")
    out = ["// A generated document.", "/* with block comments", " over lines */"]
    for i, line in enumerate(lines):
        out.append(line + (" // line %d" % i if i % 9 == 0 and not line.rstrip().endswith("\\") else ""))
        if i % 13 == 0:
            out.append("/* \"quoted\" // inside a block */")
    return "\r\n".join(out).encode("utf-8")


def documents():
    write("document", "own.json", OWN)
    large = {"Identifier": "LRGE", "Dependencies": "a.dll;b.dll",
             "UK English": language(40, 12, 16, 30, 40)}
    write("document", "large-commented.json", commented(large))
    larger = {"Identifier": "LRGR", "French": language(90, 20, 30, 50, 8),
              "Japanese": {"About": {"Name": "J"}}}
    write("document", "larger.json", json.dumps(larger, ensure_ascii=True).encode())
    write("document", "template.json", json.dumps({"Identifier": "ABCD", "L": {"About": {
        "Name": "My Object", "Author": "My Name", "Copyright": "Copyright (C) 2014 My Name",
        "Comment": "My Comment", "URL": "http://www.example.com", "Help": "Help/Example.chm"}}}).encode())
    write("document", "unterminated-literal.json", b'{"L": {"About": {"Name": "x"}, "Actions": [tru')
    write("document", "no-language.json", b'[1, 2.5e3, "x", null, false, {"a": []}]')


# ---- the edit-data target's inputs --------------------------------------------------
# Byte strings are read from the front (a backslash followed by another character ends
# one; two backslashes stand for one), numbers and choices from the back, most
# significant byte last in the file.

class Seed:
    def __init__(self):
        self.front, self.back = b"", b""

    def text(self, data):
        self.front += data.replace(b"\\", b"\\\\") + b"\\n"

    def number(self, value, width):  # value already reduced to the width's range
        self.back = value.to_bytes(width, "little") + self.back

    def flag(self, on):
        self.number(1 if on else 0, 1)

    def bytes(self):
        return self.front + self.back


def block(stored, area=b""):
    return b"\xab" * 20 + struct.pack("<I", stored) + area


OWN_AREA = b"\x06" + b"Enter your App OneSignal ID \x00"
OPS = {"get": 0, "set": 1, "get_check": 2, "set_check": 3, "defaults": 4, "run_text": 5,
       "rewrite": 6, "locate": 7, "refuse": 8}
TAGS = ["STRW", "STRA", "DATA", "INT ", "DWRD", "FLOT", "INT2", "DBLE", "SIZE", "CUST"]


def edit_seed(name, document, data, steps):
    s = Seed()
    s.flag(document is None)
    if document is not None:
        s.text(document)
    s.text(data)
    for op, position, *rest in steps:
        s.flag(True)             # an ID near the first one
        s.number(position + 2, 1)
        s.number(OPS[op], 1)
        if op == "set":
            tag, payload = rest
            s.number(TAGS.index(tag), 1)
            s.text(payload)
            s.flag(False)                     # a text, not a null address
            s.number(payload_word(payload), 4)
            s.number(0, 4)
            if tag not in ("STRW", "STRA", "DATA"):
                s.number(0, 8)
        elif op == "set_check":
            s.flag(True)
        elif op == "run_text":
            s.flag(True)
        elif op == "rewrite":
            s.text(rest[0])
    write("edit_data", name, s.bytes())


def payload_word(payload):
    return int.from_bytes(payload[:4].ljust(4, b"\0"), "little")


def edit_data():
    size = 24 + len(OWN_AREA)
    edit_seed("own-unwritten", None, block(0, b"\0" * 30), [("defaults", 0), ("get", 0), ("get_check", 1),
              ("set", 0, "STRW", "abc".encode("utf-16-le")), ("run_text", 0)])
    edit_seed("own-written", None, block(size, OWN_AREA), [("get", 0), ("set", 0, "STRA", b"same length text..........."),
              ("set", 0, "DATA", "x".encode("utf-16-le")), ("set_check", 2), ("locate", 0)])
    edit_seed("own-claims-more", None, block(size + 100, OWN_AREA), [("get", 0), ("set", 0, "STRW", b"a\0"),
              ("get_check", 1), ("set_check", 1), ("run_text", 0), ("rewrite", 0, b"xy")])
    edit_seed("own-short", None, b"\xab" * 10, [("get", 0), ("defaults", 0), ("run_text", 0)])
    edit_seed("own-size-below-header", None, block(7, OWN_AREA), [("get", 0), ("set_check", 1), ("set", 0, "STRW", b"a\0")])
    edit_seed("own-no-zero", None, block(size, b"\x06" + b"no terminator"), [("get", 0), ("run_text", 0), ("set", 0, "STRW", b"b\0")])
    sheet = json.dumps({"L": {"About": {"Name": "x"}, "Properties": [
        {"Type": "Editbox String", "DefaultState": "abc"},
        {"Type": "Editbox Number", "DefaultState": 7},
        {"Type": "checkbox", "DefaultState": True},
        {"Type": "Combo Box", "Items": ["a", "b"], "DefaultState": "b"},
        {"Type": "Text", "DefaultState": "caf\u00e9"},
        {"Type": "Edit button"}, {"Type": "Folder"}, {"Type": "FolderEnd"},
        {"Type": "Size"}, {"Type": "Color", "DefaultState": 3},
        {"Type": "Editbox String", "DefaultState": "tail", "Case": "Upper", "ChkDefault": True}]}}).encode()
    area = b"\x00\x04" + b"abc\0" + struct.pack("<I", 7) + struct.pack("<I", 1) + b"tail\0"
    edit_seed("sheet-unwritten", sheet, block(0, b"\0" * 16), [("defaults", 0), ("get", 3), ("set", 1, "INT ", b""),
              ("set", 3, "INT2", b""), ("set", 10, "STRW", "longer text".encode("utf-16-le")), ("run_text", 0)])
    edit_seed("sheet-written", sheet, block(24 + len(area), area), [("get", 10), ("set", 0, "SIZE", b""),
              ("rewrite", 3, b"\1\0\0\0"), ("rewrite", 1, b"12345678"), ("set", 9, "DWRD", b""),
              ("refuse", 0), ("set", 10, "STRA", b"refused"), ("locate", 10)])
    edit_seed("sheet-truncated", sheet, block(24 + len(area), area[:9]), [("get", 3), ("run_text", 3), ("set", 3, "DWRD", b"")])


# A regression: item numbers at and past the 64-bit limits once overflowed the sum
# that makes the command ID.
HUGE_MENU_NUMBERS = (b'{"L": {"About": {"Name": "m"}, "ActionMenu": [[1e300, "x"], [-1e300, "y"], '
                     b'[9223372036854775807, "z"]]}}')


def menus():
    write("menu", "huge-numbers", b"\x00" + HUGE_MENU_NUMBERS)
    write("document", "huge-menu-numbers.json", HUGE_MENU_NUMBERS)
    write("menu", "own", b"\x00" + OWN)
    write("menu", "deep-refusing", b"\x05" + json.dumps({"L": {"About": {"Name": "m"},
          "ActionMenu": menu(50, 40), "ConditionMenu": ["SEPARATOR", [1.9, "x", True], ["t", []]],
          "ExpressionMenu": [["a", [["b", [["c", [[1, "d"]]]]]]]]}}).encode())
    write("menu", "wide", b"\x00" + json.dumps({"L": {"About": {"Name": "m"},
          "ActionMenu": [[i, "x"] for i in range(4200)]}}).encode())


if __name__ == "__main__":
    documents()
    edit_data()
    menus()
