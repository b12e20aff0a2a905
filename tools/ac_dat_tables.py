"""The tables written by hand that tools/make_ac_dat.py adds to what its
two sources hold.

The full names of the members, states and provinces; repairs of names the
geocoding spells short or wrong; the capitals and largest towns of the
members outside the United States and Canada; every overlay with the code
or codes whose area it shares; the codes whose one whole-code name is right;
the cities that lead a code's list; the parts of larger places and the
places left out; the codes announced but not yet accepted; and the texts of
the non-geographic codes. docs/DATA.md says where each entry comes from.
The rules that use them are in make_ac_dat.py; its tests give it small
tables of their own.
"""

from __future__ import annotations

# The members of the plan, by their region code in the metadata.
COUNTRY_NAMES = {
    "US": "United States", "CA": "Canada",
    "AG": "Antigua and Barbuda", "AI": "Anguilla", "AS": "American Samoa",
    "BB": "Barbados", "BM": "Bermuda", "BS": "Bahamas", "DM": "Dominica",
    "DO": "Dominican Republic", "GD": "Grenada", "GU": "Guam",
    "JM": "Jamaica", "KN": "Saint Kitts and Nevis", "KY": "Cayman Islands",
    "LC": "Saint Lucia", "MP": "Northern Mariana Islands",
    "MS": "Montserrat", "PR": "Puerto Rico", "SX": "Sint Maarten",
    "TC": "Turks and Caicos Islands", "TT": "Trinidad and Tobago",
    "VC": "Saint Vincent and the Grenadines",
    "VG": "British Virgin Islands", "VI": "US Virgin Islands",
}
# The members whose codes the geocoding places in states and provinces.
STATE_COUNTRIES = frozenset({"US", "CA"})

# The two-letter codes of the source's "City, ST" places.
REGION_BY_CODE = {
    "AL": "Alabama", "AK": "Alaska", "AZ": "Arizona", "AR": "Arkansas",
    "CA": "California", "CO": "Colorado", "CT": "Connecticut",
    "DE": "Delaware", "DC": "District of Columbia", "FL": "Florida",
    "GA": "Georgia", "HI": "Hawaii", "ID": "Idaho", "IL": "Illinois",
    "IN": "Indiana", "IA": "Iowa", "KS": "Kansas", "KY": "Kentucky",
    "LA": "Louisiana", "ME": "Maine", "MD": "Maryland",
    "MA": "Massachusetts", "MI": "Michigan", "MN": "Minnesota",
    "MS": "Mississippi", "MO": "Missouri", "MT": "Montana",
    "NE": "Nebraska", "NV": "Nevada", "NH": "New Hampshire",
    "NJ": "New Jersey", "NM": "New Mexico", "NY": "New York",
    "NC": "North Carolina", "ND": "North Dakota", "OH": "Ohio",
    "OK": "Oklahoma", "OR": "Oregon", "PA": "Pennsylvania",
    "RI": "Rhode Island", "SC": "South Carolina", "SD": "South Dakota",
    "TN": "Tennessee", "TX": "Texas", "UT": "Utah", "VT": "Vermont",
    "VA": "Virginia", "WA": "Washington", "WV": "West Virginia",
    "WI": "Wisconsin", "WY": "Wyoming",
    "PR": "Puerto Rico", "VI": "US Virgin Islands", "GU": "Guam",
    "AS": "American Samoa", "MP": "Northern Mariana Islands",
    "AB": "Alberta", "BC": "British Columbia", "MB": "Manitoba",
    "NB": "New Brunswick", "NL": "Newfoundland and Labrador",
    "NS": "Nova Scotia", "NT": "Northwest Territories", "NU": "Nunavut",
    "ON": "Ontario", "PE": "Prince Edward Island", "QC": "Quebec",
    "SK": "Saskatchewan", "YT": "Yukon",
}
# The provinces and territories of Canada among them; the others are the
# states, territories and district of the United States.
CANADIAN_REGION_CODES = frozenset({
    "AB", "BC", "MB", "NB", "NL", "NS", "NT", "NU", "ON", "PE", "QC", "SK",
    "YT"})

