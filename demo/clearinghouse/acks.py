"""The demo clearinghouse's answers to an 837P claim file: a 999 for each
functional group and a 277CA that lists every claim of the sets it accepted.

Everything the answers name comes from the uploaded file itself (ISA, GS, ST,
BHT, NM1, CLM, REF, DTP), so the reports the program makes of them match what
was sent. A transaction set it cannot read (no SE, a claim without a readable
amount) is rejected in the 999 with the segment and the reason, and left out
of the 277CA. One rule stands in for a payer's front-end edits: a Medicare
claim whose member ID is not a Medicare beneficiary identifier is rejected.
"""
import re

CLEARINGHOUSE_NAME = "DEMO CLEARINGHOUSE"

# Medicare beneficiary identifier: letters without S, L, O, I, B, Z.
_A = "[AC-HJKMNP-RT-Y]"
MBI = re.compile("^[1-9]" + _A + "[" + "AC-HJKMNP-RT-Y0-9" + "][0-9]" + _A + "[AC-HJKMNP-RT-Y0-9][0-9]" + _A + _A
                 + "[0-9][0-9]$")

# Rejected for invalid information; 164 "entity's contract/member number", entity: the insured.
MEMBER_ID_REJECTION = ("A7:164:IL", "member ID is not a Medicare beneficiary identifier")

# An X12 decimal: digits with at most one point, an optional leading minus.
DECIMAL = re.compile(r"^-?([0-9]+(\.[0-9]*)?|\.[0-9]+)$")


class X12Error(ValueError):
    pass


def parse(text):
    """The segments of an interchange as lists of elements, and its separators."""
    start = text.find("ISA")
    if start < 0 or len(text) < start + 106:
        raise X12Error("no ISA segment")
    isa = text[start:start + 106]
    element, component, terminator = isa[3], isa[104], isa[105]
    segments = []
    for raw in text[start:].split(terminator):
        raw = raw.strip("\r\n")
        if raw:
            segments.append(raw.split(element))
    if not segments or segments[-1][0] != "IEA":
        raise X12Error("the interchange has no IEA segment")
    return segments, component


def element(segment, index):
    return segment[index] if len(segment) > index else ""


class Claim:
    def __init__(self):
        self.patient = ("", "")  # last, first
        self.member_id = ""
        self.medicare = False
        self.provider = None
        self.account = ""
        self.amount = ""
        self.trace = ""
        self.dates = []


class Provider:
    def __init__(self, nm1):
        # Entity type, last or organisation name, first name, NPI.
        self.name = [element(nm1, 2), element(nm1, 3), element(nm1, 4)]
        self.npi = element(nm1, 9)
        self.claims = []


class SetError:
    """Why a transaction set could not be read: its IK5 reason code, and the
    segment (IK3), claim (CTX) and element (IK4) at fault when there is one."""

    def __init__(self, code, text, ik3=None, ctx=None, ik4=None):
        self.code = code
        self.text = text
        self.ik3, self.ctx, self.ik4 = ik3, ctx, ik4


class TransactionSet:
    def __init__(self, st):
        self.control = element(st, 2)
        self.version = element(st, 3)
        self.bht_reference = ""
        self.providers = []
        self.error = None
        self.position = 1  # of the segment read last; the ST is the first
        self.closed = False


