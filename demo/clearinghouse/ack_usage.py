"""Holds a 999, a 277CA or a lone TA1 against the usage of the 005010X231A1
and 005010X214 guides, as far as the demo clearinghouse writes them: the
envelope and its counts, each element's type, length and codes, the loops'
order, and the counts the answers state of themselves. Returns the problems
found; an empty list is an answer a receiving front end would take."""
import datetime
import re

# Element formats by segment: "type min max [codes]" for each position; a
# composite lists its components with "|". Types: AN text, ID code, N0
# integer, R decimal, DT date, TM time, BL text that may be blank.
IK5_CODES = "1 2 3 4 5 6 7 8 9 10 11 12 13 15 16 17 18 19 23 24 25 26 27 I5 I6"
AK9_CODES = "1 2 3 4 5 6 10 11 12 13 14 15 16 17 18 19 23 24 25 26"
FORMATS = {
    "GS": ["ID 2 2 FA HN", "AN 2 15", "AN 2 15", "DT 8 8", "TM 4 8", "N0 1 9", "ID 1 2 X",
           "AN 1 12 005010X231A1 005010X214"],
    "ST": ["ID 3 3 999 277", "AN 4 9", "AN 1 35 005010X231A1 005010X214"],
    "SE": ["N0 1 10", "AN 4 9"],
    "GE": ["N0 1 6", "N0 1 9"],
    "IEA": ["N0 1 5", "N0 9 9"],
    "TA1": ["N0 9 9", "DT 6 6", "TM 4 4", "ID 1 1 A E R",
            "ID 3 3 " + " ".join("%03d" % n for n in range(32))],
    "AK1": ["ID 2 2 BE HB HC HI HN HP HR HS RA", "N0 1 9", "AN 1 12"],
    "AK2": ["ID 3 3 270 271 276 277 278 820 834 835 837", "AN 4 9", "AN 1 12"],
    "IK3": ["ID 2 3", "N0 1 6", "AN 1 4", "ID 1 3 1 2 3 4 5 6 7 8 I4 I6 I7 I8 I9"],
    "CTX": ["AN 1 35|AN 1 35"],
    "IK4": ["N0 1 2|N0 1 2|N0 1 4", "N0 1 4", "ID 1 3 1 2 3 4 5 6 7 8 9 10 12 13 I10 I11 I12 I13 I6 I9",
            "AN 1 99"],
    "IK5": ["ID 1 1 A E M R W X"] + ["ID 1 3 " + IK5_CODES] * 5,
    "AK9": ["ID 1 1 A E M P R W X", "N0 1 6", "N0 1 6", "N0 1 6"] + ["ID 1 3 " + AK9_CODES] * 5,
    "BHT": ["ID 4 4 0085", "ID 2 2 08", "AN 1 50", "DT 8 8", "TM 4 8", "ID 2 2 TH"],
    "HL": ["AN 1 12", "AN 1 12", "ID 1 2 20 21 19 PT", "ID 1 1 0 1"],
    "NM1": ["ID 2 3", "ID 1 1 1 2", "AN 1 60", "AN 1 35", "AN 1 25", "AN 1 10", "AN 1 10", "ID 1 2", "AN 2 80"],
    "TRN": ["ID 1 2 1 2", "AN 1 50"],
    "DTP": ["ID 3 3", "ID 2 3 D8 RD8", "AN 1 35"],
    "STC": ["AN 1 30|AN 1 30|ID 2 3", "DT 8 8", "ID 1 2 U WQ", "R 1 18"],
    "QTY": ["ID 2 2", "R 1 15"],
    "AMT": ["ID 1 3", "R 1 18"],
    "REF": ["ID 2 3", "AN 1 50"],
}

# ISA02 and ISA04 are all blanks without a qualifier: the text type that may be blank.
ISA_FORMAT = ["ID 2 2 00", "BL 10 10", "ID 2 2 00", "BL 10 10", "ID 2 2 01 14 20 27 28 29 30 33 ZZ", "AN 15 15",
              "ID 2 2 01 14 20 27 28 29 30 33 ZZ", "AN 15 15", "DT 6 6", "TM 4 4", "AN 1 1", "ID 5 5 00501",
              "N0 9 9", "ID 1 1 0 1", "ID 1 1 P T", "AN 1 1"]