# Region names as the source writes them, where they differ from ours.
REGION_NAME_FIXES = {
    "British Colombia": "British Columbia",
    "Washington State": "Washington",
}

# Whole-region places that also name a city.
CITY_REGION_PLACES = {
    "Washington D.C.": ("Washington", "District of Columbia"),
}

# City names the source shortens past recognition.
CITY_NAME_FIXES = {
    "New York": "New York City (Manhattan)",  # the postal New York, NY
    "Chtamstths": "Charlotte Amalie",
    "Philcmpbll": "Phil Campbell",
    "Jemiison": "Jemison",
    "Bainbridge Isle": "Bainbridge Island",
    "Hilton Head Isle": "Hilton Head Island",
    "Abaco Island": "Abaco",
    # As the places write themselves, and as the file writes other Saints.
    "Lasalle": "LaSalle",
    "Saint Cloud": "St. Cloud",
}

# Words the source abbreviates in city names ("Arlington Hts").
CITY_WORD_FIXES = {
    "N": "North", "Mt": "Mount", "Hts": "Heights", "Twp": "Township",
    "Spgs": "Springs", "Bch": "Beach", "Jct": "Junction", "Vly": "Valley",
    "Mls": "Mills", "Slphr": "Sulphur",
}

# The capitals and largest towns of the members outside the states and
# Canada, which the geocoding knows only in part (it names Negril but not
# Kingston for Jamaica): they come first, the geocoding's own places after.
MEMBER_CITIES = {
    242: ["Nassau", "Freeport"], 246: ["Bridgetown"], 264: ["The Valley"],
    268: ["St. John's"], 284: ["Road Town"],
    340: ["Charlotte Amalie", "Christiansted", "Frederiksted"],
    345: ["George Town"], 441: ["Hamilton"], 473: ["St. George's"],
    649: ["Cockburn Town"], 658: ["Kingston", "Montego Bay", "Spanish Town"],
    664: ["Brades"], 670: ["Saipan"], 671: ["Hagatna"],
    684: ["Pago Pago"], 721: ["Philipsburg"], 758: ["Castries"],
    767: ["Roseau"], 784: ["Kingstown"],
    787: ["San Juan", "Bayamon", "Ponce", "Carolina", "Caguas"],
    809: ["Santo Domingo", "Santiago"], 829: ["Santo Domingo", "Santiago"],
    849: ["Santo Domingo", "Santiago"],
    868: ["Port of Spain", "San Fernando"], 869: ["Basseterre"],
    876: ["Kingston", "Montego Bay", "Spanish Town"],
    939: ["San Juan", "Bayamon", "Ponce", "Carolina", "Caguas"],
}

# Islands that the geocoding names where their main town is meant: the
# island is left out when its town is already listed (the Bahamas speak of
# Eleuthera and Exuma, but of Nassau rather than New Providence).
ISLAND_TOWNS = {
    "New Providence": "Nassau",
    "Grand Bahama": "Freeport",
    "St. Croix": "Christiansted",
}

