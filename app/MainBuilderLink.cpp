#include "MainBuilderLink.h"

#include "DbeConnection.h"
#include "DbeQuery.h"
#include "Path.h"
#include "ProgramTables.h"
#include "Prompter.h"

void TMainBuilderLink::MakeDBList(const std::string &rootPath)
{
    // A row of an older list that cannot be carried over is named to the operator.
    p_.Tables.MakeDBList(rootPath, &Prompter());
}

void TMainBuilderLink::ChangeTableTypeNDT()
{
    if (p_.ChangeTableType)
        p_.ChangeTableType(ttDbeNDT);
}

void TMainBuilderLink::OpenPractice(const std::string &practiceFolder)
{
    p_.Datapath.SetIsConnected(false);
    // The practice system's data dictionary, whatever the case of its name on disk.
    p_.Datapath.SetConnectPath(FindNoCase(practiceFolder, "PellWorth.ndd"));
    p_.CorVasta.SetIsConnected(false);
    p_.CorVasta.SetConnectPath(practiceFolder);
}

std::string TMainBuilderLink::DatapathConnectPath() const
{
    return p_.Datapath.ConnectPath();
}

std::string TMainBuilderLink::ReadPractType()
{
    p_.qryPrac.Close();
    p_.qryPrac.Open();
    const std::string type = p_.qryPrac.FieldByName("PRACT_TYPE").AsString();
    p_.qryPrac.Close();
    return type;
}