# 277CA usage by hierarchical level (HL03): the elements that must be there,
# the ones the guide does not use, and the codes each level allows.
LEVELS_277 = {"20": "A", "21": "B", "19": "C", "PT": "D"}
USAGE_277 = {
    ("HL", "A"): {"required": [1, 3, 4], "unused": [2], "codes": {4: ["1"]}},
    ("HL", "B"): {"required": [1, 2, 3, 4], "codes": {4: ["0", "1"]}},
    ("HL", "C"): {"required": [1, 2, 3, 4], "codes": {4: ["1"]}},
    ("HL", "D"): {"required": [1, 2, 3], "unused": [4]},
    ("NM1", "A"): {"required": [1, 2, 3, 8, 9], "unused": [4, 5, 6, 7, 10, 11, 12],
                   "codes": {1: ["AY", "PR"], 2: ["2"], 8: ["46", "FI", "PI", "XV"]}},
    ("NM1", "B"): {"required": [1, 2, 3, 8, 9], "unused": [6, 7, 10, 11, 12], "codes": {1: ["41"], 8: ["46"]}},
    ("NM1", "C"): {"required": [1, 2, 3, 8, 9], "unused": [10, 11], "codes": {1: ["85"], 8: ["FI", "SV", "XX"]}},
    ("NM1", "D"): {"required": [1, 2, 3, 8, 9], "unused": [10, 11], "codes": {1: ["QC"], 2: ["1"], 8: ["II", "MI"]}},
    ("TRN", "A"): {"required": [1, 2], "unused": [3, 4], "codes": {1: ["1"]}},
    ("TRN", "B"): {"required": [1, 2], "unused": [3, 4], "codes": {1: ["2"]}},
    ("TRN", "C"): {"required": [1, 2], "unused": [3, 4], "codes": {1: ["1"]}},
    ("TRN", "D"): {"required": [1, 2], "unused": [3, 4], "codes": {1: ["2"]}},
    ("DTP", "A"): {"required": [1, 2, 3], "codes": {1: ["050", "009"], 2: ["D8"]}},
    ("DTP", "D"): {"required": [1, 2, 3], "codes": {1: ["472"], 2: ["D8", "RD8"]}},
    ("STC", "B"): {"required": [1, 2, 3, 4], "unused": [5, 6, 7, 8, 9, 12], "codes": {3: ["U", "WQ"]}},
    ("STC", "C"): {"required": [1, 3, 4], "unused": [2, 5, 6, 7, 8, 9, 12], "codes": {3: ["U", "WQ"]}},
    # STC12 is for status code 448 only, which is no longer in use.
    ("STC", "D"): {"required": [1, 2, 3, 4], "unused": [5, 6, 7, 8, 9, 12], "codes": {3: ["U", "WQ"]}},
    ("QTY", "B"): {"required": [1, 2], "codes": {1: ["90", "AA"]}},
    ("QTY", "C"): {"required": [1, 2], "codes": {1: ["QA", "QC"]}},
    ("AMT", "B"): {"required": [1, 2], "codes": {1: ["YU", "YY"]}},
    ("AMT", "C"): {"required": [1, 2], "codes": {1: ["YU", "YY"]}},
    ("REF", "D"): {"required": [1, 2], "codes": {1: ["1K", "D9", "BLT"]}},
}
# The segments each level may hold, in the order the guide gives them.
ORDER_277 = {"A": ["HL", "NM1", "TRN", "DTP"], "B": ["HL", "NM1", "TRN", "STC", "QTY", "AMT"],
             "C": ["HL", "NM1", "TRN", "STC", "QTY", "AMT"], "D": ["HL", "NM1", "TRN", "STC", "REF", "DTP"]}

