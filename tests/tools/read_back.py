"""read_back.py PAGE_TEXT EXPORT...: every word of the page text (pdftotext
of the printed report) must be among the words each export reads back as:
csv through the csv module, txt (the plain-text export: fields cut at
";") line by line, xls through the HTML parser, xlsx through openpyxl.
Numbers compare by value, so 1,250 matches 1250.0."""
import re
import sys

from output_summary import ROWS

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


# Every cell of an export, read as output_summary.py reads its rows.
READERS = {kind: (lambda rows: lambda path: [cell for row in rows(path) for cell in row])(rows)
           for kind, rows in ROWS.items()}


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
