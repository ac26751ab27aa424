"""The demo clearinghouse's 999 and 277CA answers, read back segment by segment
and held against the usage the implementation guides give each element."""
import datetime
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acks  # noqa: E402

WHEN = datetime.datetime(2024, 3, 6, 9, 30)

# Two sets: a provider with a Medicare claim (a valid and a retired member ID)
# and a commercial claim for a dependent, with a date range.
CLAIM_FILE = (
    "ISA*00*          *00*          *ZZ*SUB01          *01*030240928      *240305*1407*^*00501*000000042*1*T*:~"
    "GS*HC*AV01101957*030240928*20240305*1407*42*X*005010X222A1~"
    "ST*837*0001*005010X222A1~BHT*0019*00*REF001*20240305*1407*CH~"
    "NM1*41*2*RIVERBEND FAMILY MEDICINE*****46*SUB01~"
    "HL*1**20*1~NM1*85*1*CHEN*MICHAEL*T***XX*1317902462~"
    "HL*2*1*22*0~SBR*P*18*******MB~NM1*IL*1*SMITH*JOHN*A***MI*2E22X75NY54~"
    "CLM*1001*184***11:B:1*Y*A*Y*Y~REF*D9*1001~LX*1~SV1*HC:99213*184*UN*1***1~DTP*472*D8*20240505~"
    "HL*3*1*22*0~SBR*P*18*******MB~NM1*IL*1*KOWALSKI*IRENE*M***MI*543219876A~"
    "CLM*1012*295.5***21:B:1*Y*A*Y*Y~REF*D9*1012~DTP*472*D8*20240608~DTP*472*D8*20240607~"
    "SE*20*0001~"
    "ST*837*0002*005010X222A1~BHT*0019*00*REF002*20240305*1407*CH~"
    "HL*1**20*1~NM1*85*2*RIVERBEND FAMILY MEDICINE*****XX*1234567893~"
    "HL*2*1*22*1~SBR*P**G123******CI~NM1*IL*1*HOLLOWAY*PETER****MI*TQV805984853~"
    "HL*3*2*23*0~PAT*19~NM1*QC*1*HOLLOWAY*EMMA*J~"
    "CLM*1008*172***11:B:1*Y*A*Y*Y~REF*D9*1008~DTP*472*D8*20240601~DTP*472*D8*20240603~"
    "SE*14*0002~GE*2*42~IEA*1*000000042~"
)


def segments(text):
    return [s.strip().split("*") for s in text.split("~") if s.strip()]


def find(segs, tag, **at):
    return [s for s in segs if s[0] == tag and all(s[int(k[1:])] == v for k, v in at.items())]


def el(seg, n):
    return seg[n] if len(seg) > n else ""


# 277CA usage by hierarchical level (HL03): the codes an element may hold,
# the elements that must be there and the ones the guide does not use.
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


def check_envelope(segs, functional_id, version, set_id):
    problems = []
    isa = segs[0]
    if isa[0] != "ISA" or len(isa) != 17 or isa[12] != "00501" or segs[-1][0] != "IEA":
        problems.append("interchange envelope")
    if segs[-1][2] != isa[13]:
        problems.append("IEA02 differs from ISA13")
    start = None
    for i, seg in enumerate(segs):
        if seg[0] == "GS" and (seg[1] != functional_id or seg[8] != version):
            problems.append("GS %s" % seg[1:])
        elif seg[0] == "ST":
            start = i
            if seg[1] != set_id or seg[3] != version:
                problems.append("ST %s" % seg[1:])
        elif seg[0] == "SE":
            if seg[1] != str(i - start + 1) or seg[2] != segs[start][2]:
                problems.append("SE %s counts %d segments" % (seg[1:], i - start + 1))
    return problems


def check_277ca(text):
    """Where the 277CA departs from the guide's usage, as far as the demo writes it."""
    segs = segments(text)
    problems = check_envelope(segs, "HN", "005010X214", "277")
    level, last = None, None
    children = {}  # HL01 -> number of HLs below it
    levels = {}
    dates = 0
    for seg in segs:
        tag = seg[0]
        if tag == "HL":
            if level == "D" and not dates:
                problems.append("claim without DTP*472")
            level, last, dates = LEVELS_277.get(el(seg, 3)), None, 0
            levels[seg[1]] = level
            children.setdefault(seg[1], 0)
            if el(seg, 2):
                children[seg[2]] = children.get(seg[2], 0) + 1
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
        dates += tag == "DTP"
        problems += check_elements("level " + level, seg, USAGE_277.get((tag, level), {}))
    for hl, count in children.items():
        if levels[hl] != "D" and count == 0:
            problems.append("HL %s (level %s) has no level below it" % (hl, levels[hl]))
    return problems


