"""An uploaded 837P interchange as the demo clearinghouse's front end reads it:
the envelope (ISA/IEA, GS/GE, ST/SE) with its counts and control numbers, and
each transaction set's required loops, hierarchy and the elements the answers
repeat. What it finds is kept as the codes a 999 or a TA1 reports.

Three outcomes, as a real front end has them:
- X12Error: no interchange header that can be answered at all (the file gets
  a plain text note);
- InterchangeRefused: the interchange as a whole is refused with a TA1 note
  code, nothing in it is looked at further;
- a ClaimFile whose groups and sets carry their own faults (AK905, IK502 and
  IK3/IK4 codes), the others accepted.
"""
import datetime
import re

VERSION = "005010X222A1"

# ISA05 and ISA07 interchange ID qualifiers.
ID_QUALIFIERS = {"01", "14", "20", "27", "28", "29", "30", "33", "ZZ"}

# An X12 decimal: digits with at most one point, an optional leading minus.
DECIMAL = re.compile(r"^-?([0-9]+(\.[0-9]*)?|\.[0-9]+)$")
SEGMENT_ID = re.compile(r"^[A-Z0-9]{2,3}$")


class X12Error(ValueError):
    """No interchange header that an answer could be addressed to."""


class InterchangeRefused(Exception):
    """The interchange is refused as a whole: TA105 note code and why."""

    def __init__(self, note, text, claim_file):
        super().__init__(text)
        self.note = note
        self.text = text
        self.file = claim_file


PRINTABLE = re.compile(r"[ -~]*")


def printable(value):
    return PRINTABLE.fullmatch(value) is not None


def element(segment, index):
    return segment[index] if len(segment) > index else ""


def valid_date(text, form="%Y%m%d"):
    if not text.isdigit() or len(text) != (6 if form == "%y%m%d" else 8):
        return False
    try:
        datetime.datetime.strptime(text, form)
    except ValueError:
        return False
    return True


# -- The interchange header --------------------------------------------------

class Separators:
    def __init__(self, element, component, repetition, terminator):
        self.element, self.component = element, component
        self.repetition, self.terminator = repetition, terminator


def read_isa(text):
    """The ISA's elements and separators; X12Error when the header is not one
    an answer could go back under."""
    start = text.find("ISA")
    if start < 0 or len(text) < start + 106:
        raise X12Error("no ISA segment")
    raw = text[start:start + 106]
    isa = raw[:105].split(raw[3])
    if len(isa) != 17:
        raise X12Error("the ISA segment does not have its 16 elements of fixed length")
    seps = Separators(raw[3], raw[104], isa[11], raw[105])
    chars = [seps.element, seps.component, seps.repetition, seps.terminator]
    if any(len(c) != 1 or c.isalnum() or c == " " or ord(c) > 127 for c in chars) or len(set(chars)) != 4:
        raise X12Error("the ISA segment's separators are not four distinct special characters")
    problems = []
    for n in (5, 7):
        if isa[n] not in ID_QUALIFIERS:
            problems.append("ISA%02d %r is no interchange ID qualifier" % (n, isa[n]))
    for n in (6, 8):
        if (len(isa[n]) != 15 or not isa[n].strip() or not printable(isa[n])
                or seps.component in isa[n] or seps.repetition in isa[n]):
            problems.append("ISA%02d is not an interchange ID" % n)
    if not valid_date(isa[9], "%y%m%d"):
        problems.append("ISA09 %r is no date" % isa[9])
    if not (isa[10].isdigit() and len(isa[10]) == 4 and int(isa[10][:2]) < 24 and int(isa[10][2:]) < 60):
        problems.append("ISA10 %r is no time" % isa[10])
    if not (isa[13].isdigit() and len(isa[13]) == 9):
        problems.append("ISA13 %r is no interchange control number" % isa[13])
    if problems:
        raise X12Error("; ".join(problems))
    return isa, seps, text[start + 106:]


# -- Groups and sets ---------------------------------------------------------

def same_count(value, count):
    return value.isdigit() and int(value) == count


