"""The demo clearinghouse's front end and its answers: each envelope and
structure fault of a claim file answered as a real front end answers it, and
every 999, 277CA and TA1 it writes held against the guides' usage
(ack_usage.py), for the files below and for randomly damaged ones."""
import datetime
import os
import random
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acks  # noqa: E402
from ack_usage import check_277ca, check_999, check_ta1  # noqa: E402

WHEN = datetime.datetime(2024, 3, 6, 9, 30)

ISA = "ISA*00*          *00*          *ZZ*SUB01          *01*030240928      *240305*1407*^*00501*000000042*1*T*:~"
GS = "GS*HC*AV01101957*030240928*20240305*1407*42*X*005010X222A1~"
HEADER = ("BHT*0019*00*{ref}*20240305*1407*CH~NM1*41*2*RIVERBEND FAMILY MEDICINE*****46*SUB01~"
          "PER*IC*ROSE HALL*TE*5415550100~NM1*40*2*DEMO CLEARINGHOUSE*****46*030240928~")
ADDRESS = "N3*1 SHORE RD~N4*LAKETOWN*OR*973551234~"

# Two sets: a provider with two Medicare claims (a valid and a retired member
# ID, the second over two days), and a commercial claim for a dependent.
SET_1 = (HEADER.format(ref="REF001")
         + "HL*1**20*1~NM1*85*1*CHEN*MICHAEL*T***XX*1317902462~" + ADDRESS + "REF*EI*931234567~"
         + "HL*2*1*22*0~SBR*P*18*******MB~NM1*IL*1*SMITH*JOHN*A***MI*2E22X75NY54~" + ADDRESS
         + "DMG*D8*19500504*M~NM1*PR*2*MEDICARE B*****PI*00835~"
         + "CLM*1001*184***11:B:1*Y*A*Y*Y~REF*D9*1001~HI*ABK:I10~"
         + "LX*1~SV1*HC:99213*184*UN*1***1~DTP*472*D8*20240505~"
         + "HL*3*1*22*0~SBR*P*18*******MB~NM1*IL*1*KOWALSKI*IRENE*M***MI*543219876A~" + ADDRESS
         + "DMG*D8*19480211*F~NM1*PR*2*MEDICARE B*****PI*00835~"
         + "CLM*1012*295.5***21:B:1*Y*A*Y*Y~REF*D9*1012~HI*ABK:I10~"
         + "LX*1~SV1*HC:99223*200*UN*1***1~DTP*472*D8*20240608~"
         + "LX*2~SV1*HC:99231*95.5*UN*1***1~DTP*472*D8*20240607~")
SET_2 = (HEADER.format(ref="REF002")
         + "HL*1**20*1~NM1*85*2*RIVERBEND FAMILY MEDICINE*****XX*1234567893~" + ADDRESS + "REF*EI*931234567~"
         + "HL*2*1*22*1~SBR*P**G123******CI~NM1*IL*1*HOLLOWAY*PETER****MI*TQV805984853~"
         + "NM1*PR*2*LAKE BLUE CROSS*****PI*86916~"
         + "HL*3*2*23*0~PAT*19~NM1*QC*1*HOLLOWAY*EMMA*J~" + ADDRESS + "DMG*D8*20150109*F~"
         + "CLM*1008*172***11:B:1*Y*A*Y*Y~REF*D9*1008~HI*ABK:J069~"
         + "LX*1~SV1*HC:99213*100*UN*1***1~DTP*472*D8*20240601~"
         + "LX*2~SV1*HC:99212*72*UN*1***1~DTP*472*D8*20240603~")


def transaction_set(control, body):
    return "ST*837*%s*005010X222A1~%sSE*%d*%s~" % (control, body, body.count("~") + 2, control)


def claim_file(*bodies):
    sets = "".join(transaction_set("%04d" % n, body) for n, body in enumerate(bodies, start=1))
    return ISA + GS + sets + "GE*%d*42~IEA*1*000000042~" % len(bodies)


CLAIM_FILE = claim_file(SET_1, SET_2)
SE_1 = re.search(r"SE\*[0-9]+\*0001~", CLAIM_FILE).group(0)


def segments(text):
    """An answer's segments; it may use the claim file's own separators."""
    element, terminator = text[3], text[105]
    return [s.strip("\r\n").split(element) for s in text.split(terminator) if s.strip("\r\n")]


def find(segs, tag, **at):
    return [s for s in segs if s[0] == tag and all(s[int(k[1:])] == v for k, v in at.items())]


def set_lines(ack, control):
    """The lines a 999 gives one set, AK2 to IK5."""
    segs = segments(ack)
    start = next(i for i, s in enumerate(segs) if s[0] == "AK2" and s[2] == control)
    stop = next(i for i in range(start, len(segs)) if segs[i][0] == "IK5")
    return segs[start + 1:stop + 1]


