"""Tests of the rules of tools/make_ac_dat.py, on small sources and tables of
their own: the overlays and their parents, the cities that lead, the parts
of larger places and the places left out, the islands of the members, the
codes announced before the metadata accepts them, and the files written.

Run by CTest (AcDatGenerator.Rules), or alone:
  python3 -m unittest discover -s tools/tests
"""

from __future__ import annotations

import contextlib
import io
import json
import pathlib
import struct
import sys
import tempfile
import types
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import ac_dat_tables  # noqa: E402
import make_ac_dat as generator  # noqa: E402


def tables(**changes) -> types.SimpleNamespace:
    """The real names of the members, regions and non-geographic codes,
    every hand list empty, then the changes."""
    base = dict(
        COUNTRY_NAMES=ac_dat_tables.COUNTRY_NAMES,
        STATE_COUNTRIES=ac_dat_tables.STATE_COUNTRIES,
        REGION_BY_CODE=ac_dat_tables.REGION_BY_CODE,
        CANADIAN_REGION_CODES=ac_dat_tables.CANADIAN_REGION_CODES,
        REGION_NAME_FIXES={}, CITY_REGION_PLACES={}, CITY_NAME_FIXES={},
        CITY_WORD_FIXES={}, MEMBER_CITIES={}, ISLAND_TOWNS={},
        OVERLAID_CODE={}, WHOLE_CODE_NAME_RIGHT=frozenset(),
        LEADING_CITIES={}, PLACE_PARTS={}, LEFT_OUT_PLACES={},
        UNGEOCODED_REGIONS={}, ANNOUNCED_CODES={},
        NON_GEOGRAPHIC_TEXTS=ac_dat_tables.NON_GEOGRAPHIC_TEXTS,
        CANADIAN_NON_GEOGRAPHIC_TEXTS=(
            ac_dat_tables.CANADIAN_NON_GEOGRAPHIC_TEXTS),
        EXTRA_CODES={},
    )
    unknown = set(changes) - set(base)
    if unknown:
        raise AssertionError(f"no such table: {sorted(unknown)}")
    base.update(changes)
    return types.SimpleNamespace(**base)


def metadata(codes_by_member: dict[str, list[int]]) -> dict:
    """The metadata of members whose fixed-line and mobile numbers begin
    with the codes given, in the form of libphonenumber-js's
    metadata.max.json."""
    countries = {}
    for member, codes in codes_by_member.items():
        fixed = "(?:" + "|".join(str(code) for code in codes) + ")[2-9]\\d{6}"
        number_types = [[fixed, [10]], ["", [10]]]
        countries[member] = [1, "011", "[2-9]\\d{9}", [10], 0, 0, 0, 0, 0, 0,
                             0, number_types]
    return {"country_calling_codes": {"1": list(codes_by_member)},
            "countries": countries}


def geocoding(whole: dict[int, str],
              places: dict[int, dict[str, int]]) -> dict[str, str]:
    """Geocoding keys: each code's whole-code name, and for each place as
    many one-exchange keys as it has exchanges."""
    keys = {str(code): name for code, name in whole.items()}
    for code, counts in places.items():
        exchange = 200
        for place, count in counts.items():
            for _ in range(count):
                keys[f"{code}{exchange}"] = place
                exchange += 1
    return keys


def build(codes_by_member, whole, places, **table_changes):
    sources = types.SimpleNamespace(metadata=metadata(codes_by_member),
                                    geocodes=geocoding(whole, places))
    with contextlib.redirect_stderr(io.StringIO()):
        return generator.build_locations(sources, tables(**table_changes))


# Peoria's code, with enough exchanges of its own, and others of other
# states for the tests that need them.
ILLINOIS = {309: "Illinois"}
PEORIA = {309: {"Peoria, IL": 6, "Bloomington, IL": 3, "Moline, IL": 2}}


class FixtureTest(unittest.TestCase):
    def test_the_small_tables_have_every_table_of_the_real_module(self):
        real = {name for name in vars(ac_dat_tables)
                if name.isupper() and not name.startswith("_")}
        self.assertEqual(set(vars(tables())), real)


