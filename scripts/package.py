#!/usr/bin/env python3
"""Steps of the release that need more than the shell: reading the library's version,
making the compiled help file reproducible, checking it with another reader's output,
and writing and checking the zip.

    package.py version LIBRARY
        prints the fixed product version of the library's version block (1.0.0.1)
    package.py normalize-chm CHM
        clears the two build-time stamps the help compiler writes, in place
    package.py check-chm PAGES_FOLDER PAGES_LIST EXTRACTED_FOLDER LISTING [LCID]
        checks a help file as another reader saw it: LISTING is that reader's list of
        the file's entries and EXTRACTED_FOLDER holds what it extracted; LCID (such as
        0x411) is the language the help viewer must be told, which sets its code page
    package.py check-view PAGES_FOLDER VIEW EDITION HELP_PATH TYPE_CODES
        compares what an edition's help pages say (the HTML pages in PAGES_FOLDER, as
        extracted from the help file that lies at HELP_PATH in the package) with what
        the library shows that edition's editor (VIEW, the output of `tidewire-host
        --host-language EDITION show --json`; TYPE_CODES, the output of
        `tidewire-host type-codes`, names the codes of its ACE records)
    package.py language-id LANGUAGES EDITION
        prints the Windows language identifier of EDITION (0x40c) from LANGUAGES, the
        output of `tidewire-host languages`
    package.py strip TESTED SHIPPED
        writes the tested library as it ships: stripped of its symbol table, with the
        link's empty time stamp kept
    package.py check-library SHIPPED TESTED
        checks the library as it ships: the same bytes as the tested library stripped
        (the strip command above), no symbol table, no debug sections, at most 256 KB,
        and SSE2 compares in its code (the vector scans); prints its sections
    package.py zip FOLDER ZIP EPOCH
        packs every file under FOLDER into ZIP: entries sorted by path, every entry
        dated EPOCH (seconds since 1970, UTC), fixed permissions
    package.py check-zip ZIP SUMS_NAME
        checks that ZIP holds exactly the files its SUMS_NAME entry lists, with the
        listed SHA-256 hashes
    package.py check-removal ZIP EDITION GUIDE [EDITION GUIDE ...]
        checks that each edition's guide tells the user to delete every file of ZIP on
        uninstalling, and names nothing else of the package: the list that follows the
        guide's heading on removing the object, each `path` in it a file of the zip or
        a folder that holds some
"""

import hashlib
import html.parser
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile


class Failure(Exception):
    pass


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path, **options):
    with open(path, encoding=options.pop("encoding", "utf-8"), **options) as f:
        return f.read()


# --- The library's version ------------------------------------------------------------

def library_version(path):
    data = read_bytes(path)
    # VS_FIXEDFILEINFO starts with its signature, then the structure version; the
    # product version follows the file version.
    at = data.find(struct.pack("<II", 0xFEEF04BD, 0x00010000))
    if at < 0:
        raise Failure(f"{path}: no version block")
    product_ms, product_ls = struct.unpack_from("<II", data, at + 16)
    return (f"{product_ms >> 16}.{product_ms & 0xFFFF}."
            f"{product_ls >> 16}.{product_ls & 0xFFFF}")


# --- The compiled help file -----------------------------------------------------------

def encint(data, pos):
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos


def chm_directory(data):
    """Name -> (section, offset, length) from the help file's directory listing."""
    if data[:4] != b"ITSF":
        raise Failure("not a compiled HTML help file")
    version, = struct.unpack_from("<I", data, 4)
    dir_offset, = struct.unpack_from("<Q", data, 0x48)
    content_offset = struct.unpack_from("<Q", data, 0x58)[0] if version >= 3 else None
    if data[dir_offset:dir_offset + 4] != b"ITSP":
        raise Failure("help file directory not found")
    header_len, = struct.unpack_from("<I", data, dir_offset + 8)
    chunk_size, = struct.unpack_from("<I", data, dir_offset + 0x10)
    chunks, = struct.unpack_from("<I", data, dir_offset + 0x2C)
    entries = {}
    for n in range(chunks):
        chunk = dir_offset + header_len + n * chunk_size
        if data[chunk:chunk + 4] != b"PMGL":
            continue
        free, = struct.unpack_from("<I", data, chunk + 4)
        pos, end = chunk + 0x14, chunk + chunk_size - free
        while pos < end:
            name_len, pos = encint(data, pos)
            name = data[pos:pos + name_len].decode("utf-8")
            pos += name_len
            section, pos = encint(data, pos)
            offset, pos = encint(data, pos)
            length, pos = encint(data, pos)
            entries[name] = (section, offset, length)
    return entries, content_offset


