"""The demo clearinghouse's 999 and 277CA answers, read back segment by segment."""
import datetime
import os
import sys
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

    def test_a_file_without_an_interchange_is_refused(self):
        for text in ["", "GS*HC*A*B~", CLAIM_FILE.replace("IEA*1*000000042~", "")]:
            with self.subTest(text=text[:10]):
                with self.assertRaises(acks.X12Error):
                    acks.ClaimFile(text)


if __name__ == "__main__":
    unittest.main()
