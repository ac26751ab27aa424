// Memo and binary columns through TDbeBlobStream and the per-record blob caches.
#include <memory>

#include "DbDataSetSupport.h"
#include "DbeErrors.h"
#include "DbeTable.h"

namespace {

std::string ReadAll(TStream &stream)
{
    std::string bytes(size_t(stream.Size()), '\0');
    stream.SetPosition(0);
    bytes.resize(size_t(stream.Read(bytes.data(), int64_t(bytes.size()))));
    return bytes;
}

class DbeBlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbtest::MakeTable(folder.Path(), {"DOCS",
                                          {{"ID", ftInteger}, {"NAME", ftString, 10}, {"NOTES", ftMemo}, {"DATA", ftBlob}},
                                          "ID",
                                          {{1, "FIRST", "first notes", Variant()}, {2, "SECOND", Variant(), Variant()}}});
        table.SetDatabaseName(folder.Path());
        table.SetTableName("DOCS");
        table.SetIndexName("KEY");
        table.Open();
    }

    std::string Error(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EDBEDatabaseError &error) {
            EXPECT_EQ(error.ErrorCode, 5121u);
            return error.what();
        }
        return "<no error>";
    }

    dbtest::TempFolder folder;
    TDbeTable table;
};

TEST_F(DbeBlobTest, BinaryWrittenPastTheEndReadsBackWithAZeroGap)
{
    TField &data = table.FieldByName("DATA");
    EXPECT_EQ(data.DataType(), ftBlob);
    table.Edit();
    {
        auto stream = table.CreateBlobStream(&data, bmWrite);
        const std::string head("\x01\x00\xff", 3);
        EXPECT_EQ(stream->Write(head.data(), 3), 3);
        EXPECT_EQ(stream->Seek(10, soBeginning), 10);
        EXPECT_EQ(stream->Write("end", 3), 3);
    }
    table.Post();
    table.Close();
    table.Open();
    auto stream = table.CreateBlobStream(&table.FieldByName("DATA"), bmRead);
    EXPECT_EQ(ReadAll(*stream), std::string("\x01\x00\xff\0\0\0\0\0\0\0end", 13));
    EXPECT_EQ(stream->Seek(0, soEnd), 13);
    char past[4];
    EXPECT_EQ(stream->Read(past, 4), 0);
}

TEST_F(DbeBlobTest, MemoFieldsReadAndWriteTheirText)
{
    EXPECT_EQ(table.FieldByName("NOTES").AsString(), "first notes");
    table.Next();
    EXPECT_TRUE(table.FieldByName("NOTES").IsNull());
    table.Edit();
    table.FieldByName("NOTES").SetAsString("second\r\nnotes");
    table.Post();
    table.First();
    EXPECT_EQ(table.FieldByName("NOTES").AsString(), "first notes");
    table.Next();
    EXPECT_EQ(table.FieldByName("NOTES").AsString(), "second\r\nnotes");
    // Cleared again, the memo is empty in the engine too.
    table.Edit();
    table.FieldByName("NOTES").Clear();
    table.Post();
    table.Close();
    table.Open();
    table.Last();
    EXPECT_TRUE(table.FieldByName("NOTES").IsNull());
}

TEST_F(DbeBlobTest, StreamsOnOneFieldShareTheRecordsCache)
{
    TField &notes = table.FieldByName("NOTES");
    table.Edit();
    auto writer = table.CreateBlobStream(&notes, bmReadWrite);
    auto reader = table.CreateBlobStream(&notes, bmRead);
    writer->Seek(0, soEnd);
    writer->Write(" more", 5);
    EXPECT_EQ(ReadAll(*reader), "first notes more");
    writer.reset();
    EXPECT_TRUE(table.Modified());
    table.Cancel();
    EXPECT_EQ(notes.AsString(), "first notes");
}

TEST_F(DbeBlobTest, AppendedRecordStartsWithAnEmptyBlob)
{
    table.Append();
    table.FieldByName("ID").SetAsInteger(3);
    auto stream = table.CreateBlobStream(&table.FieldByName("NOTES"), bmReadWrite);
    EXPECT_EQ(stream->Size(), 0);
    stream->Write("new", 3);
    stream.reset();
    table.Post();
    EXPECT_EQ(table.FieldByName("NOTES").AsString(), "new");
}

TEST_F(DbeBlobTest, RefusedOpensAndWrites)
{
    EXPECT_NE(Error([&] { table.CreateBlobStream(&table.FieldByName("NAME"), bmRead); })
                  .find("Invalid blob open on non-blob field."),
              std::string::npos);
    EXPECT_NE(Error([&] { table.CreateBlobStream(&table.FieldByName("NOTES"), bmWrite); })
                  .find("Table must be in Edit or Insert state to open blob stream in Write Mode."),
              std::string::npos);
    auto reader = table.CreateBlobStream(&table.FieldByName("NOTES"), bmRead);
    EXPECT_NE(Error([&] { reader->Write("x", 1); }).find("Error modifying read only blob."), std::string::npos);
}

} // namespace