class ClaimFile:
    """What the answers need of an 837P interchange."""

    def __init__(self, text):
        segments, self.component = parse(text)
        self.isa = segments[0]
        self.groups = []  # (GS, [TransactionSet])
        self.submitter = ("", "")
        current = None
        provider = claim = None
        subscriber = None
        for seg in segments:
            tag = seg[0]
            if current is not None and not current.closed:
                if tag in ("ST", "GE", "IEA", "GS"):
                    # The set ended without its trailer.
                    current.closed = True
                    current.error = current.error or SetError("2", "transaction set %s has no SE segment"
                                                              % current.control)
                else:
                    current.position += 1
            if tag == "GS":
                self.groups.append((seg, []))
            elif tag == "ST":
                if not self.groups:
                    raise X12Error("ST outside a functional group")
                current = TransactionSet(seg)
                self.groups[-1][1].append(current)
                provider = claim = subscriber = None
            elif current is None or current.closed:
                continue
            elif tag == "SE":
                current.closed = True
            elif tag == "BHT" and not current.bht_reference:
                current.bht_reference = element(seg, 3)
            elif tag == "SBR":
                subscriber = {"medicare": element(seg, 9) == "MB"}
                claim = None
            elif tag == "NM1":
                qualifier = element(seg, 1)
                if qualifier == "41" and not self.submitter[1]:
                    self.submitter = (element(seg, 3), element(seg, 9))
                elif qualifier == "85":
                    provider = Provider(seg)
                    current.providers.append(provider)
                elif qualifier == "IL" and subscriber is not None:
                    subscriber.update(member=element(seg, 9), name=(element(seg, 3), element(seg, 4)))
                elif qualifier == "QC" and subscriber is not None:
                    subscriber["name"] = (element(seg, 3), element(seg, 4))
            elif tag == "CLM":
                if provider is None or subscriber is None:
                    raise X12Error("CLM outside a billing provider and subscriber")
                claim = Claim()
                claim.provider = provider
                claim.account = element(seg, 1)
                claim.amount = element(seg, 2)
                if current.error is None:
                    current.error = _amount_error(claim.account, claim.amount, current.position)
                claim.patient = subscriber.get("name", ("", ""))
                claim.member_id = subscriber.get("member", "")
                claim.medicare = subscriber["medicare"]
                provider.claims.append(claim)
            elif tag == "REF" and claim is not None and element(seg, 1) == "D9":
                claim.trace = element(seg, 2)
            elif tag == "DTP" and claim is not None and element(seg, 1) == "472":
                claim.dates.append(element(seg, 3))

    def sets(self):
        return [s for _, sets in self.groups for s in sets]

    def accepted_sets(self):
        return [s for s in self.sets() if s.error is None]

    def providers(self):
        """The billing providers with claims, of the sets that could be read."""
        return [p for s in self.accepted_sets() for p in s.providers if p.claims]

    def claims(self):
        return [c for p in self.providers() for c in p.claims]

    def errors(self):
        """(set control number, why) for every set that could not be read."""
        return [(s.control, s.error.text) for s in self.sets() if s.error is not None]


def _amount_error(account, amount, position):
    """A CLM whose claim amount is missing or no number rejects its set."""
    if amount and DECIMAL.match(amount):
        return None
    ik3 = ["IK3", "CLM", str(position), "2300", "8"]
    ctx = ["CTX", "CLM01:" + account] if account else None
    if not amount:
        return SetError("5", "claim %s has no amount" % account, ik3, ctx, ["IK4", "2", "782", "1"])
    return SetError("5", "claim %s has an unreadable amount %r" % (account, amount), ik3, ctx,
                    ["IK4", "2", "782", "6", amount])


def rejection(claim):
    """(STC01, message) for a claim the clearinghouse refuses, else None."""
    if claim.medicare and not MBI.match(claim.member_id):
        return MEMBER_ID_REJECTION
    return None


def _cents(amount):
    return round(float(amount or "0") * 100)


def _amount(cents):
    text = "%d.%02d" % divmod(cents, 100)
    return text[:-3] if text.endswith(".00") else text


def _service_dates(claim):
    dates = sorted(d for part in claim.dates for d in part.split("-") if d)
    if not dates:
        return None
    if dates[0] == dates[-1]:
        return ["DTP", "472", "D8", dates[0]]
    return ["DTP", "472", "RD8", dates[0] + "-" + dates[-1]]


class Answer:
    """One interchange back to the submitter, its parties swapped."""

    def __init__(self, claim_file, control, when):
        self.f = claim_file
        self.control = control
        self.date = when.strftime("%Y%m%d")
        self.time = when.strftime("%H%M")
        self.segments = []

    def add(self, *elements):
        self.segments.append(list(elements))

    def interchange(self, groups):
        isa = self.f.isa
        out = [["ISA", "00", " " * 10, "00", " " * 10, isa[7], isa[8], isa[5], isa[6], self.date[2:], self.time,
                isa[11], isa[12], "%09d" % self.control, "0", isa[15], isa[16]]]
        for gs, body in groups:
            out.append(gs)
            out.extend(body)
            out.append(["GE", "1", gs[6]])
        out.append(["IEA", str(len(groups)), "%09d" % self.control])
        return "".join("*".join(seg) + "~\n" for seg in out)

    def group(self, functional_id, version, body, gs_control):
        sender_gs = self.f.groups[0][0] if self.f.groups else ["GS"] * 9
        gs = ["GS", functional_id, element(sender_gs, 3), element(sender_gs, 2), self.date, self.time,
              str(gs_control), "X", version]
        st = body[0][2]
        return gs, body + [["SE", str(len(body) + 1), st]]