def accounts_277(report):
    return [s[2] for s in find(segments(report), "TRN", e1="2")[1:]] if report else []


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
        self.assertEqual([s[2:5] for s in find(segs, "NM1", e1="85")],
                         [["1", "CHEN", "MICHAEL"], ["2", "RIVERBEND FAMILY MEDICINE", ""]])
        self.assertEqual(find(segs, "NM1", e1="41")[0][3:],
                         ["RIVERBEND FAMILY MEDICINE", "", "", "", "", "46", "SUB01"])
        self.assertEqual(find(segs, "TRN", e1="2")[0][2], "REF001")
        self.assertEqual(find(segs, "SE")[0][1], str(len(segs) - 4))

    def test_both_answers_keep_to_the_guides(self):
        self.assertEqual(check_999(acks.ack_999(self.file, 7, WHEN)), [])
        self.assertEqual(check_277ca(acks.ack_277ca(self.file, 8, WHEN)), [])

    def test_a_provider_without_an_npi_is_named_in_the_277ca_by_its_tax_id(self):
        text = claim_file(SET_1, SET_2.replace("MEDICINE*****XX*1234567893~", "MEDICINE~"))
        claim_file_read = acks.ClaimFile(text)
        self.assertEqual(claim_file_read.errors(), [])
        report = acks.ack_277ca(claim_file_read, 8, WHEN)
        self.assertEqual(check_277ca(report), [])
        self.assertEqual(find(segments(report), "NM1", e1="85")[1][8:], ["FI", "931234567"])

    def test_a_file_of_other_separators_is_answered_in_them_and_its_values_come_back_whole(self):
        # Values may hold the characters these answers otherwise separate with.
        text = (CLAIM_FILE.replace("*", "|").replace(":", ">").replace("~", "\n")
                .replace("|CHEN|", "|CHEN*LEE~:|").replace("REF*D9", "REF|D9"))
        claim_file = acks.ClaimFile(text)
        ack, report = acks.ack_999(claim_file, 7, WHEN), acks.ack_277ca(claim_file, 8, WHEN)
        self.assertEqual((check_999(ack), check_277ca(report)), ([], []))
        self.assertEqual(find(segments(ack), "AK9")[0][1:], ["A", "2", "2", "2"])
        self.assertEqual(find(segments(report), "NM1", e1="85")[0][3], "CHEN*LEE~:")
        self.assertIn("STC|A2>20>PR|", report)

    def test_a_file_without_a_header_to_answer_is_refused_with_no_answer(self):
        cases = ["", "GS*HC*A*B~",
                 CLAIM_FILE.replace("*01*030240928      *", "*XX*030240928      *"),
                 CLAIM_FILE.replace("*240305*1407*^", "*240231*1407*^"),
                 CLAIM_FILE.replace("*000000042*1*T*", "*00000004A*1*T*"),
                 CLAIM_FILE.replace("*00501*000000042*1*T*:~", "*00501*000000042*1*T***"),
                 CLAIM_FILE.replace("*030240928      *", "*0302:0928     *")]
        for text in cases:
            with self.subTest(text=text[:40]):
                with self.assertRaises(acks.X12Error):
                    acks.ClaimFile(text)


def refused(text):
    """The TA1 note code a file is refused with, or None."""
    try:
        acks.ClaimFile(text)
    except acks.InterchangeRefused as e:
        ta1 = acks.ack_ta1(e.file, e.note, 9, WHEN)
        assert check_ta1(ta1) == [], check_ta1(ta1)
        return find(segments(ta1), "TA1")[0][1:]
    return None