USAGE_999 = {
    "AK1": {"required": [1, 2, 3]},
    "AK2": {"required": [1, 2, 3], "codes": {1: ["837"]}},
    "IK3": {"required": [1, 2, 4], "codes": {4: ["1", "2", "3", "4", "5", "6", "7", "8", "I4", "I6", "I7", "I8", "I9"]}},
    "CTX": {"required": [1]},
    "IK4": {"required": [1, 3]},
    "IK5": {"required": [1], "codes": {1: ["A", "E", "M", "R", "W", "X"]}},
    "AK9": {"required": [1, 2, 3, 4], "codes": {1: ["A", "E", "M", "P", "R", "W", "X"]}},
}


def check_999(text):
    """Where the 999 departs from the guide's usage and its own counts."""
    segs = segments(text)
    problems = check_envelope(segs, "FA", "005010X231A1", "999")
    order = ["AK2", "IK3", "CTX", "IK4", "IK5"]
    last, accepted, sets = None, 0, 0
    for seg in segs:
        tag = seg[0]
        problems += check_elements("999", seg, USAGE_999.get(tag, {}))
        if tag == "IK5":
            if seg[1] != "A" and not el(seg, 2):
                problems.append("a rejected set without its reason")
            accepted += seg[1] in ("A", "E")
        if tag == "AK2":
            sets += 1
        elif tag == "IK3" and last not in ("AK2", "IK3", "CTX", "IK4"):
            problems.append("IK3 outside a set")
        elif tag in ("CTX", "IK4") and last not in ("IK3", "CTX", "IK4"):
            problems.append("%s outside an IK3" % tag)
        elif tag == "IK5" and last not in order:
            problems.append("IK5 outside a set")
        elif tag == "AK9":
            if seg[3] != str(sets) or seg[4] != str(accepted):
                problems.append("AK9 counts %s for %d sets, %d accepted" % (seg[1:], sets, accepted))
            sets = accepted = 0
        last = tag
    return problems