class OverlayTest(unittest.TestCase):
    def test_an_overlay_lists_its_parents_cities_not_its_own_few(self):
        locations, _ = build(
            {"US": [309, 861]}, {**ILLINOIS, 861: "Illinois"},
            {**PEORIA, 861: {"Galesburg, IL": 1}},
            OVERLAID_CODE={861: 309})
        self.assertEqual(locations[861],
                         "Illinois: Peoria, Bloomington, Moline")
        self.assertEqual(locations[861], locations[309])

    def test_an_overlay_of_several_codes_merges_their_exchanges(self):
        locations, _ = build(
            {"US": [713, 281, 832]}, {713: "Texas", 281: "Texas"},
            {713: {"Houston, TX": 5, "Pasadena, TX": 2},
             281: {"Houston, TX": 3, "Spring, TX": 4}},
            OVERLAID_CODE={832: (713, 281)})
        self.assertEqual(locations[832], "Texas: Houston, Spring, Pasadena")

    def test_an_overlay_must_lie_over_an_accepted_code_that_is_no_overlay(self):
        cases = {
            "over an overlay": dict(OVERLAID_CODE={861: 309, 309: 217}),
            "over a code not accepted": dict(OVERLAID_CODE={861: 217}),
        }
        for name, changes in cases.items():
            with self.subTest(name), self.assertRaisesRegex(
                    generator.DataError, "itself an overlay or no accepted"):
                build({"US": [217, 309, 861]} if "over an overlay" == name
                      else {"US": [309, 861]},
                      ILLINOIS, PEORIA, **changes)

    def test_an_overlay_in_another_state_than_its_parent_fails(self):
        with self.assertRaisesRegex(generator.DataError, "the code it overlays"):
            build({"US": [309, 470]}, {**ILLINOIS, 470: "Georgia"},
                  {**PEORIA, 470: {"Atlanta, GA": 2}},
                  OVERLAID_CODE={470: 309})


class CityRuleTest(unittest.TestCase):
    def test_leading_cities_come_first_then_the_others_by_exchanges(self):
        locations, _ = build({"US": [309]}, ILLINOIS, PEORIA,
                             LEADING_CITIES={309: ["Bloomington", "Normal"]})
        self.assertEqual(locations[309],
                         "Illinois: Bloomington, Normal, Peoria, Moline")

    def test_at_most_five_cities_and_72_characters(self):
        many = {309: {f"Town{n}, IL": 10 - n for n in range(8)}}
        locations, _ = build({"US": [309]}, ILLINOIS, many)
        self.assertEqual(locations[309],
                         "Illinois: Town0, Town1, Town2, Town3, Town4")
        long = {309: {"A" * 30 + ", IL": 3, "B" * 25 + ", IL": 2,
                      "C" * 5 + ", IL": 1}}
        locations, _ = build({"US": [309]}, ILLINOIS, long)
        # Region, ": ", 30, ", ", 25 is 69; ", CCCCC" would make 76.
        self.assertEqual(locations[309],
                         "Illinois: " + "A" * 30 + ", " + "B" * 25)

    def test_a_code_with_few_exchanges_needs_a_table_that_says_what_it_is(self):
        thin = {312: {"Chicago, IL": 5}}
        with self.assertRaisesRegex(generator.DataError, "exchanges only"):
            build({"US": [312]}, {312: "Illinois"}, thin)
        locations, _ = build({"US": [312]}, {312: "Illinois"}, thin,
                             WHOLE_CODE_NAME_RIGHT=frozenset({312}))
        self.assertEqual(locations[312], "Illinois: Chicago")

    def test_parts_count_for_their_place_and_townships_for_their_town(self):
        locations, _ = build(
            {"US": [718, 810]}, {718: "New York", 810: "Michigan"},
            {718: {"Brooklyn, NY": 4, "Jamaica, NY": 3, "Flushing, NY": 2,
                   "Bronx, NY": 3},
             810: {"Flint, MI": 4, "Flint Township, MI": 3,
                   "Burton, MI": 5}},
            PLACE_PARTS={"New York": {"Jamaica": "Queens",
                                      "Flushing": "Queens"}})
        self.assertEqual(locations[718], "New York: Queens, Brooklyn, Bronx")
        self.assertEqual(locations[810], "Michigan: Flint, Burton")

    def test_a_place_of_another_region_with_a_parts_name_is_left_as_it_is(self):
        locations, _ = build(
            {"US": [309]}, ILLINOIS,
            {309: {"Peoria, IL": 6, "Jamaica, IL": 4}},
            PLACE_PARTS={"New York": {"Jamaica": "Queens"}})
        self.assertEqual(locations[309], "Illinois: Peoria, Jamaica")

    def test_places_left_out_are_not_named_and_the_next_ones_move_up(self):
        locations, _ = build(
            {"US": [440]}, {440: "Ohio"},
            {440: {"Cleveland, OH": 9, "Lorain, OH": 3, "Elyria, OH": 2}},
            LEFT_OUT_PLACES={440: frozenset({"Cleveland"})})
        self.assertEqual(locations[440], "Ohio: Lorain, Elyria")

    def test_names_are_written_out_and_accents_dropped(self):
        locations, _ = build(
            {"CA": [418]}, {418: "Quebec"},
            {418: {"Québec City, QC": 5, "Lévis, QC": 2, "Mt Joli, QC": 1}},
            CITY_NAME_FIXES={"Québec City": "Quebec City"},
            CITY_WORD_FIXES={"Mt": "Mont"})
        self.assertEqual(locations[418], "Quebec: Quebec City, Levis, Mont Joli")


