#pragma once
// Building in-memory datasets and hand-made binary streams for the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "memdataset.h"

namespace memtest {

struct FieldSpec {
    std::string Name;
    TFieldType Type;
    int Size = 0;
};

// A closed dataset with persistent fields of the platform's classes.
inline std::unique_ptr<TMemData> NewMemData(const std::vector<FieldSpec> &fields)
{
    auto dataSet = std::make_unique<TMemData>();
    dataSet->Name = "memTest";
    for (const FieldSpec &spec : fields) {
        std::unique_ptr<TField> field = DefaultFieldClass(spec.Type)();
        field->SetFieldName(spec.Name);
        if (spec.Size > 0)
            field->SetSize(spec.Size);
        dataSet->AddField(std::move(field));
    }
    return dataSet;
}

// Appends one record: the values in the order of the named fields.
inline void AppendRow(TDataSet &dataSet, const std::vector<std::string> &names, const VariantList &values)
{
    dataSet.Append();
    for (size_t i = 0; i < names.size(); ++i)
        dataSet.FieldByName(names[i]).SetValue(values[i]);
    dataSet.Post();
}

// One field's texts from the first record to the last.
inline std::vector<std::string> Column(TDataSet &dataSet, const std::string &field)
{
    std::vector<std::string> values;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        values.push_back(dataSet.FieldByName(field).AsString());
    return values;
}

using Texts = std::vector<std::string>;

// Writes the parts of a binary stream by hand, little-endian.
class StreamBytes {
public:
    StreamBytes &Header(double version)
    {
        bytes_ += "Ver";
        return Raw(&version, 8);
    }
    StreamBytes &I8(uint8_t value) { return Raw(&value, 1); }
    StreamBytes &I16(uint16_t value) { return Raw(&value, 2); }
    StreamBytes &I32(int32_t value) { return Raw(&value, 4); }
    StreamBytes &F64(double value) { return Raw(&value, 8); }
    StreamBytes &Text(const std::string &text)
    {
        bytes_ += text;
        return *this;
    }
    // A field descriptor: size, type code, name.
    StreamBytes &Field(int32_t size, uint16_t code, const std::string &name)
    {
        I32(size).I16(code).I16(uint16_t(name.size()));
        return Text(name);
    }
    const std::string &Bytes() const { return bytes_; }

private:
    // The tests run on little-endian machines only, as the format does.
    StreamBytes &Raw(const void *data, size_t size)
    {
        bytes_.append(static_cast<const char *>(data), size);
        return *this;
    }
    std::string bytes_;
};

inline void LoadBytes(TCustomMemData &dataSet, const std::string &bytes)
{
    TMemoryStream stream(bytes);
    dataSet.LoadFromStream(stream);
}

inline std::string SavedBytes(TCustomMemData &dataSet)
{
    TMemoryStream stream;
    dataSet.SaveToStream(stream);
    return stream.Bytes();
}

// The message of the dataset error an action raises; "" when none.
template <class Action>
std::string ErrorOf(Action action)
{
    try {
        action();
    } catch (const EDatabaseError &error) {
        return error.what();
    }
    return {};
}

} // namespace memtest