class AnswerTest(unittest.TestCase):
    def setUp(self):
        self.file = acks.ClaimFile(CLAIM_FILE)

    def test_999_acknowledges_every_set_of_the_group_between_swapped_parties(self):
        segs = segments(acks.ack_999(self.file, 7, WHEN))
        isa = segs[0]
        self.assertEqual((isa[5], isa[6], isa[7], isa[8]), ("01", "030240928      ", "ZZ", "SUB01          "))
        self.assertEqual((isa[13], isa[15]), ("000000007", "T"))
        self.assertEqual(find(segs, "GS")[0][1:4], ["FA", "030240928", "AV01101957"])
        self.assertEqual(find(segs, "AK1")[0][1:], ["HC", "42", "005010X222A1"])
        self.assertEqual([s[2] for s in find(segs, "AK2")], ["0001", "0002"])
        self.assertEqual(len(find(segs, "IK5", e1="A")), 2)
        self.assertEqual(find(segs, "AK9")[0][1:], ["A", "2", "2", "2"])
        self.assertEqual(find(segs, "SE")[0][1], str(len(segs) - 4))
        self.assertEqual(find(segs, "IEA")[0][2], "000000007")

    def test_277ca_lists_each_claim_and_rejects_a_medicare_member_id_that_is_no_beneficiary_id(self):
        segs = segments(acks.ack_277ca(self.file, 8, WHEN))
        claims = {}
        current = None
        for s in segs:
            if s[0] == "TRN" and s[1] == "2" and current is not None:
                current["account"] = s[2]
                claims[s[2]] = current
            elif s[0] == "NM1" and s[1] == "QC":
                current = {"patient": (s[3], s[4]), "member": s[9]}
            elif s[0] == "HL" and s[3] != "PT":
                current = None
            elif s[0] == "STC" and current is not None and "account" in current:
                current["stc"] = s
            elif s[0] == "DTP" and current is not None:
                current["dates"] = s[2:]
        cases = [
            ("1001", ("SMITH", "JOHN"), "A2:20:PR", "WQ", "184", ["D8", "20240505"]),
            ("1012", ("KOWALSKI", "IRENE"), "A7:164:IL", "U", "295.5", ["RD8", "20240607-20240608"]),
            ("1008", ("HOLLOWAY", "EMMA"), "A2:20:PR", "WQ", "172", ["RD8", "20240601-20240603"]),
        ]
        self.assertEqual(sorted(claims), sorted(c[0] for c in cases))
        for account, patient, category, action, amount, dates in cases:
            with self.subTest(account=account):
                c = claims[account]
                self.assertEqual(c["patient"], patient)
                self.assertEqual(c["stc"][1:5], [category, "20240306", action, amount])
                self.assertEqual(c["dates"], dates)
        self.assertEqual(claims["1008"]["member"], "TQV805984853")
        self.assertEqual(find(segs, "QTY", e1="90")[0][2], "2")
        self.assertEqual(find(segs, "QTY", e1="AA")[0][2], "1")
        self.assertEqual(find(segs, "AMT", e1="YY")[0][2], "295.50")
        self.assertEqual([s[2:4] for s in find(segs, "NM1", e1="85")],
                         [["1", "CHEN"], ["2", "RIVERBEND FAMILY MEDICINE"]])
        self.assertEqual(find(segs, "TRN", e1="2")[0][2], "REF001")
        self.assertEqual(find(segs, "SE")[0][1], str(len(segs) - 4))

    def test_both_answers_keep_to_the_guides(self):
        self.assertEqual(check_999(acks.ack_999(self.file, 7, WHEN)), [])
        self.assertEqual(check_277ca(acks.ack_277ca(self.file, 8, WHEN)), [])

    def test_the_usage_check_finds_what_the_guides_forbid(self):
        good = acks.ack_277ca(self.file, 8, WHEN)
        provider_stc = "STC*A1:19:PR**WQ*"
        self.assertIn(provider_stc, good)
        cases = [
            (good.replace(provider_stc, "STC*A1:19:PR*20240306*WQ*"), "level C: STC02 is not used"),
            (good.replace("*WQ*184~", "*WQ*184********FREE TEXT~"), "level D: STC12 is not used"),
            (good.replace("DTP*472*D8*20240505~", ""), "claim without DTP*472"),
        ]
        for text, problem in cases:
            with self.subTest(problem=problem):
                self.assertIn(problem, check_277ca(text))
        bad_999 = acks.ack_999(self.file, 7, WHEN).replace("AK9*A*2*2*2", "AK9*A*2*2*1")
        self.assertEqual(len(check_999(bad_999)), 1)

    def test_a_file_without_an_interchange_is_refused(self):
        for text in ["", "GS*HC*A*B~", CLAIM_FILE.replace("IEA*1*000000042~", "")]:
            with self.subTest(text=text[:10]):
                with self.assertRaises(acks.X12Error):
                    acks.ClaimFile(text)


# The second set of CLAIM_FILE, once more, as set 0003.
THIRD_SET = CLAIM_FILE[CLAIM_FILE.index("ST*837*0002"):CLAIM_FILE.index("GE*")].replace("0002", "0003")


def with_third_set(text):
    return text.replace("GE*2*42~", THIRD_SET + "GE*3*42~")


