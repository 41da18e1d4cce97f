#!/usr/bin/env python3
"""Seed inputs of the fuzz targets that are not whole files: the parts of
each seed workbook in the form xlsx_parts_fuzz reads ("==> NAME <==" then
the part), number formats with a value (eight bytes of a double, then the
code) and comma lists (a byte sizing the row codes, then the list).

Usage: make_seeds.py CORPUS_DIR   (reads CORPUS_DIR/xlsx/*.xlsx)"""
import pathlib
import struct
import sys
import zipfile

corpus = pathlib.Path(sys.argv[1])

parts_dir = corpus / "xlsx_parts"
parts_dir.mkdir(parents=True, exist_ok=True)
for book in sorted((corpus / "xlsx").glob("*.xlsx")):
    with zipfile.ZipFile(book) as z:
        out = b""
        for name in z.namelist():
            out += b"==> " + name.encode() + b" <==\n" + z.read(name) + b"\n"
    (parts_dir / (book.stem + ".parts")).write_bytes(out)

formats = [
    (123, "0000"), (1234.5, "#,##0"), (1234.5, "#,##0.00"), (-5, "#,##0;\u25b2#,##0"),
    (0, '#,##0;-#,##0;"\u30bc\u30ed"'), (0.35, "0.0"), (2.675, "0.00"), (1 / 3, "General"),
    (1e20, "General"), (5, '0"\u4ef6"'), (12, "_)0_)"), (0.125, "0.0%"), (12345.678, "0.00E+00"),
    (0.75, "# ?/?"), (45000.75, "yyyy/mm/dd hh:mm:ss"), (45000, "[$-411]ggge\u5e74m\u6708d\u65e5"),
    (1.5, "[h]:mm:ss"), (45000, "aaa"), (7, "G/\u6a19\u6e96"), (7, 'G/\u6a19\u6e96"\u5186"'),
    (-7, "[Red][<0]0.0;[Blue][>=100]0;0.00"), (1234, "#,##0.##"), (12.5, "#0.000000"), (3.05, "##0.0"),
    (9, "@"), (1e-7, "0.00"), (float("nan"), "0"), (float("inf"), "#,##0"), (5e-324, "General"),
    (100, "[$\u00a5-411]#,##0;[RED]-[$\u00a5-411]#,##0"), (42, "*-0"), (42, "\\A0\\Z"), (0.5, "AM/PM h"),
]
nf_dir = corpus / "number_format"
nf_dir.mkdir(parents=True, exist_ok=True)
for i, (value, code) in enumerate(formats):
    (nf_dir / f"format{i:02}").write_bytes(struct.pack("<d", value) + code.encode())

lists = [
    (5, "1,Max,ZT002,"), (3, "B,D,E,F,"), (3, "0,1,1,-1,"), (3, "0,0,"), (0, ""), (3, "1,2"),
    (10, "Min,-1.0E+14,ZT010,"), (2, "\uff11\uff12,\u30fc3,+4.5e2,"), (1, ",,,"), (4, "1,234,5,"),
    (3, "D123,"), (3, "G,"), (200, ",".join(str(i) for i in range(1, 202)) + ","),
]
kanma_dir = corpus / "kanma"
kanma_dir.mkdir(parents=True, exist_ok=True)
for i, (rows, text) in enumerate(lists):
    (kanma_dir / f"list{i:02}").write_bytes(bytes([rows]) + text.encode())