# Every overlay code of the plan, with the code whose area it shares, or
# the codes when it shares the areas of several (a code laid over a whole
# province shares those of all the province's older codes). An overlay
# lists the cities of its parent, whatever few exchanges the geocoding
# names for it: its first exchanges are a poor sample of its area.
OVERLAID_CODE = {
    # United States
    220: 740, 223: 717, 224: 847, 227: 301, 234: 330, 235: 573, 240: 301,
    267: 215, 272: 570, 274: 920, 279: 916, 283: 513, 324: 904, 326: 937,
    327: 870, 329: 845, 331: 630, 332: 212, 339: 781, 341: 510,
    346: (713, 281), 347: 718, 350: 209, 351: 978, 353: 608, 363: 516,
    364: 270, 369: 707, 380: 614, 385: 801, 424: 310, 430: 903, 442: 760,
    443: 410, 445: 215, 447: 217, 448: 850, 458: 541, 463: 317, 464: 708,
    469: 214, 470: (404, 770), 472: 910, 475: 203, 484: 610, 531: 402,
    534: 715, 539: 918, 551: 201, 557: 314, 564: 360, 567: 419, 571: 703,
    572: 405, 582: 814, 628: 415, 629: 615, 640: 609, 645: 305, 646: 212,
    656: 813, 657: 714, 659: 205, 667: 410, 669: 408, 678: (404, 770),
    680: 315, 681: 304, 682: 817, 686: 804, 689: 407, 720: 303, 725: 702,
    726: 210, 728: 561, 730: 618, 737: 512, 738: 213, 743: 336, 747: 818,
    748: 970, 754: 954, 762: 706, 769: 601, 771: 202, 774: 508, 779: 815,
    786: 305, 820: 805, 821: 864, 826: 540, 832: (713, 281), 835: 610,
    838: 518, 839: 803, 840: 909, 848: 732, 854: 843, 857: 617, 862: 973,
    872: 312, 878: 412, 917: 718, 929: 718, 930: 812, 934: 631, 938: 256,
    943: (404, 770), 945: 214, 947: 248, 948: 757, 959: 860, 971: 503,
    975: 816, 980: 704, 983: 303, 984: 919, 986: 208,
    # In service, announced, not accepted by libphonenumber-js yet
    # (ANNOUNCED_CODES).
    357: 559, 436: 440, 457: 318, 483: 334, 624: 716, 679: 313, 729: 423,
    861: 309,
    # Canada
    226: 519, 236: (604, 250), 249: 705, 257: (604, 250), 263: 514,
    289: 905, 343: 613, 354: 450, 365: 905, 367: 418, 368: (403, 780),
    382: 519, 428: 506, 431: 204, 437: 416, 438: 514, 468: 819, 474: 306,
    548: 519, 579: 450, 581: 418, 584: 204, 587: (403, 780), 639: 306,
    647: 416, 672: (604, 250), 683: 705, 742: 905, 753: 613,
    778: (604, 250), 782: 902, 825: (403, 780), 873: 819, 879: 709,
    942: 416,
}

# Codes whose geocoding gives one name for the whole code, and that name is
# the right one: the older code of a city that fills it.
WHOLE_CODE_NAME_RIGHT = frozenset({202, 210, 212, 213, 312, 773})

# Cities that lead a code's list where the exchange counts put a smaller
# place first. Checked for every code: where a larger city of the state or
# province (by its census population) has at least half the exchanges of
# the code's first city, it leads. 450 leads with Laval, the largest city
# of its area by far, whatever its few exchanges; 763 names the suburbs
# north-west of Minneapolis, which the geocoding files under smaller towns.
# The geocoding files other large places under a neighbour, which then
# lead by hand: 440's Parma (under Cleveland, which is 216), 516's
# Hempstead, Levittown and Freeport and 631's Huntington, Brentwood and
# Islip (the towns and hamlets of Long Island), 405's Moore and Midwest City
# (under Oklahoma City), 901's Bartlett and Germantown (under Memphis),
# 206's Shoreline and Burien, 712's Storm Lake and Le Mars. 867 names the
# capital of each territory (Iqaluit, not Dawson); 917, laid over all five
# boroughs of New York City, names Manhattan before the four of 718.
LEADING_CITIES = {
    203: ["Bridgeport"], 206: ["Seattle", "Shoreline", "Burien"], 219: ["Hammond"], 248: ["Troy"], 254: ["Killeen"],
    301: ["Silver Spring"],
    405: ["Oklahoma City", "Norman", "Edmond", "Moore", "Midwest City"],
    434: ["Lynchburg"], 440: ["Parma", "Lorain", "Elyria", "Mentor"],
    450: ["Laval"],
    479: ["Fayetteville"], 480: ["Mesa"],
    516: ["Hempstead", "Levittown", "Freeport"], 530: ["Chico"],
    561: ["West Palm Beach"], 631: ["Huntington", "Brentwood", "Islip"],
    636: ["O'Fallon"], 650: ["San Mateo"],
    662: ["Southaven"], 703: ["Arlington"], 705: ["Greater Sudbury"],
    708: ["Cicero"],
    712: ["Sioux City", "Council Bluffs", "Spencer", "Storm Lake", "Le Mars"],
    717: ["Lancaster"], 724: ["New Castle"],
    732: ["Edison"], 760: ["Oceanside"],
    763: ["Brooklyn Park", "Plymouth", "Maple Grove", "Coon Rapids"],
    770: ["Atlanta"], 781: ["Lynn"], 802: ["Burlington"], 805: ["Oxnard"],
    806: ["Lubbock"], 847: ["Elgin"], 850: ["Tallahassee"],
    867: ["Whitehorse", "Yellowknife", "Iqaluit"],
    901: ["Memphis", "Bartlett", "Collierville", "Germantown"],
    910: ["Fayetteville"], 913: ["Overland Park"], 914: ["Yonkers"],
    917: ["Manhattan"], 925: ["Concord"], 928: ["Yuma"],
}