class SegmentFault:
    """One IK3 loop of a 999: the segment, where it is, and what is wrong."""

    def __init__(self, tag, position, loop, code, elements, claim, text):
        self.tag, self.position, self.loop, self.code = tag, position, loop, code
        self.elements = list(elements)  # (IK401, IK402, IK403, bad data)
        self.claim = claim  # CLM01 of the claim it is in, for the CTX
        self.texts = [text]


class TransactionSet:
    def __init__(self, st):
        self.st = st
        self.control = element(st, 2)
        self.version = element(st, 3)
        self.segments = [st]  # from ST up to, not including, SE
        self.se = None
        self.codes = []  # IK502..IK506
        self.faults = []  # SegmentFault
        self.bht_reference = ""
        self.submitter = None
        self.providers = []

    REASONS = {"2": "no SE segment", "3": "SE02 differs from ST02", "4": "SE01 miscounts the segments",
               "5": "a segment ID that is none", "6": "ST01 is not 837",
               "23": "ST02 repeats another set's control number", "I6": "ST03 is not " + VERSION}

    def why(self):
        out = [self.REASONS[c] for c in self.codes]
        out += [text for f in self.faults for text in f.texts]
        return "; ".join(out)

    @property
    def accepted(self):
        return not self.codes and not self.faults

    def reject(self, code):
        if code not in self.codes:
            self.codes.append(code)

    def ik5_codes(self):
        codes = list(self.codes)
        if self.faults and "5" not in codes:
            codes.append("5")
        return codes[:5]


class Group:
    def __init__(self, gs):
        self.gs = gs
        self.ge = None
        self.sets = []
        self.codes = []  # AK905..AK909

    REASONS = {"2": "GS08 is not " + VERSION, "3": "no GE segment", "4": "GE02 differs from GS06",
               "5": "GE01 miscounts the transaction sets", "19": "GS06 repeats another group's control number"}

    def why(self):
        return "; ".join(self.REASONS[c] for c in self.codes)

    @property
    def rejected(self):
        return bool(self.codes)

    def accepted_sets(self):
        return [] if self.rejected else [s for s in self.sets if s.accepted]


class Claim:
    def __init__(self, clm):
        self.account = element(clm, 1)
        self.amount = element(clm, 2)
        self.patient = ("", "")  # last, first
        self.member_id = ""
        self.medicare = False
        self.provider = None
        self.trace = ""
        self.dates = []


class Provider:
    def __init__(self, nm1, tax_id):
        # Entity type, last or organisation name, first name (of a person).
        kind = element(nm1, 2)
        self.name = [kind, element(nm1, 3), element(nm1, 4) if kind == "1" else ""]
        # The NPI, or for a provider without one its taxpayer ID.
        self.id = ("XX", element(nm1, 9)) if element(nm1, 9) else ("FI", tax_id)
        self.claims = []