ENVELOPE_REQUIRED = {"GS": list(range(1, 9)), "ST": [1, 2, 3], "SE": [1, 2], "GE": [1, 2]}
# Per level, the segments it must hold at least once, and how often each
# (by qualifier) may stand.
REQUIRED_277 = {"A": ["HL", "NM1", "TRN", "DTP"], "B": ["HL", "NM1", "TRN", "STC"],
                "C": ["HL", "NM1", "TRN", "STC"], "D": ["HL", "NM1", "TRN", "STC", "DTP"]}
REPEATS_277 = {"STC": 99}

USAGE_999 = {
    "AK1": {"required": [1, 2, 3]},
    "AK2": {"required": [1, 2]},
    "IK3": {"required": [1, 2]},
    "CTX": {"required": [1]},
    "IK4": {"required": [1, 3]},
    "IK5": {"required": [1]},
    "AK9": {"required": [1, 2, 3, 4]},
}
# A 999 group, segment by segment: what may follow each.
NEXT_999 = {"ST": {"AK1"}, "AK1": {"AK2", "AK9"}, "AK2": {"IK3", "IK5"}, "IK3": {"CTX", "IK4", "IK3", "IK5"},
            "CTX": {"CTX", "IK4", "IK3", "IK5"}, "IK4": {"IK4", "IK3", "IK5"}, "IK5": {"AK2", "AK9"},
            "AK9": {"SE"}}

DECIMAL = re.compile(r"^-?([0-9]+(\.[0-9]*)?|\.[0-9]+)$")


def el(seg, n):
    return seg[n] if len(seg) > n else ""


def _valid_date(text):
    form = "%y%m%d" if len(text) == 6 else "%Y%m%d"
    try:
        datetime.datetime.strptime(text, form)
    except ValueError:
        return False
    return text.isdigit()


def _value_problem(value, spec):
    kind, low, high, *codes = spec.split()
    low, high = int(low), int(high)
    if not all(" " <= c <= "~" for c in value):
        return "an invalid character"
    if kind == "R":
        if not DECIMAL.match(value):
            return "no decimal"
        size = len(value.replace("-", "").replace(".", ""))
    else:
        size = len(value)
    if size < low or size > high:
        return "length %d outside %d-%d" % (size, low, high)
    if kind == "N0" and not value.isdigit():
        return "no integer"
    if kind == "DT" and not _valid_date(value):
        return "no date"
    if kind == "TM" and not (value.isdigit() and int(value[:2]) < 24 and int(value[2:4]) < 60):
        return "no time"
    if kind == "AN" and not value.strip():
        return "blank"
    if codes and value not in codes:
        return "not one of %s" % codes
    return None


def check_formats(seg, seps, formats):
    """Each element's type, length and codes; empty ones are left to the usage."""
    component, repetition = seps
    problems = []
    specs = formats.get(seg[0])
    if specs is None:
        return ["segment %s is not written by these answers" % seg[0]]
    if len(seg) > len(specs) + 1:
        problems.append("%s has %d elements, at most %d" % (seg[0], len(seg) - 1, len(specs)))
    if len(seg) > 1 and not seg[-1]:
        problems.append("%s ends with an empty element" % seg[0])
    for n, spec in enumerate(specs, start=1):
        value = el(seg, n)
        if not value:
            continue
        parts = spec.split("|")
        values = value.split(component) if len(parts) > 1 else [value]
        if repetition in value or len(parts) == 1 and component in value:
            problems.append("%s%02d %r holds a separator" % (seg[0], n, value))
            continue
        if len(values) > len(parts):
            problems.append("%s%02d has %d components" % (seg[0], n, len(values)))
        for k, (part, v) in enumerate(zip(parts, values), start=1):
            problem = _value_problem(v, part) if v else (None if k > 1 else "an empty first component")
            if problem:
                problems.append("%s%02d%s %r: %s" % (seg[0], n, "-%d" % k if len(parts) > 1 else "", v, problem))
    return problems