# Codes of the records of a help file's #SYSTEM file that the release reads or writes.
SYSTEM_CONTENTS_FILE = 0   # the table of contents' name
SYSTEM_DEFAULT_TOPIC = 2   # the page the viewer opens first
SYSTEM_LANGUAGE = 4        # starts with the language identifier the viewer is told
SYSTEM_TIME_STAMP = 10     # the time of the build


def normalize_chm(path):
    """The compiler stamps the file header and the #SYSTEM file's record 10 with the
    time of the build; both are zeroed so that the same pages give the same bytes."""
    data = bytearray(read_bytes(path))
    entries, content_offset = chm_directory(bytes(data))
    data[0x10:0x14] = bytes(4)
    if "/#SYSTEM" not in entries or content_offset is None:
        raise Failure(f"{path}: no #SYSTEM file")
    section, offset, length = entries["/#SYSTEM"]
    if section != 0:
        raise Failure(f"{path}: #SYSTEM is compressed")
    pos, end = content_offset + offset + 4, content_offset + offset + length
    while pos + 4 <= end:
        code, size = struct.unpack_from("<HH", data, pos)
        if code == SYSTEM_TIME_STAMP:
            data[pos + 4:pos + 4 + size] = bytes(size)
        pos += 4 + size
    with open(path, "wb") as f:
        f.write(data)


class SitemapLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.locals, self.names = [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "param" and attrs.get("name", "").lower() == "local":
            self.locals.append(attrs.get("value", ""))
        if tag == "param" and attrs.get("name", "").lower() == "name":
            self.names.append(attrs.get("value", ""))


def system_records(data):
    """Code -> data of the records of a #SYSTEM file."""
    records, pos = {}, 4
    while pos + 4 <= len(data):
        code, size = struct.unpack_from("<HH", data, pos)
        records.setdefault(code, data[pos + 4:pos + 4 + size])
        pos += 4 + size
    return records


def check_chm(pages_folder, pages_list, extracted, listing, lcid=None):
    problems = []
    pages = [p for p in read_text(pages_list).split("\n") if p]
    listed = set(re.findall(r"\s(/\S.*)$", read_text(listing, errors="replace"), re.M))
    for page in pages:
        if "/" + page not in listed:
            problems.append(f"page {page} is not in the help file's listing")
            continue
        got = os.path.join(extracted, page)
        if not os.path.isfile(got):
            problems.append(f"page {page} could not be extracted")
        elif read_bytes(got) != read_bytes(os.path.join(pages_folder, page)):
            problems.append(f"page {page} differs from its source")
    # A viewer finds the table of contents through the #SYSTEM file's contents record.
    system = os.path.join(extracted, "#SYSTEM")
    if not os.path.isfile(system):
        problems.append("no #SYSTEM file: a viewer cannot find the table of contents")
        return problems
    records = system_records(read_bytes(system))
    if lcid is not None:
        language = records.get(SYSTEM_LANGUAGE, b"")
        told = struct.unpack_from("<I", language)[0] if len(language) >= 4 else None
        if told != int(lcid, 16):
            problems.append(f"the help file tells the viewer language "
                            f"{'none' if told is None else hex(told)}, not {lcid}")
    toc_name = records.get(SYSTEM_CONTENTS_FILE, b"").rstrip(b"\0").decode("utf-8", "replace")
    default_topic = records.get(SYSTEM_DEFAULT_TOPIC, b"").rstrip(b"\0").decode("utf-8", "replace")
    if not toc_name:
        problems.append("the help file names no table of contents")
        return problems
    if default_topic not in pages:
        problems.append(f"the default topic {default_topic!r} is not one of the pages")
    toc_path = os.path.join(extracted, toc_name.lstrip("/"))
    if not os.path.isfile(toc_path):
        problems.append(f"the table of contents {toc_name} is not in the help file")
        return problems
    parser = SitemapLinks()
    # Read byte for byte: in the editions' code pages (Windows-1252, Shift_JIS) no byte
    # of a character outside ASCII is one of the characters that make the markup.
    parser.feed(read_text(toc_path, encoding="latin-1"))
    for local in parser.locals:
        if local not in pages:
            problems.append(f"the table of contents links {local}, which is not a page")
    for page in pages:
        if page not in parser.locals:
            problems.append(f"page {page} is missing from the table of contents")
    return problems


# --- The help against the library ------------------------------------------------------

class PageText(html.parser.HTMLParser):
    """What a help page says: its heading, the name its navigation link gives the
    object, its paragraphs (and the bold parts of each), its tables (each a list of
    rows, each row its cells), every row of them in `rows`, and the pages it links, as
    text with the character references read."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.heading, self.nav, self.paragraphs, self.bold, self.rows, self.links = "", None, [], [], [], []
        self.tables = []
        self._open = []   # elements whose text is being collected: [tag, text, class]
        self._link = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("h1", "p", "b", "td", "th"):
            self._open.append([tag, "", attrs.get("class")])
        if tag == "table":
            self.tables.append([])
        if tag == "tr":
            self.rows.append([])
            if self.tables:
                self.tables[-1].append(self.rows[-1])
        if tag == "a":
            self._link = [attrs.get("href", ""), ""]

    def handle_endtag(self, tag):
        if tag == "a" and self._link is not None:
            href, text = self._link
            if href == "index.html" and self.nav is None:
                self.nav = text
            else:
                self.links.append((href, text))
            self._link = None
        if not self._open or self._open[-1][0] != tag:
            return
        _, text, cls = self._open.pop()
        if tag == "h1":
            self.heading = text
        elif tag == "p" and cls != "nav":
            self.paragraphs.append(text)
        elif tag == "b":
            self.bold.append(text)
        elif tag in ("td", "th") and self.rows:
            self.rows[-1].append(text)

    def handle_data(self, data):
        for element in self._open:
            element[1] += data
        if self._link is not None:
            self._link[1] += data


def read_page(path):
    """The text of a help page, read in the code page its own header names."""
    data = read_bytes(path)
    m = re.search(rb'charset=([A-Za-z0-9_-]+)', data[:1024])
    charset = (m.group(1).decode("ascii").lower() if m else "windows-1252")
    # The help viewer reads Shift_JIS as Windows' code page 932, which holds more.
    codec = {"shift_jis": "cp932", "windows-1252": "cp1252"}.get(charset, charset)
    page = PageText()
    page.feed(data.decode(codec))
    page.close()
    return page


# The three kinds as the view and the pages name them: the view's list, the menu's
# key, and the stem of each page's name (action-00.html).
KINDS = [("actions", "action"), ("conditions", "condition"), ("expressions", "expression")]


def event_pattern(text, parameters):
    """A pattern of what the event list shows of an ACE's text: each %0 to %9 the
    parameter's title in angle brackets (any name in them for a parameter without a
    title, whose type is named instead) and %o the object's name in them."""
    def part(piece):
        m = re.fullmatch(r"%(\d)|%o", piece)
        if not m:
            return re.escape(piece)
        if m.group(1) is not None:
            n = int(m.group(1))
            if n >= len(parameters):
                return re.escape(piece)
            title = parameters[n]
            return re.escape(f"<{title}>") if title else "<[^<>]*>"
        return "<[^<>]*>"
    return "".join(part(p) for p in re.split(r"(%\d|%o)", text))


