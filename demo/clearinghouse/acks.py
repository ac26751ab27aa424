"""The demo clearinghouse's answers to an 837P claim file: a 999 for each
functional group and a 277CA that lists every claim of the sets it accepted,
or a TA1 alone when the interchange as a whole is refused.

Everything the answers name comes from the uploaded file itself (ISA, GS, ST,
BHT, NM1, CLM, REF, DTP), so the reports the program makes of them match what
was sent; claimfile.py rejects a set whose repeated values could not stand in
an answer, so no answer carries an empty or malformed element of the file's.
The answers use the file's own separators, which no value of it can hold. One
rule stands in for a payer's front-end edits: a Medicare claim whose member ID
is not a Medicare beneficiary identifier is rejected in the 277CA.
"""
import re

from claimfile import ClaimFile, InterchangeRefused, X12Error, element, printable

__all__ = ["ClaimFile", "InterchangeRefused", "X12Error", "ack_999", "ack_277ca", "ack_ta1", "rejection"]

CLEARINGHOUSE_NAME = "DEMO CLEARINGHOUSE"

# Medicare beneficiary identifier: letters without S, L, O, I, B, Z.
_A = "[AC-HJKMNP-RT-Y]"
MBI = re.compile("^[1-9]" + _A + "[" + "AC-HJKMNP-RT-Y0-9" + "][0-9]" + _A + "[AC-HJKMNP-RT-Y0-9][0-9]" + _A + _A
                 + "[0-9][0-9]$")

# Rejected for invalid information; 164 "entity's contract/member number", entity: the insured.
MEMBER_ID_REJECTION = ("A7:164:IL", "member ID is not a Medicare beneficiary identifier")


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
    dates = sorted(claim.dates)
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

    def component(self, *parts):
        return self.f.separators.component.join(parts)

    def interchange(self, groups, ta1=None):
        isa = self.f.isa
        seps = self.f.separators
        usage = isa[15] if isa[15] in ("P", "T") else "T"
        out = [["ISA", "00", " " * 10, "00", " " * 10, isa[7], isa[8], isa[5], isa[6], self.date[2:], self.time,
                seps.repetition, "00501", "%09d" % self.control, "0", usage, seps.component]]
        if ta1:
            out.append(ta1)
        for gs, body in groups:
            out.append(gs)
            out.extend(body)
            out.append(["GE", "1", gs[6]])
        out.append(["IEA", str(len(groups)), "%09d" % self.control])
        end = seps.terminator + ("" if seps.terminator in "\r\n" else "\n")
        return "".join(seps.element.join(seg) + end for seg in out)

    def group(self, functional_id, version, body, gs_control, sender_gs):
        # The receiver the submitter named answers; the ISA's IDs stand in
        # for group codes the file did not give.
        gs = ["GS", functional_id, element(sender_gs, 3) or self.f.isa[8].strip(),
              element(sender_gs, 2) or self.f.isa[6].strip(), self.date, self.time, str(gs_control), "X", version]
        st = body[0][2]
        return gs, body + [["SE", str(len(body) + 1), st]]


def ack_ta1(claim_file, note, control, when):
    """The interchange's own acknowledgment, refusing it with a note code."""
    a = Answer(claim_file, control, when)
    isa = claim_file.isa
    return a.interchange([], ["TA1", isa[13], isa[9], isa[10], "R", note])


def _set_lines(a, tset):
    """The AK2 loop of one transaction set."""
    # A set with another ID in ST01 is named as the claim set it stands for.
    ak2 = ["AK2", "837", tset.control]
    if tset.version and len(tset.version) <= 12 and printable(tset.version):
        ak2.append(tset.version)
    lines = [ak2]
    for f in sorted(tset.faults, key=lambda f: f.position):
        lines.append(["IK3", f.tag, str(f.position), f.loop, f.code])
        if f.claim:
            lines.append(["CTX", a.component("CLM01", f.claim)])
        for position, reference, code, data in f.elements:
            ik4 = ["IK4", position, reference, code]
            if data:
                ik4.append(data)
            lines.append(ik4)
    codes = tset.ik5_codes()
    lines.append(["IK5", "R"] + codes if codes else ["IK5", "A"])
    return lines


def ack_999(claim_file, control, when):
    """A 999 for every group of the file: each set it could read accepted,
    each other one rejected with its segments and reasons; a group whose own
    envelope is at fault rejected as a whole."""
    a = Answer(claim_file, control, when)
    groups = []
    for number, group in enumerate(claim_file.groups, start=1):
        gs = group.gs
        body = [["ST", "999", "%04d" % number, "005010X231A1"],
                ["AK1", element(gs, 1), element(gs, 6), element(gs, 8)]]
        if "2" not in group.codes:
            for tset in group.sets:
                body += _set_lines(a, tset)
        accepted = len(group.accepted_sets())
        if group.rejected or not accepted:
            status = "R"
        else:
            status = "A" if accepted == len(group.sets) else "P"
        included = element(group.ge, 1) if group.ge and re.match(r"^[0-9]{1,6}$", element(group.ge, 1)) \
            else str(len(group.sets))
        body.append(["AK9", status, included, str(len(group.sets)), str(accepted)] + group.codes[:5])
        groups.append(a.group("FA", "005010X231A1", body, control + number - 1, gs))
    return a.interchange(groups)


def ack_277ca(claim_file, control, when):
    """A 277CA that lists every claim of the sets the 999 accepted, each
    accepted or rejected; None when no set was accepted."""
    a = Answer(claim_file, control, when)
    f = claim_file
    verdicts = [(c, rejection(c)) for c in f.claims()]
    if not verdicts:
        return None
    refusals = {id(c): r for c, r in verdicts}

    def status(code):
        return a.component(*code.split(":"))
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

    group = next(g for g in f.groups if g.accepted_sets())
    first = group.accepted_sets()[0]
    submitter = first.submitter
    receiver = f.isa[8].strip()
    if len(receiver) < 2:
        receiver = element(group.gs, 3)
    total = _amount(sum(_cents(c.amount) for c, _ in verdicts))
    body += [["HL", "1", "", "20", "1"],
             ["NM1", "AY", "2", CLEARINGHOUSE_NAME, "", "", "", "", "46", receiver],
             ["TRN", "1", str(control)],
             ["DTP", "050", "D8", a.date],
             ["DTP", "009", "D8", a.date],
             ["HL", "2", "1", "21", "1"],
             ["NM1", "41", "2", submitter[0], "", "", "", "", "46", submitter[1]],
             ["TRN", "2", first.bht_reference],
             ["STC", status("A1:19:PR"), a.date, "WQ", total]]
    body += totals(verdicts, "90", "AA")
    hl = 2
    claim_number = 0
    for provider in f.providers():
        hl += 1
        provider_hl = hl
        items = [(c, refusals[id(c)]) for c in provider.claims]
        # The provider's status carries no date of its own.
        body += [["HL", str(hl), "2", "19", "1"],
                 ["NM1", "85"] + provider.name + ["", "", ""] + list(provider.id),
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
            body.append(_service_dates(claim))
    return a.interchange([a.group("HN", "005010X214", body, control, group.gs)])
