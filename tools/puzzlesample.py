#!/usr/bin/env python3
"""Draws records of a puzzle file for judging: puzzlesample.py FILE CODEPAGE [SEED [COUNT]].
Prints each record's number, big word and ten small words in UTF-8, one record a line, in
file order. The same seed always draws the same records (Python's own generator)."""

import random
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, codepage = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 2027
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 40
    data = open(path, "rb").read()
    records = len(data) // 75
    for number in sorted(random.Random(seed).sample(range(1, records + 1), min(count, records))):
        record = data[(number - 1) * 75:number * 75].decode(codepage)
        words = [record[:25].strip()] + [record[25 + 5 * i:30 + 5 * i].strip() for i in range(10)]
        print(number, " ".join(words))


if __name__ == "__main__":
    main()
