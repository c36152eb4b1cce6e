"""output_summary.py KIND FILE [KIND FILE...]: what outputs hold, read back
by readers that are none of ours, one line each: a PDF's page count and the
first line of every page (pdftotext); the rows of delimited text (csv),
plain text (txt), the HTML spreadsheet (xls) and the workbook (xlsx,
openpyxl), cells joined by "|"; a pack's entries with their sizes and
checksums (zipfile, its "PK" put back). Each file's lines follow a line
"== FILE", or a line "!! FILE: why" when it cannot be read as its kind."""
import csv
import html.parser
import io
import subprocess
import sys
import zipfile


def run(*command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        raise ValueError(done.stderr.decode("utf-8", "replace").strip() or f"{command[0]} failed")
    return done.stdout.decode("utf-8", "replace")


def pdf_lines(path):
    # A form feed ends every page.
    text = run("pdftotext", "-layout", path, "-").split("\f")[:-1]
    firsts = [next((line.strip() for line in page.splitlines() if line.strip()), "") for page in text]
    return [f"pages {len(text)}"] + firsts


def csv_rows(path):
    with open(path, newline="", encoding="cp1252") as f:
        return list(csv.reader(f))


def text_rows(path):
    # The plain-text export cuts its fields at ";".
    with open(path, newline="", encoding="cp1252") as f:
        return [line.split(";") for line in f.read().splitlines()]


class Rows(html.parser.HTMLParser):
    """The cells of each row; a row opens at its first cell (the export
    writes no opening row tag) and ends at its closing one."""

    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.open = [], None, False

    def handle_starttag(self, tag, attrs):
        if tag == "td":
            if not self.open:
                self.rows.append([])
                self.open = True
            self.cell = ""

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell.strip())
            self.cell = None
        elif tag == "tr":
            self.open = False


def xls_rows(path):
    with open(path, encoding="cp1252") as f:
        text = f.read()
    if "</html>" not in text.lower():
        raise ValueError("the table does not end")
    parser = Rows()
    parser.feed(text)
    parser.close()
    return parser.rows


def xlsx_rows(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True)
    return [["" if v is None else str(v) for v in row]
            for sheet in book.worksheets for row in sheet.iter_rows(values_only=True)]


def pack_lines(path):
    data = bytearray(open(path, "rb").read())
    if data[:2] != b"22":
        raise ValueError("not a pack")
    data[:2] = b"PK"
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        bad = z.testzip()
        if bad:
            raise ValueError(f"entry {bad} is damaged")
        return [f"{i.filename} {i.file_size} {i.CRC:08x}" for i in z.infolist()]


# The rows of each kind of table, cells apart.
ROWS = {"csv": csv_rows, "txt": text_rows, "xls": xls_rows, "xlsx": xlsx_rows}


def joined(rows):
    return lambda path: ["|".join(row) for row in rows(path)]


READERS = {"pdf": pdf_lines, "kex": pack_lines, **{kind: joined(rows) for kind, rows in ROWS.items()}}


def main():
    args = sys.argv[1:]
    for kind, path in zip(args[0::2], args[1::2]):
        try:
            lines = READERS[kind](path)
        except Exception as e:  # every reader's failure is the file's
            print(f"!! {path}: not a whole {kind} file: {e}")
            continue
        print(f"== {path}")
        sys.stdout.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
