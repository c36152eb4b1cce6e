"""read_back.py PAGE_TEXT EXPORT...: every word of the page text (pdftotext
of the printed report) must be among the words each export reads back as:
csv through the csv module, txt (the plain-text export: fields cut at
";") line by line, xls through the HTML parser, xlsx through openpyxl.
Numbers compare by value, so 1,250 matches 1250.0."""
import csv
import html.parser
import re
import sys

import openpyxl

NUMBER = re.compile(r"^[-+]?[0-9][0-9,]*(\.[0-9]+)?$|^[-+]?\.[0-9]+$")


def word_key(word):
    if NUMBER.match(word):
        return float(word.replace(",", ""))
    return word


def words_of(texts):
    found = set()
    for text in texts:
        for word in str(text).split():
            found.add(word_key(word))
    return found


def csv_texts(path):
    with open(path, newline="", encoding="cp1252") as f:
        return [cell for row in csv.reader(f, delimiter=",") for cell in row]


def text_texts(path):
    with open(path, newline="", encoding="cp1252") as f:
        return [field for line in f.read().splitlines() for field in line.split(";")]


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cells, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "td":
            self.cell = ""

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.cells.append(self.cell)
            self.cell = None


def html_texts(path):
    parser = Cells()
    with open(path, encoding="cp1252") as f:
        parser.feed(f.read())
    parser.close()
    return parser.cells


def xlsx_texts(path):
    book = openpyxl.load_workbook(path)
    return [c.value for sheet in book.worksheets for row in sheet.iter_rows() for c in row
            if c.value is not None]


READERS = {"csv": csv_texts, "txt": text_texts, "xls": html_texts, "xlsx": xlsx_texts}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        page = words_of(f.read().splitlines())
    lost = False
    for path in sys.argv[2:]:
        kind = path.rsplit(".", 1)[-1].lower()
        missing = sorted(map(str, page - words_of(READERS[kind](path))))
        if missing:
            lost = True
            print(f"{path}: the page shows {missing}, the export does not", file=sys.stderr)
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