# Geographic codes that the metadata accepts but the geocoding does not
# name yet, with the region as far as the sources say it; a code is taken
# out of this table once the geocoding names it.
UNGEOCODED_REGIONS = {
    273: "Canada",
}

# Places the geocoding names that are parts of a larger place, by region:
# the part's exchanges count for the whole, which is named instead (a
# municipality merged into a city is named by the city it is now).
PLACE_PARTS: dict[str, dict[str, str]] = {
    # Queens, which the geocoding names by its post offices.
    "New York": {
        "Jamaica": "Queens", "Flushing": "Queens", "Long Island City": "Queens",
        "Far Rockaway": "Queens", "Elmhurst": "Queens",
    },
    # Chicoutimi, Jonquiere and La Baie merged into Saguenay in 2002.
    "Quebec": {
        "Chicoutimi": "Saguenay", "Jonquiere": "Saguenay", "La Baie": "Saguenay",
    },
    # Valencia is a part of the city of Santa Clarita.
    "California": {"Valencia": "Santa Clarita"},
}

# Places left out of one code's list, each for its reason.
LEFT_OUT_PLACES: dict[int, frozenset[str]] = {
    # The geocoding names 440's suburbs by the post office of Cleveland,
    # whose own code is 216.
    440: frozenset({"Cleveland"}),
    # Small towns whose names read as a large city of another state, or as
    # a word rather than a place.
    712: frozenset({"Akron"}),
    936: frozenset({"Montgomery", "Center"}),
}

# Geographic codes in service that libphonenumber-js does not accept yet,
# with their member, each added only when a source confirms that it is in
# service (docs/DATA.md names the sources). Such a code is not geocoded
# either, so it needs a line in OVERLAID_CODE or UNGEOCODED_REGIONS. The
# script fails once the metadata accepts the code; it is taken out of this
# table then.
ANNOUNCED_CODES: dict[int, str] = {
    357: "US",  # over 559, California, from March 2025
    436: "US",  # over 440, Ohio, from March 2024
    457: "US",  # over 318, Louisiana, from September 2025
    483: "US",  # over 334, Alabama, from February 2026
    624: "US",  # over 716, New York, from September 2023
    679: "US",  # over 313, Michigan, from November 2025
    729: "US",  # over 423, Tennessee, from September 2025
    861: "US",  # over 309, Illinois, from February 2023
}

# Codes that belong to no place, by what libphonenumber-js calls them: a
# code that the United States accept (with most or all other members), and
# one that only Canada accepts.
NON_GEOGRAPHIC_TEXTS = {
    "toll-free": "Toll-free: United States, Canada and the Caribbean",
    "premium-rate":
        "Premium-rate services (pay-per-call): United States and Canada",
    "personal": "Personal communications services (non-geographic)",
}
CANADIAN_NON_GEOGRAPHIC_TEXTS = {
    "personal": "Canada: personal communications services (non-geographic)",
    "voip": "Canada: non-geographic services (VoIP)",
}

# Codes of the plan that libphonenumber-js does not accept as the start of
# a number of its types, kept by hand.
EXTRA_CODES = {
    700: "Interexchange carrier services (non-geographic)",
    710: "United States: government emergency telecommunications (GETS)",
}