class IslandTest(unittest.TestCase):
    def test_a_town_stands_for_its_island_and_comes_first(self):
        locations, _ = build(
            {"BS": [242]}, {}, {242: {"New Providence": 4, "Eleuthera": 3,
                                      "Grand Bahama": 2, "Exuma": 1}},
            MEMBER_CITIES={242: ["Nassau", "Freeport"]},
            ISLAND_TOWNS={"New Providence": "Nassau",
                          "Grand Bahama": "Freeport"})
        self.assertEqual(locations[242],
                         "Bahamas: Nassau, Freeport, Eleuthera, Exuma")

    def test_a_member_is_named_by_its_country_whatever_the_geocoding_says(self):
        locations, _ = build({"JM": [876]}, {876: "Jamaica"},
                             {876: {"Negril": 1}},
                             MEMBER_CITIES={876: ["Kingston"]})
        self.assertEqual(locations[876], "Jamaica: Kingston, Negril")


class AnnouncedCodeTest(unittest.TestCase):
    def test_an_announced_overlay_has_its_parents_places_but_is_not_listed(self):
        locations, accepted = build(
            {"US": [309]}, ILLINOIS, PEORIA,
            ANNOUNCED_CODES={861: "US"}, OVERLAID_CODE={861: 309})
        self.assertEqual(locations[861], locations[309])
        self.assertNotIn(861, accepted)
        self.assertIn(309, accepted)

    def test_an_announced_code_needs_a_parent_or_a_region(self):
        with self.assertRaisesRegex(generator.DataError,
                                    "not in the geocoding"):
            build({"US": [309]}, ILLINOIS, PEORIA,
                  ANNOUNCED_CODES={861: "US"})
        locations, _ = build({"CA": [204]}, {204: "Manitoba"},
                             {204: {"Winnipeg, MB": 9}},
                             ANNOUNCED_CODES={273: "CA"},
                             UNGEOCODED_REGIONS={273: "Canada"})
        self.assertEqual(locations[273], "Canada")

    def test_an_announced_code_of_no_member_fails(self):
        with self.assertRaisesRegex(generator.DataError, "no member"):
            build({"US": [309]}, ILLINOIS, PEORIA,
                  ANNOUNCED_CODES={861: "XX"}, OVERLAID_CODE={861: 309})

    def test_it_fails_once_the_metadata_accepts_an_announced_code(self):
        with self.assertRaisesRegex(generator.DataError,
                                    "861 is accepted now"):
            build({"US": [309, 861]}, ILLINOIS, PEORIA,
                  ANNOUNCED_CODES={861: "US"}, OVERLAID_CODE={861: 309})

    def test_a_code_without_geocoding_once_geocoded_fails(self):
        with self.assertRaisesRegex(generator.DataError, "geocoded now"):
            build({"CA": [273]}, {273: "Manitoba"},
                  {273: {"Winnipeg, MB": 9}},
                  UNGEOCODED_REGIONS={273: "Canada"})


