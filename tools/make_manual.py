#!/usr/bin/python3
"""Builds the user's manual resources/Rotalum.mht from docs/manual/navod.html and its pictures.

    /usr/bin/python3 tools/make_manual.py [--source docs/manual/navod.html] [--output resources/Rotalum.mht]

The result is one MIME HTML document (multipart/related): the HTML page, quoted-printable, and
every picture it shows (<img src="NAME.png">) as a base64 part. Each part carries a
Content-Location under one base address, so the page's relative picture names find their parts,
and a Content-ID for readers that look pictures up by cid:. Browsers (Chromium, Edge, Internet
Explorer) and Word open such a file directly.

The output depends only on the inputs (no date, fixed boundary), so rebuilding an unchanged
manual gives the same bytes. Pictures come from tools/make_manual_screenshots.sh. Standard
library only.
"""

import argparse
import base64
import html.parser
import os
import quopri
import sys
from email.header import Header

BASE = "https://orbisko.invalid/navod/"  # never fetched: every address under it is a part of this file
BOUNDARY = "----=_Orbisko_navod_7f3a"
TYPES = {".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".gif": "image/gif", ".svg": "image/svg+xml"}


class Pictures(html.parser.HTMLParser):
    """Collects the local pictures a page shows, in order of first use, and its title."""

    def __init__(self):
        super().__init__()
        self.names = []
        self.title = ""
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        if tag == "title":
            self._in_title = True
        if tag != "img":
            return
        src = dict(attrs).get("src") or ""
        if ":" in src or src.startswith("/") or not src:
            return  # an address elsewhere, not a picture of ours
        if src not in self.names:
            self.names.append(src)

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def build(source, output):
    folder = os.path.dirname(os.path.abspath(source))
    with open(source, encoding="utf-8") as f:
        page = f.read()
    found = Pictures()
    found.feed(page)
    missing = [n for n in found.names if not os.path.isfile(os.path.join(folder, n))]
    if missing:
        sys.exit("make_manual: missing pictures in {}: {}".format(folder, ", ".join(missing)))
    unknown = [n for n in found.names if os.path.splitext(n)[1].lower() not in TYPES]
    if unknown:
        sys.exit("make_manual: unknown picture types: " + ", ".join(unknown))
    unused = sorted(
        n for n in os.listdir(folder)
        if os.path.splitext(n)[1].lower() in TYPES and n not in found.names
    )
    for n in unused:
        print("make_manual: {} is not shown in the manual".format(n), file=sys.stderr)

    title = found.title.strip() or "Návod"
    out = []
    out.append("From: <Orbisko>")
    out.append("Subject: " + Header(title, "utf-8").encode())
    out.append("MIME-Version: 1.0")
    out.append('Content-Type: multipart/related; type="text/html"; boundary="{}"'.format(BOUNDARY))
    out.append("")
    out.append("This is a multi-part message in MIME format.")
    out.append("")
    out.append("--" + BOUNDARY)
    out.append('Content-Type: text/html; charset="utf-8"')
    out.append("Content-Transfer-Encoding: quoted-printable")
    out.append("Content-Location: " + BASE + "navod.html")
    out.append("")
    body = quopri.encodestring(crlf(page).encode("utf-8")).decode("ascii")
    out.append(body.rstrip("\r\n"))
    total = 0
    for name in found.names:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        total += len(data)
        out.append("")
        out.append("--" + BOUNDARY)
        out.append("Content-Type: " + TYPES[os.path.splitext(name)[1].lower()])
        out.append("Content-Transfer-Encoding: base64")
        out.append("Content-Location: " + BASE + name)
        out.append("Content-ID: <{}@orbisko>".format(name))
        out.append("")
        out.append(base64.encodebytes(data).decode("ascii").rstrip("\n"))
    out.append("")
    out.append("--" + BOUNDARY + "--")
    out.append("")
    text = crlf("\n".join(out))
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="") as f:
        f.write(text)
    os.replace(tmp, output)
    print("make_manual: {} with {} pictures ({} KiB of pictures, {} KiB in all)".format(
        output, len(found.names), total // 1024, len(text) // 1024), file=sys.stderr)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Builds resources/Rotalum.mht from docs/manual.")
    parser.add_argument("--source", default=os.path.join(root, "docs", "manual", "navod.html"))
    parser.add_argument("--output", default=os.path.join(root, "resources", "Rotalum.mht"))
    args = parser.parse_args()
    build(args.source, args.output)


if __name__ == "__main__":
    main()
