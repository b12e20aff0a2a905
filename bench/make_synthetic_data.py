#!/usr/bin/env python3
"""Writes a made-up area-code file in the layout of AC.DAT, for benchmarks.

Each record is a three-digit code, a comma and a location; a location that
holds a comma is quoted. Lines end in CR LF, and a byte 26 ends the file.
The same seed always gives the same file.

The made-up towns never hold "Manhattan" and no made-up record has the
code 212: one record in every 200,000 is a Manhattan one (212, 646, 785,
917 or 332), so that a search for manhattan or for 212 finds a handful of
records, spread over the file, as a search of a real file does.

  make_synthetic_data.py --records 1000000 /tmp/zonedex-bench-1m/AC.DAT
  make_synthetic_data.py --bytes 1000000000 /tmp/zonedex-bench-1g/AC.DAT
"""

import argparse
import os
import random

STATES = [
    "Alabama", "Alaska", "Arizona", "Arkansas", "California", "Colorado",
    "Connecticut", "Delaware", "Florida", "Georgia", "Idaho", "Illinois",
    "Indiana", "Iowa", "Kansas", "Kentucky", "Louisiana", "Maine", "Maryland",
    "Massachusetts", "Michigan", "Minnesota", "Mississippi", "Missouri",
    "Montana", "Nebraska", "Nevada", "New Hampshire", "New Jersey",
    "New Mexico", "New York", "North Carolina", "North Dakota", "Ohio",
    "Oklahoma", "Oregon", "Pennsylvania", "Rhode Island", "South Carolina",
    "South Dakota", "Tennessee", "Texas", "Utah", "Vermont", "Virginia",
    "Washington", "West Virginia", "Wisconsin", "Wyoming", "Ontario",
    "Quebec", "Manitoba", "Alberta", "British Columbia", "Nova Scotia",
]
STARTS = ["Spring", "Lake", "North", "East", "West", "South", "Glen", "Oak",
          "Maple", "River", "Fair", "Green", "Brook", "Ash", "Elm", "Pine",
          "Stone", "Clear", "Silver", "Red", "Fox", "Mill", "New", "Port"]
ENDS = ["field", "side", "brook", "wood", "ville", "ton", "dale", "haven",
        "mont", "ford", "port", "burg", "view", "ridge", "land", " Harbor",
        " Falls", " Springs", " City", " Heights", " Park", "", " Junction"]


def location(rng):
    """A state and one to four of its towns, or now and then a bare town."""
    towns = [rng.choice(STARTS) + rng.choice(ENDS)
             for _ in range(rng.randint(1, 4))]
    if rng.random() < 0.15:
        return towns[0]
    return rng.choice(STATES) + ": " + ", ".join(towns)


NEEDLE_EVERY = 200000
NEEDLES = [
    (212, "New York: Manhattan"),
    (646, "New York: Manhattan"),
    (785, "Kansas: Manhattan, Junction City"),
    (917, "New York: Manhattan"),
    (332, "New York: Manhattan"),
]


def record(rng, pool, index):
    if index % NEEDLE_EVERY == NEEDLE_EVERY // 2:
        code, place = NEEDLES[(index // NEEDLE_EVERY) % len(NEEDLES)]
        if "," in place:
            place = '"' + place + '"'
        return "%d,%s\r\n" % (code, place)
    code = rng.randint(201, 989)
    if code == 212:
        code = 213
    place = rng.choice(pool)
    if "," in place:
        place = '"' + place + '"'
    return "%d,%s\r\n" % (code, place)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument("--records", type=int, help="how many records")
    size.add_argument("--bytes", type=int, help="about how many bytes")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("output")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    pool = [location(rng) for _ in range(20000)]
    directory = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(directory, exist_ok=True)

    written = 0
    records = 0
    with open(args.output, "wb") as out:
        while True:
            if args.records is not None and records >= args.records:
                break
            if args.bytes is not None and written >= args.bytes:
                break
            # Lines go out in batches: a 1 GB file takes a minute, not ten.
            batch = 10000
            if args.records is not None:
                batch = min(batch, args.records - records)
            chunk = "".join(record(rng, pool, records + i)
                            for i in range(batch)).encode("ascii")
            out.write(chunk)
            written += len(chunk)
            records += batch
        out.write(b"\x1a")
    print("%s: %d records, %d bytes" % (args.output, records, written + 1))


if __name__ == "__main__":
    main()
