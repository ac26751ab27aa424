#pragma once
// The datasets the verification report walks, over the claim builder's two
// connections: the payer groups of the verification table, each group's
// verification rows, and the practice records each row leads to (invoice,
// patient, service lines, procedure codes, insurance, referring doctor,
// provider), every one following its master.
#include <functional>
#include <string>
#include <vector>

#include "DataSource.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "DbeTable.h"

class TVerifyDataSets {
public:
    // Datapath: the practice's data dictionary; CorVasta: the practice
    // folder, which holds the verification table.
    TVerifyDataSets(TDbeConnection &Datapath, TDbeConnection &CorVasta);
    TVerifyDataSets(const TVerifyDataSets &) = delete;
    TVerifyDataSets &operator=(const TVerifyDataSets &) = delete;

    TDbeQuery qryVerifyPayors;  // distinct PAYOR, TYPE, FILEID
    TDbeTable tblKVVerify;      // the rows of the current payer group
    TDbeTable tblInvoice;       // BILLING of the verification row
    TDbeTable tblPatient;
    TDbeTable tblBillDetail;    // the invoice's charges, in date order
    TDbeTable tblBillingCode;
    TDbeTable tblProcedureCode;
    TDbeTable tblInsurance;     // the invoice's primary insurance
    TDbeTable tblReferringDr;
    TDbeTable tblProvider;

    TDataSource dsVerifyPayors, dsKVVerify, dsInvoice, dsBillDetail;

    // Opens them in the send road's order. The verification table, just
    // written by the build, may still be held: it is tried again, with
    // messages processed in between, for a few seconds; false when it
    // never opens (the others stay closed then).
    bool Open(const std::function<void()> &processMessages);
    void Close();
    // The verification table's design index and its link to the payer
    // groups, so it lists each group's claims in invoice order.
    void LinkKVVerify();

    // Every dataset above; report expressions find field names in them.
    std::vector<TDataSet *> All();
    // The dataset of that name ("tblInvoice"), or nullptr.
    TDataSet *FindDataSet(const std::string &name);
};