class RealTablesTest(unittest.TestCase):
    """The shipped tables hold together before any source is read."""

    def test_announced_codes_are_overlays_or_have_a_region(self):
        for code in ac_dat_tables.ANNOUNCED_CODES:
            with self.subTest(code):
                self.assertTrue(code in ac_dat_tables.OVERLAID_CODE
                                or code in ac_dat_tables.UNGEOCODED_REGIONS)

    def test_no_overlay_lies_over_an_overlay(self):
        for code in ac_dat_tables.OVERLAID_CODE:
            for parent in generator.overlay_parents(code, ac_dat_tables):
                with self.subTest(code):
                    self.assertNotIn(parent, ac_dat_tables.OVERLAID_CODE)

    def test_leading_cities_fit_and_repeat_no_city(self):
        for code, cities in ac_dat_tables.LEADING_CITIES.items():
            with self.subTest(code):
                self.assertLessEqual(len(cities), generator.MAX_CITIES)
                self.assertEqual(len(set(cities)), len(cities))


def bson(fields: dict[str, str]) -> bytes:
    """A BSON document of string fields."""
    body = b""
    for name, value in fields.items():
        encoded = value.encode("utf-8") + b"\x00"
        body += b"\x02" + name.encode("utf-8") + b"\x00" + \
            struct.pack("<i", len(encoded)) + encoded
    return struct.pack("<i", len(body) + 5) + body + b"\x00"


class WrittenFilesTest(unittest.TestCase):
    """main() over two package folders laid out as npm unpacks them."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = pathlib.Path(folder.name)
        self.output = self.root / "AC.DAT"
        self.codes = self.root / "codes.txt"

    def packages(self, codes: list[int]) -> list[str]:
        js = self.root / "js" / "package"
        js.mkdir(parents=True, exist_ok=True)
        (js / "metadata.max.json").write_text(json.dumps(metadata({"US": codes})))
        (js / "package.json").write_text('{"version": "1.0.0"}')
        (js / "CHANGELOG.md").write_text("Updated metadata to version 9.0.1\n")
        geo = self.root / "geo" / "package"
        (geo / "resources/geocodes/en").mkdir(parents=True, exist_ok=True)
        (geo / "resources/geocodes/en/1.bson").write_bytes(bson(geocoding(
            {309: "Illinois"},
            {309: {"Peoria, IL": 6, "Bloomington, IL": 3},
             212: {"New York, NY": 9}})))
        (geo / "package.json").write_text('{"version": "2.0.0"}')
        return [str(js.parent), str(geo.parent),
                "--output", str(self.output), "--codes", str(self.codes)]

    def run_main(self, arguments: list[str], **table_changes) -> tuple[int, str]:
        errors = io.StringIO()
        with contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(errors):
            status = generator.main(arguments, tables(**table_changes))
        return status, errors.getvalue()

    def test_records_are_quoted_where_they_hold_a_comma_and_end_with_cr_lf(self):
        status, errors = self.run_main(
            self.packages([309]), EXTRA_CODES={700: "Carrier services"},
            ANNOUNCED_CODES={861: "US"}, OVERLAID_CODE={861: 309})
        self.assertEqual(status, 0, errors)
        self.assertEqual(self.output.read_bytes(),
                         b'309,"Illinois: Peoria, Bloomington"\r\n'
                         b'700,Carrier services\r\n'
                         b'861,"Illinois: Peoria, Bloomington"\r\n')
        codes = self.codes.read_text()
        self.assertIn("libphonenumber-js 1.0.0 (libphonenumber 9.0.1)", codes)
        # Only what the metadata accepts, not the announced code.
        self.assertEqual(codes.splitlines()[3:], ["309 fixed-line+mobile US"])
        # The geocoded code that the metadata does not accept is said.
        self.assertIn("not accepted (left out): 212", errors)

    def test_nothing_is_written_once_the_metadata_accepts_an_announced_code(self):
        status, errors = self.run_main(
            self.packages([309, 861]),
            ANNOUNCED_CODES={861: "US"}, OVERLAID_CODE={861: 309})
        self.assertEqual(status, 1)
        self.assertIn("861 is accepted now: take it out of the announced codes",
                      errors)
        self.assertFalse(self.output.exists())
        self.assertFalse(self.codes.exists())


if __name__ == "__main__":
    unittest.main()