def check_elements(where, seg, usage):
    problems = []
    for n in usage.get("required", []):
        if not el(seg, n):
            problems.append("%s: %s%02d is required" % (where, seg[0], n))
    for n in usage.get("unused", []):
        if el(seg, n):
            problems.append("%s: %s%02d is not used" % (where, seg[0], n))
    for n, codes in usage.get("codes", {}).items():
        if el(seg, n) and el(seg, n) not in codes:
            problems.append("%s: %s%02d %r is not one of %s" % (where, seg[0], n, el(seg, n), codes))
    return problems


def split(text):
    """The segments of an answer and its component and repetition separators; the ISA is checked here."""
    if not text.startswith("ISA") or len(text) < 106:
        return None, None, ["no ISA of 106 characters"]
    element, component, terminator = text[3], text[104], text[105]
    isa = text[:105].split(element)
    problems = []
    if len(isa) != 17 or isa[16] != component:
        problems.append("the ISA does not have its 16 elements")
    for n, spec in enumerate(ISA_FORMAT, start=1):
        problem = _value_problem(el(isa, n), spec) if n not in (11, 16) else None
        if problem:
            problems.append("ISA%02d %r: %s" % (n, el(isa, n), problem))
    segments = [isa]
    for raw in text[106:].split(terminator):
        raw = raw.strip("\r\n")
        if raw:
            segments.append(raw.split(element))
    return segments, (component, el(isa, 11)), problems


def check_envelope(segs, seps, functional_id, version, set_id):
    problems = []
    if segs[-1][0] != "IEA":
        return ["the interchange has no IEA"]
    if el(segs[-1], 2) != el(segs[0], 13):
        problems.append("IEA02 differs from ISA13")
    groups = [s for s in segs if s[0] == "GS"]
    if el(segs[-1], 1) != str(len(groups)):
        problems.append("IEA01 counts %s groups of %d" % (el(segs[-1], 1), len(groups)))
    gs = st = None
    sets = 0
    for i, seg in enumerate(segs[1:-1], start=1):
        problems += check_formats(seg, seps, FORMATS)
        tag = seg[0]
        if tag == "GS":
            if gs is not None or el(seg, 1) != functional_id or el(seg, 8) != version:
                problems.append("GS %s" % seg[1:])
            gs, sets = seg, 0
        elif tag == "GE":
            if gs is None or el(seg, 1) != str(sets) or el(seg, 2) != el(gs, 6):
                problems.append("GE %s for %d sets" % (seg[1:], sets))
            gs = None
        elif tag == "ST":
            if gs is None or st is not None or el(seg, 1) != set_id or el(seg, 3) != version:
                problems.append("ST %s" % seg[1:])
            st = i
            sets += 1
        elif tag == "SE":
            if st is None or el(seg, 1) != str(i - st + 1) or el(seg, 2) != el(segs[st], 2):
                problems.append("SE %s counts %d segments" % (seg[1:], i - st + 1 if st else 0))
            st = None
        elif st is None:
            problems.append("%s outside a transaction set" % tag)
        if tag in ENVELOPE_REQUIRED:
            problems += check_elements("envelope", seg, {"required": ENVELOPE_REQUIRED[tag]})
    if st is not None or gs is not None:
        problems.append("a transaction set or group left open")
    return problems


def read_answer(text, functional_id, version, set_id):
    """The segments of an answer and the problems of its envelope."""
    segs, seps, problems = split(text)
    if segs is None:
        return [], problems
    return segs, problems + check_envelope(segs, seps, functional_id, version, set_id)


