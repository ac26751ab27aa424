#include "SendRoadLinks.h"

#include "PostTransmit.h"
#include "ProgramTables.h"
#include "TransferRoutines.h"
#include "frmPellworthQryfrm.h"

void TSendBuilderLink::CloseConnections()
{
    builder_.CorVasta.SetIsConnected(false);
    builder_.Datapath.SetIsConnected(false);
}

bool TSendBuilderLink::MakeVerTables()
{
    return tables_.MakeVerTables(prompter_, processMessages_);
}

std::string TSendBuilderLink::RootPath() const
{
    return builder_.connRootpath.ConnectPath();
}

std::string TSendBuilderLink::BuildAnsiFile(const StringList &Args, bool Diagnostic, bool Production,
                                            int32_t ClaimType, int32_t InterchangeControlNumber)
{
    builder_.InterchangeControlNumber = InterchangeControlNumber;
    // The main window has no use for the last BHT reference.
    std::string lastBHTRef;
    return builder_.BuildAnsiFile(Args, lastBHTRef, Diagnostic, Production, ClaimType);
}

StringList TSendBuilderLink::ErrorLines() const
{
    return builder_.mmo997;
}

TDbeConnection &TSendBuilderLink::Datapath()
{
    return builder_.Datapath;
}

TDbeConnection &TSendBuilderLink::CorVasta()
{
    return builder_.CorVasta;
}

bool TRoutinesTransfer::ftpAVAILITY(const std::string &FileName, const std::string &UserID,
                                    const std::string &Password, const std::string &Host,
                                    const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    return routines_.ftpAVAILITY(FileName, UserID, Password, Host, LocalFolder, Protocol, Mode);
}

bool TRoutinesTransfer::ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                                  const std::string &Host, const std::string &ClaimType,
                                  const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    return routines_.ftpCareVu(FileName, UserID, Password, Host, ClaimType, LocalFolder, Protocol, Mode);
}

bool TRoutinesTransfer::ReceiveFailed() const
{
    return routines_.ReceiveFailed;
}

TUploadEnd TRoutinesTransfer::UploadEnd() const
{
    return routines_.UploadEnd;
}

bool TRoutinesTransfer::StoppedByOperator() const
{
    return routines_.StoppedByOperator;
}

bool TRoutinesTransfer::ServerSilent() const
{
    return routines_.ServerSilent;
}

void TRoutinesTransfer::LookFor(int64_t bytes)
{
    routines_.LookForBytes = bytes;
}

TServerHolds TRoutinesTransfer::Found() const
{
    return routines_.Found;
}

void TRoutinesTransfer::NoteBeforeWhole(std::function<void()> note)
{
    routines_.ftpConn.OnUploadWhole = std::move(note);
}

void TRoutinesTransfer::NoteBeforePartRemoved(std::function<void()> note)
{
    routines_.OnPartRemoval = std::move(note);
}

void TPostTransmitViewer::ClearFileList()
{
    // The viewer empties its list whenever it is closed.
    viewer_.reject();
}

void TPostTransmitViewer::AddFile(const std::string &fileName)
{
    viewer_.AddFile(fileName, 0, 0);
}

int TPostTransmitViewer::FileCount() const
{
    return viewer_.FileList().Count();
}

void TPostTransmitViewer::ShowReports(const std::string &folder)
{
    viewer_.ShowReports(folder);
}
