#include "KVSetupSource.h"

#include <filesystem>

#include "DbeQuery.h"
#include "Path.h"
#include "Prompter.h"
#include "Shared.h"

std::optional<KVSetupRow> TKVSetupSource::ReadOldSetup()
{
    std::error_code ec;
    if (PracticeFolder.empty() || !std::filesystem::is_regular_file(FindNoCase(PracticeFolder, "KVSETUP.NDT"), ec))
        return std::nullopt;
    try {
        query_.Close();
        query_.Open();
        // A table without the row reads as empty values, as the old import did.
        KVSetupRow row;
        const auto flag = [&](const char *name) { return query_.FieldByName(name).AsBoolean(); };
        const auto text = [&](const char *name) { return query_.FieldByName(name).AsString(); };
        row.MEDICARE = flag("MEDICARE");
        row.MEDICAID = flag("MEDICAID");
        row.BLUECROSS = flag("BLUECROSS");
        row.CHAMPUS = flag("CHAMPUS");
        row.SuperProvider = flag("SuperProvider");
        row.USERID = text("USERID");
        row.PASSWORD = text("PASSWORD");
        row.TESTPROD = text("TESTPROD");
        query_.Close();
        return row;
    } catch (const std::exception &e) {
        query_.Close();
        std::string why = e.what();
        if (!why.empty() && why.back() != '.')
            why += '.';
        Prompter().error("The old settings could not be read: " + why +
                         " They were not carried over: enter the login and mode in Setup and save.");
        return std::nullopt;
    }
}