class UnreadableSetTest(unittest.TestCase):
    """A set that cannot be read is rejected in the 999 with the segment and
    the reason, and its claims are left out of the 277CA; the others go on."""

    CASES = [
        # (name, change to the file, the 999's lines for the first set)
        ("missing SE", lambda t: t.replace("SE*20*0001~", ""),
         [["IK5", "R", "2"]]),
        ("CLM without an amount", lambda t: t.replace("CLM*1001*184*", "CLM*1001**"),
         [["IK3", "CLM", "9", "2300", "8"], ["CTX", "CLM01:1001"], ["IK4", "2", "782", "1"], ["IK5", "R", "5"]]),
        ("unreadable amount", lambda t: t.replace("CLM*1001*184*", "CLM*1001*18A4*"),
         [["IK3", "CLM", "9", "2300", "8"], ["CTX", "CLM01:1001"], ["IK4", "2", "782", "6", "18A4"],
          ["IK5", "R", "5"]]),
        ("no CLM01 to name", lambda t: t.replace("CLM*1001*184*", "CLM**1.2.3*"),
         [["IK3", "CLM", "9", "2300", "8"], ["IK4", "2", "782", "6", "1.2.3"], ["IK5", "R", "5"]]),
    ]

    def test_the_set_is_rejected_in_the_999_and_left_out_of_the_277ca(self):
        for name, change, lines in self.CASES:
            with self.subTest(name):
                claim_file = acks.ClaimFile(change(with_third_set(CLAIM_FILE)))
                ack = acks.ack_999(claim_file, 7, WHEN)
                self.assertEqual(check_999(ack), [])
                segs = segments(ack)
                first = segs.index(["AK2", "837", "0001", "005010X222A1"])
                second = segs.index(["AK2", "837", "0002", "005010X222A1"])
                self.assertEqual(segs[first + 1:second], lines)
                self.assertEqual(find(segs, "IK5", e1="A"), [["IK5", "A"], ["IK5", "A"]])
                self.assertEqual(find(segs, "AK9")[0][1:], ["P", "3", "3", "2"])
                self.assertEqual([c for c, _ in claim_file.errors()], ["0001"])

                report = acks.ack_277ca(claim_file, 8, WHEN)
                self.assertEqual(check_277ca(report), [])
                accounts = [s[2] for s in find(segments(report), "TRN", e1="2")[1:]]
                self.assertEqual(accounts, ["1008", "1008"])
                self.assertEqual(find(segments(report), "QTY", e1="90")[0][2], "2")

    def test_nothing_readable_rejects_the_group_and_makes_no_277ca(self):
        broken = CLAIM_FILE.replace("CLM*1001*184*", "CLM*1001*X*").replace("SE*14*0002~", "")
        claim_file = acks.ClaimFile(broken)
        segs = segments(acks.ack_999(claim_file, 7, WHEN))
        self.assertEqual(find(segs, "AK9")[0][1:], ["R", "2", "2", "0"])
        self.assertEqual([s[1:] for s in find(segs, "IK5")], [["R", "5"], ["R", "2"]])
        self.assertIsNone(acks.ack_277ca(claim_file, 8, WHEN))


class ClearinghouseTest(unittest.TestCase):
    """What the server does with an uploaded file, without the server."""

    def setUp(self):
        import clearinghouse
        self.root = tempfile.mkdtemp(prefix="clearinghouse-")
        self.addCleanup(shutil.rmtree, self.root)
        self.ch = clearinghouse.Clearinghouse(self.root)
        self.addCleanup(lambda: [h.close() for h in self.ch.log.handlers])

    def upload(self, name, text):
        path = os.path.join(self.root, "SendFiles", name)
        with open(path, "w", encoding="latin-1", newline="") as f:
            f.write(text)
        self.ch.received(path)

    def read(self, *parts):
        with open(os.path.join(self.root, *parts), encoding="latin-1") as f:
            return f.read()

    def test_a_broken_set_is_answered_with_a_rejecting_999_and_logged(self):
        self.upload("CLAIMS.837", CLAIM_FILE.replace("CLM*1001*184*", "CLM*1001*18A4*"))
        ack = self.read("ReceiveFiles", "CLAIMS.999")
        self.assertIn("IK5*R*5~", ack)
        self.assertIn("AK9*P*2*2*1~", ack)
        self.assertIn("1008", self.read("Pending", "CLAIMS.277"))
        self.assertNotIn("TRN*2*1001~", self.read("Pending", "CLAIMS.277"))
        log = self.read("clearinghouse.log")
        self.assertIn("CLAIMS.837: transaction set 0001 rejected: claim 1001 has an unreadable amount '18A4'", log)

    def test_a_file_with_nothing_readable_gets_no_277ca(self):
        self.upload("CLAIMS.837", CLAIM_FILE.replace("CLM*1001*184*", "CLM*1001**").replace("SE*14*0002~", ""))
        self.assertIn("AK9*R*2*2*0~", self.read("ReceiveFiles", "CLAIMS.999"))
        self.assertEqual(os.listdir(os.path.join(self.root, "Pending")), [])
        self.assertIn("transaction set 0002 rejected: transaction set 0002 has no SE segment",
                      self.read("clearinghouse.log"))

    def test_a_fault_in_making_the_answers_writes_neither_and_is_logged(self):
        real = acks.ack_277ca
        acks.ack_277ca = lambda *args: 1 / 0
        self.addCleanup(setattr, acks, "ack_277ca", real)
        self.upload("CLAIMS.837", CLAIM_FILE)
        self.assertEqual(os.listdir(os.path.join(self.root, "ReceiveFiles")), ["CLAIMS.txt"])
        self.assertIn("ZeroDivisionError", self.read("clearinghouse.log"))


if __name__ == "__main__":
    unittest.main()
