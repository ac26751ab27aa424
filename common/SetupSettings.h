#pragma once
// The settings the builder, the envelope writer and the transfer roads read
// from the setup dialog, one value at each use. The dialog implements this;
// tests hand plain values.
#include <string>

class ISetupSettings {
public:
    virtual ~ISetupSettings() = default;
    virtual std::string CHReceiver() const = 0;     // cbCHReceiver: "CAREVU", "AVAILITY", "GENERIC"
    virtual std::string USERID() const = 0;         // edtUSERID
    virtual std::string Password() const = 0;       // edtPassword
    virtual std::string Mode() const = 0;           // cbMode: "TEST" or "PROD"
    virtual std::string ISA06() const = 0;          // edtISA06
    virtual std::string ISA07() const = 0;          // cbISA07: "ZZ" or "01"
    virtual std::string ISA08() const = 0;          // edtISA08
    virtual std::string GS02() const = 0;           // edtGS02
    virtual std::string GS03() const = 0;           // edtGS03
    virtual bool SuperProvider() const = 0;         // chkSuperProvider
    virtual bool Ambulance() const = 0;             // chkAmbulance
    virtual std::string EDItaxonomyPayers() const = 0; // edtEDItaxonomyPayers
    virtual bool Medicare() const = 0;              // chkMedicare
    virtual bool Medicaid() const = 0;              // chkMedicaid
    virtual bool BlueCross() const = 0;             // chkBlueCross
    virtual bool Champus() const = 0;               // chkChampus
};

// Plain values, for code paths without the dialog (tests, tools).
struct PlainSetupSettings : ISetupSettings {
    std::string chReceiver, userId, password, mode = "TEST";
    std::string isa06, isa07 = "ZZ", isa08, gs02, gs03;
    bool superProvider = false, ambulance = false;
    std::string ediTaxonomyPayers;
    bool medicare = true, medicaid = true, blueCross = true, champus = false;

    std::string CHReceiver() const override { return chReceiver; }
    std::string USERID() const override { return userId; }
    std::string Password() const override { return password; }
    std::string Mode() const override { return mode; }
    std::string ISA06() const override { return isa06; }
    std::string ISA07() const override { return isa07; }
    std::string ISA08() const override { return isa08; }
    std::string GS02() const override { return gs02; }
    std::string GS03() const override { return gs03; }
    bool SuperProvider() const override { return superProvider; }
    bool Ambulance() const override { return ambulance; }
    std::string EDItaxonomyPayers() const override { return ediTaxonomyPayers; }
    bool Medicare() const override { return medicare; }
    bool Medicaid() const override { return medicaid; }
    bool BlueCross() const override { return blueCross; }
    bool Champus() const override { return champus; }
};