def check_view(pages_folder, view_path, edition, help_path, type_codes_path):
    """Compares what the help pages of an edition say (the HTML pages as they ship)
    with what the library shows that edition's editor (VIEW: `tidewire-host show
    --json` of the packaged library, for a host of the edition's language), its ACE
    records read with the library's type codes (TYPE_CODES: `tidewire-host
    type-codes`). Every text the view should hold and does not is a problem too,
    named by its label."""
    import help_pages  # the edition's words, with which the pages say what they say
    words = help_pages.WORDS[edition]
    problems = []
    try:
        view = json.loads(read_text(view_path))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return [f"{view_path} is not the JSON of tidewire-host show --json ({e})"]
    try:
        codes = help_pages.load_type_codes(type_codes_path)
    except help_pages.DocumentError as e:
        return [str(e)]

    def need(container, key, label, kind=str):
        value = container.get(key) if isinstance(container, dict) else None
        if not isinstance(value, kind) or isinstance(value, bool) != (kind is bool):
            problems.append(f"the library's view has no {label}")
            return None
        return value

    def same(what, help_says, library_shows):
        if help_says != library_shows:
            problems.append(f"{what}: the help says {help_says!r}, the library shows {library_shows!r}")

    pages = {}
    for name in sorted(os.listdir(pages_folder)):
        if name.endswith(".html"):
            pages[name] = read_page(os.path.join(pages_folder, name))
    index = pages.get("index.html")
    if index is None:
        return problems + ["the help has no overview page index.html"]

    about = need(view, "about", "about", dict) or {}
    name = need(about, "name", "about/name")
    comment = need(about, "comment", "about/comment")
    copyright_text = need(about, "copyright", "about/copyright")
    url = need(about, "url", "about/url")
    help_file = need(about, "help_file", "about/help_file")
    if name is not None:
        for page_name, page in pages.items():
            same(f"object name on {page_name}", page.nav, name)
    if comment and comment not in index.paragraphs:
        problems.append(f"comment: the help's overview does not say {comment!r}")
    for what, text in (("copyright", copyright_text), ("web address", url)):
        if text and not any(text in p for p in index.paragraphs):
            problems.append(f"{what}: the help's overview does not say {text!r}")
    if help_file is not None:
        same("help file", help_path, help_file.replace("\\", "/"))

    menus = need(view, "menus", "menus", dict) or {}
    linked = {href for href, _ in index.links}
    for (list_key, stem), (singular, _) in zip(KINDS, words["kinds"]):
        aces = need(view, list_key, list_key, list) or []
        menu = help_pages.menu_texts(menus.get(stem))
        expected = set()
        for position, ace in enumerate(aces):
            label = f"{list_key}[{position}]"
            number = need(ace, "number", f"{label}/number", int)
            if number is None:
                continue
            page_name = f"{stem}-{number:02d}.html"
            expected.add(page_name)
            what = f"{stem} {number}"
            page = pages.get(page_name)
            text = need(ace, "keyword" if list_key == "expressions" else "text",
                        f"{label}/{'keyword' if list_key == 'expressions' else 'text'}")
            parameters = need(ace, "parameters", f"{label}/parameters", list) or []
            # A title the view lacks is named once, and its cell is then not compared.
            titles = [need(p, "title", f"{label}/parameters[{i}]/title")
                      for i, p in enumerate(parameters)]
            record = need(ace, "record", f"{label}/record", dict) or {}
            flags = need(record, "flags", f"{label}/record/flags", int)
            if page is None:
                problems.append(f"{what}: the help has no page {page_name}")
                continue
            if page_name not in linked:
                problems.append(f"{what}: the overview does not link {page_name}")
            # The heading is the kind and the name the editor shows, whole and in its
            # letter case: the menu text, else the ACE's text, else its kind and number.
            shown_name = menu.get(number) or text or f"{singular} {number}"
            heading = words["page_title"].format(kind=singular, name=shown_name)
            if (number in menu or text is not None) and page.heading != heading:
                problems.append(f"{what} menu text: the help's page is headed {page.heading!r}, "
                                f"the library shows {shown_name!r} (the heading {heading!r})")
            if text is not None and list_key != "expressions":
                # The event text is the page's bold text, all of it: a second bold part
                # (or more text in the one) is something the library does not show.
                said = "".join(page.bold) if page.bold else None
                if said is None or not re.fullmatch(event_pattern(text, titles), said):
                    problems.append(f"{what} text: the help says {said!r}, the library shows {text!r}")
            # The parameters' table (the one whose first row is the edition's header):
            # one row per parameter, its title second, whole; a parameter without a
            # title is said to have none.
            table = next((t for t in page.tables if t and t[0] == list(words["header"])), [])
            said_titles = [r[1] if len(r) >= 2 else None for r in table[1:]]
            shown_titles = [t or words["no_title"] for t in titles]
            if len(said_titles) != len(titles) or any(
                    t is not None and s != shown for t, s, shown in zip(titles, said_titles, shown_titles)):
                problems.append(f"{what} parameters: the help says {said_titles!r}, "
                                f"the library shows {titles!r}")
            # A sentence of the page says what kind of condition it is, or what the
            # expression gives.
            if list_key == "conditions" and flags is not None:
                kinds = help_pages.code_names(codes, "condition_flags")
                said = [k for k in kinds.values() if words[k] in page.paragraphs]
                if flags not in kinds:
                    problems.append(f"{what} flags: the library shows 0x{flags:04X}, which the help "
                                    "cannot say (neither a triggered nor an evaluated condition)")
                elif said != [kinds[flags]]:
                    problems.append(f"{what} flags: the help says {' and '.join(said) or 'neither'}, "
                                    f"the library's flags 0x{flags:04X} make it {kinds[flags]}")
            if list_key == "expressions" and flags is not None and text is not None:
                result = help_pages.code_names(codes, "result").get(flags)
                if result is None:
                    problems.append(f"{what} result: the library shows result type {flags}, "
                                    "which the help cannot say")
                elif words["expression"].format(keyword=text, result=words["types"][result]) \
                        not in page.paragraphs:
                    problems.append(f"{what} result: the help does not say the library's keyword {text!r} "
                                    f"and result {words['types'][result]!r}")
        for page_name in pages:
            if page_name.startswith(stem + "-") and page_name not in expected:
                problems.append(f"the help's page {page_name} is about no {stem} the library shows")

    properties = need(view, "properties", "properties", list) or []
    expected = set()
    for number, prop in enumerate(properties):
        label = f"properties[{number}]"
        page_name = f"property-{number:02d}.html"
        expected.add(page_name)
        what = f"property {number}"
        title = need(prop, "title", f"{label}/title")
        info = need(prop, "info", f"{label}/info")
        kind = need(prop, "type", f"{label}/type")
        page = pages.get(page_name)
        if page is None:
            problems.append(f"{what}: the help has no page {page_name}")
            continue
        # The heading is the property's title, whole and in its letter case (a property
        # without one is named by its number).
        heading = words["page_title"].format(kind=words["property"][0],
                                             name=title or f"{words['property'][0]} {number}")
        if title is not None and page.heading != heading:
            problems.append(f"{what} title: the help's page is headed {page.heading!r}, "
                            f"the library shows {title!r} (the heading {heading!r})")
        if info and info not in page.paragraphs:
            problems.append(f"{what} help line: the help's page does not say {info!r}")
        if kind is not None:
            said = next((r[1] for r in page.rows if len(r) >= 2 and r[0] == words["type"]), None)
            same(f"{what} type", said, kind or words["not_given"])
    for page_name in pages:
        if page_name.startswith("property-") and page_name not in expected:
            problems.append(f"the help's page {page_name} is about no property the library shows")
    return problems