def check_277ca(text):
    """Where a 277CA departs from the guide's usage, as far as the demo writes it."""
    segs, problems = read_answer(text, "HN", "005010X214", "277")
    level, last = None, None
    children = {}  # HL01 -> number of HLs below it
    levels = {}
    dates = 0
    held = {}
    for seg in segs:
        tag = seg[0]
        if tag in ("HL", "SE") and level is not None:
            missing = [t for t in REQUIRED_277[level] if t not in held]
            if missing:
                problems.append("level %s without %s" % (level, missing))
        if tag == "HL":
            if level == "D" and not dates:
                problems.append("claim without DTP*472")
            level, last, dates, held = LEVELS_277.get(el(seg, 3)), None, 0, {}
            if el(seg, 1) in levels:
                problems.append("HL01 %s repeats" % el(seg, 1))
            levels[el(seg, 1)] = level
            children.setdefault(el(seg, 1), 0)
            if el(seg, 2):
                if el(seg, 2) not in levels:
                    problems.append("HL %s has no parent %s above it" % (el(seg, 1), el(seg, 2)))
                children[el(seg, 2)] = children.get(el(seg, 2), 0) + 1
        elif tag == "SE" and level == "D" and not dates:
            problems.append("claim without DTP*472")
        if level is None or tag in ("SE", "GE", "IEA", "ST", "BHT", "GS", "ISA"):
            continue
        order = ORDER_277[level]
        if tag not in order:
            problems.append("%s in level %s" % (tag, level))
            continue
        if last is not None and order.index(tag) < order.index(last):
            problems.append("%s after %s in level %s" % (tag, last, level))
        last = tag
        key = (tag, el(seg, 1))
        held[tag] = held.get(tag, 0) + 1
        held[key] = held.get(key, 0) + 1
        if held[key] > REPEATS_277.get(tag, 1):
            problems.append("%s*%s repeats in level %s" % (key + (level,)))
        if tag == "DTP":
            dates += 1
            period = el(seg, 3).split("-")
            if len(period) != (2 if el(seg, 2) == "RD8" else 1) or not all(map(_valid_date, period)):
                problems.append("DTP %s is no period" % seg[1:])
        problems += check_elements("level " + level, seg, USAGE_277.get((tag, level), {}))
    for hl, count in children.items():
        if levels.get(hl) != "D" and count == 0:
            problems.append("HL %s (level %s) has no level below it" % (hl, levels.get(hl)))
    return problems


def check_999(text):
    """Where a 999 departs from the guide's usage and its own counts."""
    segs, problems = read_answer(text, "FA", "005010X231A1", "999")
    last, accepted, sets = None, 0, 0
    for seg in segs:
        tag = seg[0]
        problems += check_elements("999", seg, USAGE_999.get(tag, {}))
        if last in NEXT_999 and tag not in NEXT_999[last]:
            problems.append("%s after %s" % (tag, last))
        if tag == "IK5":
            if el(seg, 1) != "A" and not el(seg, 2):
                problems.append("a rejected set without its reason")
            if el(seg, 1) == "A" and len(seg) > 2:
                problems.append("an accepted set with reasons")
            accepted += el(seg, 1) in ("A", "E")
        elif tag == "AK2":
            sets += 1
        elif tag == "AK9":
            status, received, taken = el(seg, 1), el(seg, 3), el(seg, 4)
            if sets and received != str(sets):
                problems.append("AK903 %s for %d sets listed" % (received, sets))
            # Rejected, nothing of the group goes on; else the sets accepted are counted.
            wanted = "0" if status == "R" else str(accepted)
            if taken != wanted:
                problems.append("AK904 %s where %s" % (taken, wanted))
            if status == "A" and taken != received or status == "P" and not (
                    taken.isdigit() and received.isdigit() and 0 < int(taken) < int(received)):
                problems.append("AK901 %s for %s of %s accepted" % (status, taken, received))
            if status == "R" and accepted and not el(seg, 5):
                problems.append("a group rejected without its reason")
            sets = accepted = 0
        last = tag
    return problems


def check_ta1(text):
    """A lone TA1 in its own interchange."""
    segs, seps, problems = split(text)
    if segs is None:
        return problems
    tags = [s[0] for s in segs]
    if tags != ["ISA", "TA1", "IEA"]:
        return problems + ["an interchange of %s" % tags]
    problems += check_formats(segs[1], seps, FORMATS) + check_formats(segs[2], seps, FORMATS)
    if el(segs[2], 1) != "0" or el(segs[2], 2) != el(segs[0], 13):
        problems.append("IEA %s" % segs[2][1:])
    if len(segs[1]) != 6:
        problems.append("TA1 needs its five elements")
    return problems