class EnvelopeTest(unittest.TestCase):
    """Counts and control numbers of the envelope, answered as a front end does:
    a set's in its IK5, a group's in its AK9, the interchange's in a TA1."""

    SET_CASES = [
        # (fault, change, the set, its IK5, AK9)
        ("SE01 miscounts", lambda t: t.replace(SE_1, "SE*12*0001~"), "0001", ["R", "4"], ["P", "2", "2", "1"]),
        ("SE02 is not ST02", lambda t: t.replace(SE_1, SE_1.replace("0001", "0003")), "0001", ["R", "3"],
         ["P", "2", "2", "1"]),
        ("no SE", lambda t: t.replace(SE_1, ""), "0001", ["R", "2"], ["P", "2", "2", "1"]),
        ("ST02 twice", lambda t: t.replace("*0002", "*0001"), "0001", ["R", "23"], ["P", "2", "2", "1"]),
        ("ST01 is not 837", lambda t: t.replace("ST*837*0001", "ST*835*0001"), "0001", ["R", "6"],
         ["P", "2", "2", "1"]),
        ("ST03 another guide", lambda t: t.replace("ST*837*0001*005010X222A1", "ST*837*0001*005010X223A2"),
         "0001", ["R", "I6"], ["P", "2", "2", "1"]),
        ("ST03 not text", lambda t: t.replace("ST*837*0001*005010X222A1", "ST*837*0001*\u00e9"),
         "0001", ["R", "I6"], ["P", "2", "2", "1"]),
        ("SE01 and SE02 both", lambda t: t.replace(SE_1, "SE*1*0003~"), "0001", ["R", "3", "4"],
         ["P", "2", "2", "1"]),
    ]

    def test_a_set_envelope_fault_rejects_that_set_alone(self):
        for name, change, control, ik5, ak9 in self.SET_CASES:
            with self.subTest(name):
                claim_file = acks.ClaimFile(change(CLAIM_FILE))
                ack = acks.ack_999(claim_file, 7, WHEN)
                self.assertEqual(check_999(ack), [])
                segs = segments(ack)
                ik5s = [s[1:] for s in find(segs, "IK5")]
                self.assertEqual(ik5s[0 if name != "ST02 twice" else 1], ik5)
                self.assertEqual(ik5s[1 if name != "ST02 twice" else 0], ["A"])
                self.assertEqual(find(segs, "AK9")[0][1:], ak9)
                report = acks.ack_277ca(claim_file, 8, WHEN)
                self.assertEqual(check_277ca(report), [])
                kept = ["1008"] if name != "ST02 twice" else ["1001", "1012"]
                self.assertEqual(accounts_277(report), kept)

    GROUP_CASES = [
        ("GE01 miscounts", lambda t: t.replace("GE*2*42", "GE*3*42"), ["R", "3", "2", "0", "5"]),
        ("GE02 is not GS06", lambda t: t.replace("GE*2*42", "GE*2*43"), ["R", "2", "2", "0", "4"]),
        ("GE02 written with leading zeros", lambda t: t.replace("GE*2*42", "GE*2*0042"), ["A", "2", "2", "2"]),
        ("no GE", lambda t: t.replace("GE*2*42~", "").replace("IEA*1", "IEA*1"), ["R", "2", "2", "0", "3"]),
        ("both", lambda t: t.replace("GE*2*42", "GE*1*41"), ["R", "1", "2", "0", "4", "5"]),
    ]

    def test_a_group_envelope_fault_rejects_the_group_with_its_sets_told_apart(self):
        for name, change, ak9 in self.GROUP_CASES:
            with self.subTest(name):
                claim_file = acks.ClaimFile(change(CLAIM_FILE))
                ack = acks.ack_999(claim_file, 7, WHEN)
                self.assertEqual(check_999(ack), [])
                self.assertEqual(find(segments(ack), "AK9")[0][1:], ak9)
                self.assertEqual([s[1:] for s in find(segments(ack), "IK5")], [["A"], ["A"]])
                report = acks.ack_277ca(claim_file, 8, WHEN)
                if ak9[0] == "R":
                    self.assertIsNone(report)
                else:
                    self.assertEqual(accounts_277(report), ["1001", "1012", "1008"])

    def test_a_group_of_another_guide_is_rejected_unread_and_a_repeated_group_number_too(self):
        other = claim_file(SET_1).replace("005010X222A1", "005010X223A2")
        ack = acks.ack_999(acks.ClaimFile(other), 7, WHEN)
        self.assertEqual(check_999(ack), [])
        self.assertEqual(find(segments(ack), "AK9")[0][1:], ["R", "1", "1", "0", "2"])
        self.assertEqual(find(segments(ack), "AK2"), [])

        group = GS + transaction_set("0001", SET_1) + "GE*1*42~"
        twice = ISA + group + group + "IEA*2*000000042~"
        claim_file_twice = acks.ClaimFile(twice)
        ack = acks.ack_999(claim_file_twice, 7, WHEN)
        self.assertEqual(check_999(ack), [])
        self.assertEqual([s[1:] for s in find(segments(ack), "AK9")],
                         [["A", "1", "1", "1"], ["R", "1", "1", "0", "19"]])
        self.assertEqual(accounts_277(acks.ack_277ca(claim_file_twice, 8, WHEN)), ["1001", "1012"])

    INTERCHANGE_CASES = [
        ("IEA02 is not ISA13", lambda t: t.replace("IEA*1*000000042", "IEA*1*000000043"), "001"),
        ("ISA12 another version", lambda t: t.replace("*^*00501*", "*^*00401*"), "017"),
        ("ISA15 neither production nor test", lambda t: t.replace("*000000042*1*T*", "*000000042*1*X*"), "020"),
        ("IEA01 miscounts", lambda t: t.replace("IEA*1*000000042", "IEA*2*000000042"), "021"),
        ("no IEA", lambda t: t.replace("IEA*1*000000042~", ""), "023"),
        ("cut short", lambda t: t[:len(t) // 2], "023"),
        ("a set outside a group", lambda t: t.replace("ST*837*0002", "GE*1*42~ST*837*0002"), "022"),
        ("a segment between groups", lambda t: t.replace("GE*2*42~", "GE*2*42~NM1*41~"), "022"),
        ("GS06 no number", lambda t: t.replace("*1407*42*X*", "*1407*4A*X*"), "024"),
        ("GS01 not a claim group", lambda t: t.replace("GS*HC*", "GS*HS*"), "024"),
        ("GS02 empty", lambda t: t.replace("GS*HC*AV01101957*", "GS*HC**"), "024"),
        ("ST02 too short", lambda t: t.replace("ST*837*0001*", "ST*837*1*").replace(SE_1, "SE*38*1~"), "024"),
    ]

    def test_an_interchange_envelope_fault_refuses_the_file_with_a_ta1(self):
        for name, change, note in self.INTERCHANGE_CASES:
            with self.subTest(name):
                self.assertEqual(refused(change(CLAIM_FILE)), ["000000042", "240305", "1407", "R", note])
        self.assertIsNone(refused(CLAIM_FILE))


# A structure fault in the first set: what the change does, the 999's lines
# for that set (positions given as the segment that stands there), and
# whether the fault is named with its claim.
def at(prefix):
    return ("at", prefix)


STRUCTURE_CASES = [
    ("no BHT", ("BHT*0019*00*REF001*20240305*1407*CH~", ""), [["IK3", "BHT", "2", "", "3"]]),
    ("BHT03 empty", ("*00*REF001*", "*00**"), [["IK3", "BHT", "2", "", "8"], ["IK4", "3", "127", "1"]]),
    ("no submitter", ("NM1*41*2*RIVERBEND FAMILY MEDICINE*****46*SUB01~PER*IC*ROSE HALL*TE*5415550100~", ""),
     [["IK3", "NM1", at("HL*1"), "1000", "3"]]),
    ("submitter without contact", ("PER*IC*ROSE HALL*TE*5415550100~", ""), [["IK3", "PER", "4", "1000", "3"]]),
    ("submitter's contact after the receiver",
     ("PER*IC*ROSE HALL*TE*5415550100~NM1*40*2*DEMO CLEARINGHOUSE*****46*030240928~",
      "NM1*40*2*DEMO CLEARINGHOUSE*****46*030240928~PER*IC*ROSE HALL*TE*5415550100~"),
     [["IK3", "PER", "4", "1000", "3"]]),
    ("no receiver", ("NM1*40*2*DEMO CLEARINGHOUSE*****46*030240928~", ""), [["IK3", "NM1", at("HL*1"), "1000", "3"]]),
    ("submitter ID empty", ("*46*SUB01~", "*46*~"), [["IK3", "NM1", "3", "1000", "8"], ["IK4", "9", "67", "1"]]),
    ("no provider level", ("HL*1**20*1~", ""),
     [["IK3", "HL", at("HL*2"), "2000", "7"], ["IK3", "HL", at("HL*3"), "2000", "7"]]),
    ("provider name empty", ("NM1*85*1*CHEN*", "NM1*85*1**"),
     [["IK3", "NM1", at("NM1*85"), "2010", "8"], ["IK4", "3", "1035", "1"]]),
    ("provider NPI empty", ("*XX*1317902462~", "*XX*~"),
     [["IK3", "NM1", at("NM1*85"), "2010", "8"], ["IK4", "9", "67", "2"]]),
    ("provider NPI without its qualifier", ("*XX*1317902462~", "**1317902462~"),
     [["IK3", "NM1", at("NM1*85"), "2010", "8"], ["IK4", "8", "66", "2"]]),
    ("provider tax ID empty", ("REF*EI*931234567~", "REF*EI~"),
     [["IK3", "REF", at("REF*EI"), "2010", "8"], ["IK4", "2", "127", "1"]]),
    ("provider ID not an NPI", ("*XX*1317902462~", "*24*1317902462~"),
     [["IK3", "NM1", at("NM1*85"), "2010", "8"], ["IK4", "8", "66", "7", "24"]]),
    ("no provider name", ("NM1*85*1*CHEN*MICHAEL*T***XX*1317902462~", ""),
     [["IK3", "NM1", at("HL*2"), "2010", "3"]]),
    ("no provider tax ID", ("REF*EI*931234567~", ""), [["IK3", "REF", at("HL*2"), "2010", "3"]]),
    ("no subscriber SBR", ("HL*2*1*22*0~SBR*P*18*******MB~", "HL*2*1*22*0~"),
     [["IK3", "SBR", at("NM1*IL*1*SMITH"), "2000", "3"]]),
    ("no payer", ("NM1*PR*2*MEDICARE B*****PI*00835~CLM*1001", "CLM*1001"),
     [["IK3", "NM1", at("CLM*1001"), "2010", "3"]]),
    ("member ID empty", ("*MI*2E22X75NY54~", "*MI*~"),
     [["IK3", "NM1", at("NM1*IL*1*SMITH"), "2010", "8"], ["IK4", "9", "67", "1"]]),
    ("an insured patient without an address", ("*MI*2E22X75NY54~" + ADDRESS, "*MI*2E22X75NY54~"),
     [["IK3", "N3", at("CLM*1001"), "2010", "3"], ["IK3", "N4", at("CLM*1001"), "2010", "3"]]),
    ("a referring provider without a name",
     ("REF*D9*1001~HI*ABK:I10~", "REF*D9*1001~HI*ABK:I10~NM1*DN*1******XX*1234567893~"),
     [["IK3", "NM1", at("NM1*DN"), "", "8"], ["IK4", "3", "1035", "1"]]),
    ("a referring provider's NPI without its qualifier",
     ("REF*D9*1001~HI*ABK:I10~", "REF*D9*1001~HI*ABK:I10~NM1*DN*1*FERN*IVY*****1234567893~"),
     [["IK3", "NM1", at("NM1*DN"), "", "8"], ["IK4", "8", "66", "2"]]),
    ("subscriber name too long", ("NM1*IL*1*SMITH*", "NM1*IL*1*" + "S" * 61 + "*"),
     [["IK3", "NM1", at("NM1*IL*1*SSS"), "2010", "8"], ["IK4", "3", "1035", "5", "S" * 61]]),
    ("a name with a letter outside the character set", ("*CHEN*MICHAEL*", "*CH\u00c9N*MICHAEL*"),
     [["IK3", "NM1", at("NM1*85"), "", "8"], ["IK4", "3", "", "6"]]),
    ("a name holding the component separator", ("*CHEN*MICHAEL*", "*CHEN:LI*MICHAEL*"),
     [["IK3", "NM1", at("NM1*85"), "2010", "8"], ["IK4", "3", "1035", "6"]]),
    ("HL01 out of sequence", ("HL*3*1*22*0", "HL*4*1*22*0"), [["IK3", "HL", at("HL*4"), "2000", "7"]]),
    ("HL02 names no provider", ("HL*3*1*22*0", "HL*3*2*22*0"), [["IK3", "HL", at("HL*3"), "2000", "7"]]),
    ("a provider level with a parent", ("HL*1**20*1", "HL*1*1*20*1"), [["IK3", "HL", at("HL*1"), "2000", "7"]]),
    ("HL04 promises a patient level", ("HL*3*1*22*0", "HL*3*1*22*1"),
     [["IK3", "HL", at("HL*3"), "2000", "8"], ["IK4", "4", "736", "7", "1"]]),
    ("HL03 no level", ("HL*3*1*22*0", "HL*3*1*99*0"),
     [["IK3", "HL", at("HL*3"), "2000", "8"], ["IK4", "3", "735", "7", "99"]]),
    ("a subscriber without a claim", ("CLM*1001*184***11:B:1*Y*A*Y*Y~REF*D9*1001~HI*ABK:I10~"
                                      "LX*1~SV1*HC:99213*184*UN*1***1~DTP*472*D8*20240505~", ""),
     [["IK3", "CLM", at("HL*3"), "2300", "3"]]),
    ("CLM without an amount", ("CLM*1001*184*", "CLM*1001**"),
     [["IK3", "CLM", at("CLM*1001"), "2300", "8"], ["CTX", "CLM01:1001"], ["IK4", "2", "782", "1"]]),
    ("unreadable amount", ("CLM*1001*184*", "CLM*1001*18A4*"),
     [["IK3", "CLM", at("CLM*1001"), "2300", "8"], ["CTX", "CLM01:1001"], ["IK4", "2", "782", "6", "18A4"]]),
    ("no CLM01 to name", ("CLM*1001*184*", "CLM**1.2.3*"),
     [["IK3", "CLM", at("CLM**"), "2300", "8"], ["IK4", "1", "1028", "1"], ["IK4", "2", "782", "6", "1.2.3"]]),
    ("a claim without diagnoses", ("REF*D9*1001~HI*ABK:I10~", "REF*D9*1001~"),
     [["IK3", "HI", at("LX*1"), "2300", "3"], ["CTX", "CLM01:1001"]]),
    ("a claim without a service line", ("LX*1~SV1*HC:99213*184*UN*1***1~DTP*472*D8*20240505~", ""),
     [["IK3", "LX", at("HL*3"), "2400", "3"], ["CTX", "CLM01:1001"]]),
    ("a line without SV1", ("SV1*HC:99213*184*UN*1***1~", ""),
     [["IK3", "SV1", at("DTP*472*D8*20240505"), "2400", "3"], ["CTX", "CLM01:1001"]]),
    ("a line whose SV1 comes late", ("SV1*HC:99213*184*UN*1***1~DTP*472*D8*20240505~",
                                     "DTP*472*D8*20240505~SV1*HC:99213*184*UN*1***1~"),
     [["IK3", "SV1", at("DTP*472*D8*20240505"), "2400", "3"], ["CTX", "CLM01:1001"]]),
    ("a line without its date", ("DTP*472*D8*20240505~", ""),
     [["IK3", "DTP", at("HL*3"), "2400", "3"], ["CTX", "CLM01:1001"]]),
    ("a service date that is none", ("D8*20240505", "D8*20240230"),
     [["IK3", "DTP", at("DTP*472*D8*20240230"), "2400", "8"], ["CTX", "CLM01:1001"],
      ["IK4", "3", "1251", "8", "20240230"]]),
    ("a date range ending before it starts", ("D8*20240505", "RD8*20240511-20200101"),
     [["IK3", "DTP", at("DTP*472*RD8"), "2400", "8"], ["CTX", "CLM01:1001"],
      ["IK4", "3", "1251", "8", "20240511-20200101"]]),
    ("a date of no known form", ("D8*20240505", "DT*20240505"),
     [["IK3", "DTP", at("DTP*472*DT"), "2400", "8"], ["CTX", "CLM01:1001"], ["IK4", "2", "1250", "7", "DT"]]),
]


def resolve(lines, set_text):
    segs = [s for s in set_text.split("~") if s]
    out = []
    for line in lines:
        line = list(line)
        for n, item in enumerate(line):
            if isinstance(item, tuple):
                line[n] = str(next(i for i, s in enumerate(segs, start=1) if s.startswith(item[1])))
        out.append(line)
    return out


class StructureTest(unittest.TestCase):
    """A set without what the guide requires, or with an element the answers
    would repeat that is empty or malformed, is rejected with IK3 and IK4 and
    IK5 code 5; its claims stay out of the 277CA, whose NM1s stay whole."""

    def test_each_structure_fault_is_named_and_rejects_its_set(self):
        for name, (old, new), lines in STRUCTURE_CASES:
            with self.subTest(name):
                self.assertIn(old, SET_1)
                body = SET_1.replace(old, new, 1)
                text = claim_file(body, SET_2)
                claim_file_read = acks.ClaimFile(text)
                ack = acks.ack_999(claim_file_read, 7, WHEN)
                self.assertEqual(check_999(ack), [])
                self.assertEqual(set_lines(ack, "0001"), resolve(lines, transaction_set("0001", body))
                                 + [["IK5", "R", "5"]])
                self.assertEqual(set_lines(ack, "0002"), [["IK5", "A"]])
                report = acks.ack_277ca(claim_file_read, 8, WHEN)
                self.assertEqual(check_277ca(report), [])
                self.assertEqual(accounts_277(report), ["1008"])

    def test_the_fixture_sets_are_sound_alone_and_the_dependent_set_faults_too(self):
        self.assertEqual(acks.ClaimFile(claim_file(SET_2)).errors(), [])
        cases = [
            ("no PAT", ("PAT*19~", ""), [["IK3", "PAT", at("NM1*QC"), "2000", "3"]]),
            ("no patient name", ("NM1*QC*1*HOLLOWAY*EMMA*J~", ""), [["IK3", "NM1", at("CLM*1008"), "2010", "3"]]),
            ("patient's first name too long", ("*EMMA*J~", "*" + "E" * 36 + "*J~"),
             [["IK3", "NM1", at("NM1*QC"), "2010", "8"], ["IK4", "4", "1036", "5", "E" * 36]]),
            ("a claim beside a patient level", ("NM1*PR*2*LAKE BLUE CROSS*****PI*86916~",
                                                "NM1*PR*2*LAKE BLUE CROSS*****PI*86916~CLM*9*1~"),
             [["IK3", "CLM", at("CLM*9"), "2300", "2"]]),
            ("HL02 of the patient names the provider", ("HL*3*2*23*0", "HL*3*1*23*0"),
             # The subscriber is left with neither a patient level nor a claim nor an address.
             [["IK3", "HL", at("HL*2"), "2000", "8"], ["IK4", "4", "736", "7", "1"],
              ["IK3", "HL", at("HL*3"), "2000", "7"], ["IK3", "N3", at("HL*3"), "2010", "3"],
              ["IK3", "N4", at("HL*3"), "2010", "3"], ["IK3", "CLM", at("HL*3"), "2300", "3"]]),
            ("a patient who is not the insured, without an address", ("*EMMA*J~" + ADDRESS, "*EMMA*J~"),
             [["IK3", "N3", at("CLM*1008"), "2010", "3"], ["IK3", "N4", at("CLM*1008"), "2010", "3"]]),
        ]
        for name, (old, new), lines in cases:
            with self.subTest(name):
                self.assertIn(old, SET_2)
                body = SET_2.replace(old, new, 1)
                ack = acks.ack_999(acks.ClaimFile(claim_file(body)), 7, WHEN)
                self.assertEqual(check_999(ack), [])
                self.assertEqual(set_lines(ack, "0001"), resolve(lines, transaction_set("0001", body))
                                 + [["IK5", "R", "5"]])


class UsageCheckTest(unittest.TestCase):
    """The usage check itself finds what the guides forbid."""

    def test_each_departure_is_found(self):
        good_999 = acks.ack_999(acks.ClaimFile(CLAIM_FILE), 7, WHEN)
        good = acks.ack_277ca(acks.ClaimFile(CLAIM_FILE), 8, WHEN)
        provider_stc = "STC*A1:19:PR**WQ*"
        self.assertIn(provider_stc, good)
        cases = [
            (check_277ca, good.replace(provider_stc, "STC*A1:19:PR*20240306*WQ*"), "level C: STC02 is not used"),
            (check_277ca, good.replace("*WQ*184~", "*WQ*184********FREE TEXT~"), "level D: STC12 is not used"),
            (check_277ca, good.replace("DTP*472*D8*20240505~", ""), "claim without DTP*472"),
            (check_277ca, good.replace("NM1*85*1*CHEN*", "NM1*85*1**"), "level C: NM103 is required"),
            (check_277ca, good.replace("*MI*2E22X75NY54~", "*MI*~"), "NM1 ends with an empty element"),
            (check_277ca, good.replace("NM1*QC*1*SMITH*JOHN", "NM1*QC*1*SM:ITH*JOHN"),
             "NM103 'SM:ITH' holds a separator"),
            (check_277ca, good.replace("*WQ*184~", "*WQ*18A4~"), "STC04 '18A4': no decimal"),
            (check_277ca, good.replace("TRN*2*1001~", "TRN*2*" + "1" * 51 + "~"), "TRN02 '%s': length 51 outside 1-50"
             % ("1" * 51)),
            (check_277ca, good.replace("QTY*90*2~", "QTY*90*2~QTY*90*2~"), "QTY*90 repeats in level B"),
            (check_277ca, good.replace("*D8*20240505~", "*D8*20240230~"), "DTP ['472', 'D8', '20240230'] is no period"),
            (check_999, good_999.replace("AK9*A*2*2*2", "AK9*A*2*2*1"), "AK904 1 where 2"),
            (check_999, good_999.replace("IK5*A~\nAK2*837*0002", "IK5*R~\nAK2*837*0002"),
             "a rejected set without its reason"),
            (check_999, good_999.replace("GE*1*7~", ""), "a transaction set or group left open"),
            (check_999, good_999.replace("IEA*1*000000007", "IEA*1*000000008"), "IEA02 differs from ISA13"),
            (check_999, good_999.replace("SE*8*0001", "SE*9*0001"), "SE ['9', '0001'] counts 8 segments"),
            (check_999, good_999.replace("*X*005010X231A1", "**005010X231A1"), "envelope: GS07 is required"),
            (check_999, good_999.replace("*030240928*AV01101957*", "*030240928*A:B*"), "GS03 'A:B' holds a separator"),
            (check_999, good_999.replace("IK5*A~\nAK2*837*0002", "AK2*837*0002"), "AK2 after AK2"),
            (check_999, good_999.replace("IK5*A~", "IK5*R*99~", 1), "IK502 '99': not one of"),
            (check_ta1, good_999, "an interchange of"),
        ]
        for check, text, problem in cases:
            with self.subTest(problem=problem):
                self.assertTrue(any(p.startswith(problem) for p in check(text)), check(text))


# Ways to damage a claim file, as a faulty writer or a bad line would.
JUNK = ["", "X", "0", "-1", "1.2.3", "20240230", "20240511-20200101", "ABC DEF", "\u00e9", "\x01", "Z" * 100,
        "9" * 25, "A:B", "^", "*", "~"]


def damage(text, rng):
    segs = text.split("~")[:-1]
    for _ in range(rng.randint(1, 3)):
        i = rng.randrange(len(segs))
        kind = rng.randrange(7)
        if kind == 0 and len(segs) > 1:
            del segs[i]
        elif kind == 1:
            segs.insert(i, segs[i])
        elif kind == 2 and i + 1 < len(segs):
            segs[i], segs[i + 1] = segs[i + 1], segs[i]
        elif kind == 3:
            segs = segs[:i + 1]
        else:
            elements = segs[i].split("*")
            if len(elements) < 2 or elements[0] == "ISA":
                continue
            n = rng.randrange(1, len(elements))
            digits = [k for k, c in enumerate(elements[n]) if c.isdigit()]
            if kind == 4 and digits:
                k = rng.choice(digits)
                elements[n] = elements[n][:k] + str((int(elements[n][k]) + 1) % 10) + elements[n][k + 1:]
            else:
                elements[n] = rng.choice(JUNK)
            segs[i] = "*".join(elements)
    return "~".join(segs) + "~"


class DamagedFileTest(unittest.TestCase):
    """Whatever a file holds, each answer keeps to its guide, and the 277CA
    names only claims of the sets the 999 accepted."""

    def test_every_answer_to_a_damaged_file_keeps_to_its_guide(self):
        rng = random.Random(837)
        outcomes = {}
        for n in range(600):
            text = damage(CLAIM_FILE, rng)
            try:
                claim_file_read = acks.ClaimFile(text)
            except acks.InterchangeRefused as e:
                ta1 = acks.ack_ta1(e.file, e.note, 9, WHEN)
                self.assertEqual(check_ta1(ta1), [], (n, text))
                outcomes["TA1"] = outcomes.get("TA1", 0) + 1
                continue
            except acks.X12Error:
                outcomes["refused"] = outcomes.get("refused", 0) + 1
                continue
            ack = acks.ack_999(claim_file_read, 7, WHEN)
            ack.encode("ascii")
            self.assertEqual(check_999(ack), [], (n, text))
            report = acks.ack_277ca(claim_file_read, 8, WHEN)
            accepted = {c for s in claim_file_read.accepted_sets() for p in s.providers for c in
                        [claim.account for claim in p.claims]}
            if report is not None:
                report.encode("ascii")
                self.assertEqual(check_277ca(report), [], (n, text))
                self.assertEqual(set(accounts_277(report)), accepted, (n, text))
            segs = segments(ack)
            verdict = "accepted" if find(segs, "AK9", e1="A") else "rejected"
            outcomes[verdict] = outcomes.get(verdict, 0) + 1
            if verdict == "accepted":
                self.assertEqual(len(accounts_277(report)), 3, (n, text))
        # The damage reaches every kind of answer, so the checks above saw each.
        self.assertLessEqual({"TA1", "accepted", "rejected"}, set(outcomes), outcomes)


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

    def test_a_file_with_nothing_accepted_gets_no_277ca(self):
        self.upload("CLAIMS.837", CLAIM_FILE.replace("CLM*1001*184*", "CLM*1001**").replace("GE*2*42", "GE*2*41"))
        self.assertIn("AK9*R*2*2*0*4~", self.read("ReceiveFiles", "CLAIMS.999"))
        self.assertEqual(os.listdir(os.path.join(self.root, "Pending")), [])
        self.assertIn("CLAIMS.837: functional group 42 rejected: GE02 differs from GS06",
                      self.read("clearinghouse.log"))

    def test_an_interchange_fault_is_answered_with_a_ta1_alone(self):
        self.upload("CLAIMS.837", CLAIM_FILE.replace("IEA*1*000000042", "IEA*1*000000024"))
        self.assertEqual(os.listdir(os.path.join(self.root, "ReceiveFiles")), ["CLAIMS.TA1"])
        ta1 = self.read("ReceiveFiles", "CLAIMS.TA1")
        self.assertEqual(check_ta1(ta1), [])
        self.assertIn("TA1*000000042*240305*1407*R*001~", ta1)
        self.assertEqual(os.listdir(os.path.join(self.root, "Pending")), [])
        self.assertIn("CLAIMS.837 refused as a whole (TA1 note 001): IEA02 000000024 does not match ISA13 000000042",
                      self.read("clearinghouse.log"))

    def test_a_file_with_no_header_to_answer_gets_a_note(self):
        self.upload("CLAIMS.837", "NOT A CLAIM FILE")
        self.assertEqual(self.read("ReceiveFiles", "CLAIMS.txt"), "FILE CLAIMS.837 WAS NOT ACCEPTED: no ISA segment\n")

    def test_a_fault_in_making_the_answers_writes_neither_and_is_logged(self):
        real = acks.ack_277ca
        acks.ack_277ca = lambda *args: 1 / 0
        self.addCleanup(setattr, acks, "ack_277ca", real)
        self.upload("CLAIMS.837", CLAIM_FILE)
        self.assertEqual(os.listdir(os.path.join(self.root, "ReceiveFiles")), ["CLAIMS.txt"])
        self.assertIn("ZeroDivisionError", self.read("clearinghouse.log"))


if __name__ == "__main__":
    unittest.main()