# --- The shipped library ----------------------------------------------------------------

STRIP = "i686-w64-mingw32-strip"
OBJDUMP = "i686-w64-mingw32-objdump"
LIBRARY_LIMIT = 256 * 1024


def pe_sections(data):
    """(name, virtual size, raw size) of each section, and the COFF header's symbol
    table pointer and count."""
    if data[:2] != b"MZ":
        raise Failure("not a Windows executable")
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Failure("no PE header")
    count, = struct.unpack_from("<H", data, pe + 6)
    symbols_at, symbols = struct.unpack_from("<II", data, pe + 12)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    sections = []
    for k in range(count):
        at = table + 40 * k
        name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, _, raw_size = struct.unpack_from("<III", data, at + 8)
        sections.append((name, virtual_size, raw_size))
    return sections, symbols_at, symbols


def strip_library(tested, shipped):
    """Writes the tested library without its symbol table. The strip tool stamps the
    file with the time unless SOURCE_DATE_EPOCH says otherwise; 0 keeps the empty
    stamp the link wrote, so the same library always strips to the same bytes."""
    run = subprocess.run([STRIP, "-o", shipped, tested], capture_output=True, text=True,
                         env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    if run.returncode != 0:
        raise Failure(f"{STRIP} failed on {tested}: {run.stderr.strip()}")


def check_library(shipped, tested):
    problems = []
    data = read_bytes(shipped)
    with tempfile.TemporaryDirectory() as folder:
        stripped = os.path.join(folder, "stripped.mfx")
        strip_library(tested, stripped)
        if read_bytes(stripped) != data:
            problems.append(f"{shipped} is not {tested} stripped")
    sections, symbols_at, symbols = pe_sections(data)
    if symbols_at != 0 or symbols != 0:
        problems.append(f"{shipped} has a symbol table ({symbols} symbols)")
    for name, _, _ in sections:
        # Long section names ("/4") point into the symbol table's strings; the debug
        # sections have such names.
        if name.startswith(".debug") or name.startswith("/"):
            problems.append(f"{shipped} has the section {name}")
    if len(data) > LIBRARY_LIMIT:
        problems.append(f"{shipped} is {len(data):,} bytes, over {LIBRARY_LIMIT:,}")
    run = subprocess.run([OBJDUMP, "-d", shipped], capture_output=True, text=True)
    compares = len(re.findall(r"\tpcmpeqb\s", run.stdout))
    masks = len(re.findall(r"\tpmovmskb\s", run.stdout))
    if run.returncode != 0 or compares == 0 or masks == 0:
        problems.append(f"{shipped} holds no SSE2 byte compares (the vector scans)")
    return problems


def describe_library(path):
    """Its size, symbols, vector compares and sections, as a table."""
    data = read_bytes(path)
    sections, _, symbols = pe_sections(data)
    code = subprocess.run([OBJDUMP, "-d", path], capture_output=True, text=True).stdout
    compares = len(re.findall(r"\tpcmpeqb\s", code))
    masks = len(re.findall(r"\tpmovmskb\s", code))
    lines = [f"{os.path.basename(path)}: {len(data):,} bytes (at most {LIBRARY_LIMIT:,}), "
             f"{symbols} symbols, {compares} pcmpeqb and {masks} pmovmskb instructions",
             "| section | bytes in memory | bytes in the file |", "|---|---|---|"]
    lines += [f"| {name} | {virtual:,} | {raw:,} |" for name, virtual, raw in sections]
    return "\n".join(lines)


# --- The zip ----------------------------------------------------------------------------

def write_zip(folder, target, epoch):
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # zip dates start in 1980
    names = []
    for root, dirs, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            names.append(os.path.relpath(full, folder).replace(os.sep, "/"))
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in sorted(names):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, target)