class ClaimFile:
    """What the front end found in an 837P interchange."""

    def __init__(self, text):
        self.isa, self.separators, rest = read_isa(text)
        self.groups = []
        self.note = None
        # What the answers' own ISA does not repeat refuses the interchange
        # with its note code; the answers then say 00501, no TA1 and T.
        for n, allowed, note in ((12, ("00501",), "017"), (14, ("0", "1"), "019"), (15, ("P", "T"), "020")):
            if self.isa[n] not in allowed:
                self.refuse(note, "ISA%02d %r is not one of %s" % (n, self.isa[n], ", ".join(allowed)))
        self._read_envelope(rest)
        if self.note:
            raise InterchangeRefused(self.note[0], self.note[1], self)
        for group in self.groups:
            self._check_group(group)

    def refuse(self, note, text):
        if self.note is None:
            self.note = (note, text)

    def _read_envelope(self, rest):
        seps = self.separators
        iea = None
        group = current = None
        for raw in rest.split(seps.terminator):
            raw = raw.strip("\r\n")
            if not raw:
                continue
            seg = raw.split(seps.element)
            tag = seg[0]
            if current is not None:
                if tag == "SE":
                    current.se = seg
                    current = None
                    continue
                if tag not in ("ST", "GE", "GS", "IEA"):
                    current.segments.append(seg)
                    continue
                current.reject("2")  # the set ended without its trailer
                current = None
            if tag == "IEA":
                iea = seg
                break
            if tag == "GS":
                if group is not None and group.ge is None:
                    group.codes.append("3")
                group = Group(seg)
                self.groups.append(group)
            elif tag == "ST":
                if group is None or group.ge is not None:
                    self.refuse("022", "a transaction set stands outside a functional group")
                    continue
                current = TransactionSet(seg)
                group.sets.append(current)
            elif tag == "GE":
                if group is None or group.ge is not None:
                    self.refuse("022", "a GE segment closes no functional group")
                else:
                    group.ge = seg
            else:
                self.refuse("022", "segment %s stands outside a transaction set" % tag[:3])
        if iea is None:
            self.refuse("023", "the interchange ends without its IEA segment")
            return
        if group is not None and group.ge is None:
            group.codes.append("3")
        for g in self.groups:
            gs = g.gs
            if (element(gs, 1) != "HC" or not all(2 <= len(element(gs, n)) <= 15 and printable(element(gs, n))
                                                  for n in (2, 3))
                    or not re.match(r"^[0-9]{1,9}$", element(gs, 6))
                    or not 1 <= len(element(gs, 8)) <= 12 or not printable(element(gs, 8))):
                self.refuse("024", "the GS segment %s is not a claim group's header" % element(gs, 6)[:9])
            for s in g.sets:
                if not 4 <= len(s.control) <= 9 or not printable(s.control):
                    self.refuse("024", "a transaction set has no usable control number in ST02")
        if element(iea, 2) != self.isa[13]:
            self.refuse("001", "IEA02 %s does not match ISA13 %s" % (element(iea, 2)[:9], self.isa[13]))
        elif not same_count(element(iea, 1), len(self.groups)):
            self.refuse("021", "IEA01 counts %s groups, the interchange holds %d"
                        % (element(iea, 1)[:5], len(self.groups)))

    def _check_group(self, group):
        gs, ge = group.gs, group.ge
        if ge is not None:
            if not element(ge, 2).isdigit() or not same_count(element(gs, 6), int(element(ge, 2))):
                group.codes.append("4")
            if not same_count(element(ge, 1), len(group.sets)):
                group.codes.append("5")
        if any(same_count(element(g.gs, 6), int(element(gs, 6))) for g in self.groups[:self.groups.index(group)]):
            group.codes.append("19")
        if element(gs, 8) != VERSION:
            group.codes.append("2")
            return  # sets of another version are not read
        seen = set()
        for s in group.sets:
            if s.control in seen:
                s.reject("23")
            seen.add(s.control)
            if element(s.st, 1) != "837":
                s.reject("6")
                continue
            if s.version and s.version != element(gs, 8):
                s.reject("I6")
                continue
            if s.se is not None:
                if element(s.se, 2) != s.control:
                    s.reject("3")
                if not same_count(element(s.se, 1), len(s.segments) + 1):
                    s.reject("4")
            SetReader(s, self).read()

    def sets(self):
        return [s for g in self.groups for s in g.sets]

    def accepted_sets(self):
        return [s for g in self.groups for s in g.accepted_sets()]

    def providers(self):
        """The billing providers with claims, of the sets accepted."""
        return [p for s in self.accepted_sets() for p in s.providers if p.claims]

    def claims(self):
        return [c for p in self.providers() for c in p.claims]

    def errors(self):
        """(what, why) for each group and set rejected."""
        out = []
        for g in self.groups:
            if g.rejected:
                out.append(("functional group " + element(g.gs, 6), g.why()))
            out += [("transaction set " + s.control, s.why()) for s in g.sets if not s.accepted]
        return out


# -- Inside a transaction set ------------------------------------------------

# The 837P's loop of each segment the reader follows, by what came before.
# IK303 has room for four characters: the loop's number without its letters.
HEADER, SUBMITTER, PROVIDER_LEVEL, NAME, CLAIM, CLAIM_NAME, LINE, LINE_NAME = (
    "", "1000", "2000", "2010", "2300", "2310", "2400", "2420")