def ack_999(claim_file, control, when):
    """A 999 for every group of the file: each set it could read accepted,
    each other one rejected with the segment and the reason."""
    a = Answer(claim_file, control, when)
    groups = []
    for number, (gs, sets) in enumerate(claim_file.groups, start=1):
        body = [["ST", "999", "%04d" % number, "005010X231A1"],
                ["AK1", element(gs, 1), element(gs, 6), element(gs, 8)]]
        for st in sets:
            body.append(["AK2", "837", st.control, st.version or element(gs, 8)])
            error = st.error
            if error is None:
                body.append(["IK5", "A"])
                continue
            body += [seg for seg in (error.ik3, error.ctx, error.ik4) if seg]
            body.append(["IK5", "R", error.code])
        accepted = sum(1 for st in sets if st.error is None)
        status = "A" if accepted == len(sets) else ("P" if accepted else "R")
        body.append(["AK9", status, str(len(sets)), str(len(sets)), str(accepted)])
        groups.append(a.group("FA", "005010X231A1", body, control + number - 1))
    return a.interchange(groups)


def ack_277ca(claim_file, control, when):
    """A 277CA that lists every claim of the sets the 999 accepted, each
    accepted or rejected; None when no set could be read."""
    a = Answer(claim_file, control, when)
    f = claim_file
    verdicts = [(c, rejection(c)) for c in f.claims()]
    if not verdicts:
        return None

    def status(code):
        return code.replace(":", f.component)
    body = [["ST", "277", "0001", "005010X214"],
            ["BHT", "0085", "08", "%09d" % control, a.date, a.time, "TH"]]

    def totals(items, accepted_qty, rejected_qty):
        accepted = [c for c, r in items if r is None]
        rejected = [c for c, r in items if r is not None]
        out = []
        if accepted:
            out.append(["QTY", accepted_qty, str(len(accepted))])
        if rejected:
            out.append(["QTY", rejected_qty, str(len(rejected))])
        if accepted:
            out.append(["AMT", "YU", _amount(sum(_cents(c.amount) for c in accepted))])
        if rejected:
            out.append(["AMT", "YY", _amount(sum(_cents(c.amount) for c in rejected))])
        return out

    total = _amount(sum(_cents(c.amount) for c, _ in verdicts))
    body += [["HL", "1", "", "20", "1"],
             ["NM1", "AY", "2", CLEARINGHOUSE_NAME, "", "", "", "", "46", f.isa[8].strip()],
             ["TRN", "1", str(control)],
             ["DTP", "050", "D8", a.date],
             ["DTP", "009", "D8", a.date],
             ["HL", "2", "1", "21", "1"],
             ["NM1", "41", "2", f.submitter[0], "", "", "", "", "46", f.submitter[1]],
             ["TRN", "2", f.accepted_sets()[0].bht_reference],
             ["STC", status("A1:19:PR"), a.date, "WQ", total]]
    body += totals(verdicts, "90", "AA")
    hl = 2
    claim_number = 0
    for provider in f.providers():
        hl += 1
        provider_hl = hl
        items = [(c, r) for c, r in verdicts if c.provider is provider]
        # The provider's status carries no date of its own.
        body += [["HL", str(hl), "2", "19", "1"],
                 ["NM1", "85"] + provider.name + ["", "", "", "XX", provider.npi],
                 ["TRN", "1", "0"],
                 ["STC", status("A1:19:PR"), "", "WQ", _amount(sum(_cents(c.amount) for c, _ in items))]]
        body += totals(items, "QA", "QC")
        for claim, refused in items:
            hl += 1
            claim_number += 1
            body += [["HL", str(hl), str(provider_hl), "PT"],
                     ["NM1", "QC", "1", claim.patient[0], claim.patient[1], "", "", "", "MI", claim.member_id],
                     ["TRN", "2", claim.account]]
            # The reason is told by its status code alone: free text is for code 448 only.
            if refused:
                body.append(["STC", status(refused[0]), a.date, "U", claim.amount])
            else:
                body.append(["STC", status("A2:20:PR"), a.date, "WQ", claim.amount])
                body.append(["REF", "1K", "%s%04d" % (a.date[2:], claim_number)])
            if claim.trace:
                body.append(["REF", "D9", claim.trace])
            dates = _service_dates(claim)
            if dates:
                body.append(dates)
    return a.interchange([a.group("HN", "005010X214", body, control)])