def check_zip(path, sums_name):
    problems = []
    with zipfile.ZipFile(path) as z:
        names = [i.filename for i in z.infolist()]
        if len(set(names)) != len(names):
            problems.append("the zip holds a name twice")
        if sums_name not in names:
            return [f"the zip holds no {sums_name}"]
        listed = {}
        for line in z.read(sums_name).decode("utf-8").splitlines():
            digest, sep, name = line.partition("  ")
            if not sep or not re.fullmatch(r"[0-9a-f]{64}", digest):
                problems.append(f"{sums_name}: unreadable line {line!r}")
                continue
            listed[name] = digest
        for name in names:
            if name == sums_name:
                continue
            if name not in listed:
                problems.append(f"{name} is in the zip but not in {sums_name}")
            elif hashlib.sha256(z.read(name)).hexdigest() != listed[name]:
                problems.append(f"{name} does not have its listed hash")
        for name in listed:
            if name not in names:
                problems.append(f"{name} is listed in {sums_name} but not in the zip")
        bad = z.testzip()
        if bad:
            problems.append(f"{bad} is damaged in the zip")
    return problems


def removal_list(guide, heading):
    """The paths (with forward slashes) in the list that follows HEADING in GUIDE, the
    guide's own text; a Failure when the guide has no such heading or no list after it."""
    import help_pages
    blocks = help_pages.guide_blocks(guide)
    at = next((i for i, b in enumerate(blocks) if b[0] == "h" and b[2] == heading), None)
    if at is None:
        raise Failure(f'the guide has no heading "{heading}"')
    for block in blocks[at + 1:]:
        if block[0] == "h":
            break
        if block[0] == "ul":
            return [p.replace("\\", "/") for item in block[1] for p in re.findall(r"`([^`]+)`", item)]
    raise Failure(f'the guide has no list of files after its heading "{heading}"')