# The elements the answers repeat, with the reference number a 999 names:
# (position, reference, required, minimum length, maximum length).
NAME_ELEMENTS = {
    "41": [(3, "1035", True, 1, 60), (9, "67", True, 2, 80)],
    "85": [(3, "1035", True, 1, 60), (4, "1036", False, 1, 35)],
    "IL": [(3, "1035", True, 1, 60), (4, "1036", False, 1, 35), (9, "67", True, 2, 80)],
    "QC": [(3, "1035", True, 1, 60), (4, "1036", False, 1, 35)],
}


# Parties sent without a name: pay-to address, ambulance pick-up and
# drop-off, purchased service provider.
UNNAMED_PARTIES = {"87", "PW", "45", "QB"}


class SetReader:
    """Walks one 837P set: its header loops, the HL hierarchy, the claims and
    their service lines, noting each fault as an IK3 with its IK4s."""

    def __init__(self, tset, claim_file):
        self.s = tset
        self.component = claim_file.separators.component
        self.repetition = claim_file.separators.repetition
        self.end = len(tset.segments) + 1  # where SE stands, or would
        self.faults = {}  # (segment ID, position, IK304) -> its fault

    def fault(self, tag, position, loop, code, elements=(), claim=None, text=""):
        # One IK3 per segment and code, its IK4s gathered.
        f = self.faults.get((tag, position, code))
        if f is None:
            f = self.faults[tag, position, code] = SegmentFault(tag, position, loop, code, [], claim, text)
            self.s.faults.append(f)
        else:
            f.texts.append(text)
        known = {e[0] for e in f.elements}
        f.elements += [e for e in elements if e[0] not in known]

    def plain(self, value):
        """Printable and free of the separators that would split it in an answer."""
        return printable(value) and self.component not in value and self.repetition not in value

    def bad_element(self, seg, position, loop, n, ref, code, claim=None, text=""):
        value = element(seg, n)
        shown = value if len(value) <= 99 and self.plain(value) else ""
        self.fault(seg[0], position, loop, "8", [(str(n), ref, code, shown)], claim, text)

    def check_elements(self, seg, position, loop, rules, claim=None):
        """Required, length and character set of the elements that go into an answer."""
        name = seg[0] + ("*" + element(seg, 1) if seg[0] in ("NM1", "REF") else "")
        for n, ref, required, low, high in rules:
            value = element(seg, n)
            if not value:
                problem = "1" if required else None
            elif not self.plain(value):
                problem = "6"
            else:
                problem = "4" if len(value) < low else "5" if len(value) > high else None
            if problem:
                what = {"1": "is empty", "6": "has an invalid character", "4": "is too short", "5": "is too long"}
                self.bad_element(seg, position, loop, n, ref, problem, claim,
                                 "%s %s%02d %s" % (name, seg[0], n, what[problem]))

    def read(self):
        s = self.s
        segs = s.segments
        for position, seg in enumerate(segs, start=1):
            if not SEGMENT_ID.match(seg[0]):
                s.reject("5")
                break
            for n, value in enumerate(seg[1:], start=1) if not printable("".join(seg)) else ():
                if not printable(value):
                    self.fault(seg[0], position, "", "8", [(str(n), "", "6", "")],
                               text="%s%02d has an invalid character" % (seg[0], n))
                    break
        if len(segs) < 2 or segs[1][0] != "BHT":
            self.fault("BHT", 2 if len(segs) > 1 else self.end, HEADER, "3", text="no BHT segment")
        else:
            s.bht_reference = element(segs[1], 3)
            self.check_elements(segs[1], 2, HEADER, [(3, "127", True, 1, 50)])
        first_hl = next((i for i, seg in enumerate(segs) if seg[0] == "HL"), len(segs))
        self.read_header(segs[:first_hl], first_hl + 1)
        self.read_hierarchy(first_hl)
        self.read_names()

    def read_names(self):
        """Every party is named, and its ID comes with its qualifier; the
        loops checked above have already told their own."""
        for position, seg in enumerate(self.s.segments, start=1):
            if seg[0] != "NM1":
                continue
            if element(seg, 1) not in UNNAMED_PARTIES:
                self.check_elements(seg, position, "", [(3, "1035", True, 1, 60)])
            if bool(element(seg, 8)) != bool(element(seg, 9)):
                n, ref = (9, "67") if element(seg, 8) else (8, "66")
                self.bad_element(seg, position, "", n, ref, "2",
                                 text="NM1*%s NM1%02d without its pair" % (element(seg, 1), 17 - n))

    def read_header(self, header, hl_position):
        names = {}
        for position, seg in enumerate(header, start=1):
            if seg[0] == "NM1" and element(seg, 1) in ("41", "40") and element(seg, 1) not in names:
                names[element(seg, 1)] = position
                if element(seg, 1) == "41":
                    self.check_elements(seg, position, SUBMITTER, NAME_ELEMENTS["41"])
                    self.s.submitter = (element(seg, 3), element(seg, 9))
        if "41" not in names:
            self.fault("NM1", hl_position, SUBMITTER, "3", text="no submitter (NM1*41)")
        elif names["41"] >= len(header) or header[names["41"]][0] != "PER":
            # The contact follows the submitter's name (positions count from 1).
            self.fault("PER", names["41"] + 1, SUBMITTER, "3", text="no submitter contact (PER)")
        if "40" not in names:
            self.fault("NM1", hl_position, SUBMITTER, "3", text="no receiver (NM1*40)")

    def read_hierarchy(self, first_hl):
        segs = self.s.segments
        starts = [i for i in range(first_hl, len(segs)) if segs[i][0] == "HL"]
        if not starts:
            self.fault("HL", self.end, PROVIDER_LEVEL, "3", text="no billing provider loop (HL*20)")
            return
        levels = {}  # HL01 -> (HL03, node)
        nodes = []
        for number, start in enumerate(starts, start=1):
            stop = starts[number] if number < len(starts) else len(segs)
            hl = segs[start]
            node = {"hl": hl, "position": start + 1, "body": segs[start + 1:stop], "end": stop + 1,
                    "children": 0, "level": element(hl, 3), "parent": None}
            nodes.append(node)
            level, parent = element(hl, 3), element(hl, 2)
            wanted_parent = {"20": None, "22": "20", "23": "22"}
            if level not in wanted_parent:
                self.bad_element(hl, node["position"], PROVIDER_LEVEL, 3, "735", "7",
                                 text="HL03 %r is no level of a claim file" % level)
                node["level"] = None
                continue
            if element(hl, 1) != str(number) or element(hl, 1) in levels:
                self.fault("HL", node["position"], PROVIDER_LEVEL, "7", text="HL01 out of sequence")
            above = levels.get(parent)
            if (wanted_parent[level] is None and parent) or (
                    wanted_parent[level] is not None and (above is None or above[0] != wanted_parent[level])):
                self.fault("HL", node["position"], PROVIDER_LEVEL, "7",
                           text="HL02 %r is not the HL of its parent level" % parent)
            elif above is not None:
                above[1]["children"] += 1
                node["parent"] = above[1]
            levels.setdefault(element(hl, 1), (level, node))
        for node in nodes:
            if node["level"] is None:
                continue
            hl = node["hl"]
            wanted = {"20": "1", "23": "0"}.get(node["level"], "1" if node["children"] else "0")
            if element(hl, 4) != wanted:
                self.bad_element(hl, node["position"], PROVIDER_LEVEL, 4, "736", "7",
                                 text="HL04 %r does not match the levels below" % element(hl, 4))
            if node["level"] == "20" and not node["children"]:
                self.fault("HL", node["end"], PROVIDER_LEVEL, "3", text="a billing provider without a subscriber")
            getattr(self, "level_" + node["level"])(node)

    def find(self, node, tag, qualifier=None, until=("CLM",)):
        """The first segment of a loop's body before its claims: (position, segment)."""
        for offset, seg in enumerate(node["body"], start=1):
            if seg[0] in until:
                break
            if seg[0] == tag and (qualifier is None or element(seg, 1) == qualifier):
                return node["position"] + offset, seg
        return None, None

    def require(self, node, tag, qualifier, loop, what):
        position, seg = self.find(node, tag, qualifier)
        if seg is None:
            self.fault(tag, self.claim_start(node), loop, "3", text="no " + what)
        return position, seg

    def claim_start(self, node):
        for offset, seg in enumerate(node["body"], start=1):
            if seg[0] == "CLM":
                return node["position"] + offset
        return node["end"]

    def level_20(self, node):
        position, nm1 = self.require(node, "NM1", "85", NAME, "billing provider name (NM1*85)")
        node["provider"] = None
        if nm1 is None:
            return
        self.check_elements(nm1, position, NAME, NAME_ELEMENTS["85"])
        if element(nm1, 2) not in ("1", "2"):
            self.bad_element(nm1, position, NAME, 2, "1065", "7", text="NM1*85 NM102 is no entity type")
        # A provider without an NPI sends neither NM108 nor NM109.
        qualifier, npi = element(nm1, 8), element(nm1, 9)
        if qualifier and qualifier != "XX":
            self.bad_element(nm1, position, NAME, 8, "66", "7", text="NM1*85 NM108 is not XX")
        elif qualifier != "XX" and npi:
            self.bad_element(nm1, position, NAME, 8, "66", "2", text="NM1*85 NM109 without NM108")
        elif qualifier and not npi:
            self.bad_element(nm1, position, NAME, 9, "67", "2", text="NM1*85 NM108 without NM109")
        else:
            self.check_elements(nm1, position, NAME, [(9, "67", False, 2, 80)])
        found = {}
        for offset, seg in enumerate(node["body"][position - node["position"]:], start=position + 1):
            if seg[0] in ("N3", "N4") or seg[0] == "REF" and element(seg, 1) in ("EI", "SY"):
                found.setdefault(seg[0], (offset, seg))
        for tag, what in (("N3", "billing provider address (N3)"), ("N4", "billing provider city, state and ZIP (N4)"),
                          ("REF", "billing provider tax ID (REF*EI)")):
            if tag not in found:
                self.fault(tag, node["end"], NAME, "3", text="no " + what)
        tax_id = ""
        if "REF" in found:
            where, ref = found["REF"]
            self.check_elements(ref, where, NAME, [(2, "127", True, 2, 50)])
            tax_id = element(ref, 2)
        provider = Provider(nm1, tax_id)
        node["provider"] = provider
        self.s.providers.append(provider)

    def person_level(self, node, first, first_what, qualifier, what):
        """A subscriber's or patient's level opens with its own segment and
        holds the person's name; the NM1, or None."""
        if not node["body"] or node["body"][0][0] != first:
            self.fault(first, node["position"] + 1, PROVIDER_LEVEL, "3", text="no %s (%s)" % (first_what, first))
        position, nm1 = self.require(node, "NM1", qualifier, NAME, "%s (NM1*%s)" % (what, qualifier))
        if nm1 is not None:
            self.check_elements(nm1, position, NAME, NAME_ELEMENTS[qualifier])
        return nm1

    def require_address(self, node, who):
        """The patient's address, in the subscriber's loop when they are one."""
        for tag in ("N3", "N4"):
            self.require(node, tag, None, NAME, "%s address (%s)" % (who, tag))

    def level_22(self, node):
        nm1 = self.person_level(node, "SBR", "subscriber information", "IL", "subscriber name")
        self.require(node, "NM1", "PR", NAME, "payer name (NM1*PR)")
        _, sbr = self.find(node, "SBR")
        node["subscriber"] = {"name": (element(nm1, 3), element(nm1, 4)) if nm1 else ("", ""),
                              "member": element(nm1, 9) if nm1 else "",
                              "medicare": element(sbr, 9) == "MB" if sbr else False}
        if node["children"]:
            if self.claim_start(node) != node["end"]:
                self.fault("CLM", self.claim_start(node), CLAIM, "2",
                           text="a claim under a subscriber who is not the patient")
            return
        self.require_address(node, "subscriber")
        self.read_claims(node, node["subscriber"]["name"], node["subscriber"])

    def level_23(self, node):
        nm1 = self.person_level(node, "PAT", "patient information", "QC", "patient name")
        self.require_address(node, "patient")
        subscriber = (node["parent"] or {}).get("subscriber")
        self.read_claims(node, (element(nm1, 3), element(nm1, 4)) if nm1 else ("", ""), subscriber)

    def read_claims(self, node, patient, subscriber):
        body = node["body"]
        starts = [i for i, seg in enumerate(body) if seg[0] == "CLM"]
        if not starts:
            self.fault("CLM", node["end"], CLAIM, "3", text="a patient without a claim (CLM)")
            return
        provider_node = node
        while provider_node is not None and provider_node["level"] != "20":
            provider_node = provider_node["parent"]
        provider = provider_node.get("provider") if provider_node else None
        for number, start in enumerate(starts):
            stop = starts[number + 1] if number + 1 < len(starts) else len(body)
            claim = self.read_claim(body[start:stop], node["position"] + start + 1)
            if provider is not None and subscriber is not None:
                claim.patient = patient
                claim.member_id = subscriber["member"]
                claim.medicare = subscriber["medicare"]
                claim.provider = provider
                provider.claims.append(claim)

    def read_claim(self, segs, position):
        clm = segs[0]
        claim = Claim(clm)
        account = claim.account if claim.account and len(claim.account) <= 35 and self.plain(claim.account) else None
        self.check_elements(clm, position, CLAIM, [(1, "1028", True, 1, 38)], account)
        named = "claim " + claim.account if claim.account else "a claim without CLM01"
        if not claim.amount:
            self.bad_element(clm, position, CLAIM, 2, "782", "1", account, "%s has no amount" % named)
        elif not DECIMAL.match(claim.amount) or len(claim.amount.replace("-", "").replace(".", "")) > 18:
            self.bad_element(clm, position, CLAIM, 2, "782", "6", account,
                             "%s has an unreadable amount %r" % (named, claim.amount))
        lines = 0
        loop = CLAIM
        line_position = None
        line_has = set()

        def close_line(at):
            if line_position is not None and "SV1" not in line_has:
                self.fault("SV1", line_position + 1, LINE, "3", claim=account, text="service line without SV1")
            if line_position is not None and "DTP" not in line_has:
                self.fault("DTP", at, LINE, "3", claim=account, text="service line without its date (DTP*472)")

        for offset, seg in enumerate(segs[1:], start=1):
            where = position + offset
            tag = seg[0]
            if tag == "LX":
                close_line(where)
                lines += 1
                loop, line_position, line_has = LINE, where, set()
            elif tag == "NM1":
                loop = LINE_NAME if line_position else CLAIM_NAME
            elif tag == "SV1" and line_position == where - 1:
                line_has.add("SV1")  # the line's service, right after its number
            elif tag == "REF" and element(seg, 1) == "D9" and not line_position:
                claim.trace = element(seg, 2)
                self.check_elements(seg, where, CLAIM, [(2, "127", True, 1, 50)], account)
            elif tag == "DTP" and element(seg, 1) == "472":
                if line_position:
                    line_has.add("DTP")
                dates = self.service_dates(seg, where, loop, account)
                claim.dates += dates
        close_line(position + len(segs))
        first_line = next((i for i, seg in enumerate(segs) if seg[0] == "LX"), len(segs))
        if not any(seg[0] == "HI" for seg in segs[:first_line]):
            self.fault("HI", position + first_line, CLAIM, "3", claim=account,
                       text="a claim without its diagnoses (HI)")
        if not lines:
            self.fault("LX", position + len(segs), LINE, "3", claim=account, text="a claim without a service line")
        return claim

    def service_dates(self, seg, position, loop, account):
        form, value = element(seg, 2), element(seg, 3)
        if form not in ("D8", "RD8"):
            self.bad_element(seg, position, loop, 2, "1250", "7", account, "DTP02 %r is no date format" % form)
            return []
        dates = value.split("-") if form == "RD8" else [value]
        if (len(dates) != (2 if form == "RD8" else 1) or not all(valid_date(d) for d in dates)
                or dates != sorted(dates)):
            self.bad_element(seg, position, loop, 3, "1251", "8", account, "DTP03 %r is no service date" % value)
            return []
        return dates
