#!/usr/bin/env python3
"""Writes a made-up area-code file in the layout of AC.DAT, for benchmarks.

Each record is a three-digit code, a comma and a location; a location that
holds a comma is quoted. Lines end in CR LF, and a byte 26 ends the file.
The same seed always gives the same file.

  make_ac_dat.py --records 1000000 /tmp/zonedex-bench-1m/AC.DAT
  make_ac_dat.py --bytes 1000000000 /tmp/zonedex-bench-1g/AC.DAT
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


def record(rng, pool):
    code = rng.randint(201, 989)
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
            chunk = "".join(record(rng, pool) for _ in range(batch)).encode("ascii")
            out.write(chunk)
            written += len(chunk)
            records += batch
        out.write(b"\x1a")
    print("%s: %d records, %d bytes" % (args.output, records, written + 1))


if __name__ == "__main__":
    main()