def removal_problems(guide, heading, names):
    """What the guide's list of files to delete leaves out of the package's files NAMES
    (the zip's entries), and what it names that the package does not hold."""
    listed = removal_list(guide, heading)
    files = [n for n in names if not n.endswith("/")]
    problems = [f"{n} is in the package but not in the list of files to delete"
                for n in files if not any(n == p or n.startswith(p + "/") for p in listed)]
    problems += [f"`{p}` is in the list of files to delete but the package holds no such file or folder"
                 for p in listed if not any(n == p or n.startswith(p + "/") for n in files)]
    return problems


def check_removal(path, *pairs):
    import help_pages
    if len(pairs) % 2:
        raise Failure("check-removal takes an edition and its guide for each edition")
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
    problems = []
    for edition, guide in zip(pairs[::2], pairs[1::2]):
        if edition not in help_pages.WORDS:
            raise Failure(f"no edition {edition}")
        problems += [f"{guide}: {p}" for p in removal_problems(
            read_text(guide, encoding="utf-8"), help_pages.WORDS[edition]["removing"], names)]
    return problems


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    command, args = argv[1], argv[2:]
    try:
        if command == "version" and len(args) == 1:
            print(library_version(args[0]))
            return 0
        if command == "normalize-chm" and len(args) == 1:
            normalize_chm(args[0])
            return 0
        if command == "strip" and len(args) == 2:
            strip_library(*args)
            return 0
        if command == "language-id" and len(args) == 2:
            import help_pages
            try:
                print(help_pages.language_id(*args))
            except help_pages.DocumentError as e:
                raise Failure(str(e))
            return 0
        if command == "zip" and len(args) == 3:
            write_zip(*args)
            return 0
        if command == "check-library" and len(args) == 2:
            print(describe_library(args[0]))
        if command == "check-removal" and len(args) >= 3:
            problems = check_removal(*args)
            for p in problems:
                print(f"package: {p}", file=sys.stderr)
            return 1 if problems else 0
        checks = {"check-chm": (check_chm, (4, 5)), "check-zip": (check_zip, (2,)),
                  "check-view": (check_view, (5,)), "check-library": (check_library, (2,))}
        if command in checks and len(args) in checks[command][1]:
            problems = checks[command][0](*args)
            for p in problems:
                print(f"package: {p}", file=sys.stderr)
            return 1 if problems else 0
    except (OSError, Failure, zipfile.BadZipFile, json.JSONDecodeError, UnicodeDecodeError) as e:
        print(f"package: {e}", file=sys.stderr)
        return 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
