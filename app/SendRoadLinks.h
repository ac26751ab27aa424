#pragma once
// The send road's view of the program's parts: the claim builder's form,
// the transfer routines and the response viewer.
#include <functional>

#include "SendRoad.h"

class IPrompter;
class TfrmPellworthQry;
class TfrmPostTransmit;
class TProgramTables;
class TransferRoutines;

class TSendBuilderLink : public ISendBuilder {
public:
    TSendBuilderLink(TfrmPellworthQry &builder, TProgramTables &tables, IPrompter &prompter,
                     std::function<void()> processMessages)
        : builder_(builder), tables_(tables), prompter_(prompter), processMessages_(std::move(processMessages))
    {
    }

    void CloseConnections() override;
    bool MakeVerTables() override;
    std::string RootPath() const override;
    std::string BuildAnsiFile(const StringList &Args, bool Diagnostic, bool Production, int32_t ClaimType,
                              int32_t InterchangeControlNumber) override;
    StringList ErrorLines() const override;
    TDbeConnection &Datapath() override;
    TDbeConnection &CorVasta() override;

private:
    TfrmPellworthQry &builder_;
    TProgramTables &tables_;
    IPrompter &prompter_;
    std::function<void()> processMessages_;
};

class TRoutinesTransfer : public IClearinghouseTransfer {
public:
    explicit TRoutinesTransfer(TransferRoutines &routines) : routines_(routines) {}

    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol,
                     int32_t Mode) override;
    bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                   int32_t Protocol, int32_t Mode) override;
    bool ReceiveFailed() const override;
    TUploadEnd UploadEnd() const override;
    bool StoppedByOperator() const override;
    bool ServerSilent() const override;
    void LookFor(int64_t bytes) override;
    TServerHolds Found() const override;
    void NoteBeforeWhole(std::function<void()> note) override;
    void NoteBeforePartRemoved(std::function<void()> note) override;

private:
    TransferRoutines &routines_;
};

class TPostTransmitViewer : public IResponseViewer {
public:
    explicit TPostTransmitViewer(TfrmPostTransmit &viewer) : viewer_(viewer) {}

    void ClearFileList() override;
    void AddFile(const std::string &fileName) override;
    int FileCount() const override;
    void ShowReports(const std::string &folder) override;

private:
    TfrmPostTransmit &viewer_;
};
