#pragma once
// What a dataset knows about its columns and indexes before any field
// object exists: filled by the dataset from its storage, or by the program
// for datasets it builds itself.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Field.h"
#include "Set.h"

class TDataSet;

// Splits "A;B;C" into trimmed names (empty pieces dropped).
std::vector<std::string> SplitFieldNames(const std::string &names);
// Case-insensitive comparison of names (ASCII).
bool SameName(std::string_view a, std::string_view b);

// Hash and equality for names compared by SameName.
struct TNameHash {
    size_t operator()(std::string_view name) const;
};
struct TNameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};
// Names to what they name, case-insensitively; whoever fills it keeps the
// first entry of a name, as a linear search would find it.
template <class T>
using TNameIndex = std::unordered_map<std::string, T, TNameHash, TNameEqual>;

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute>;

class TFieldDef {
public:
    // Fixed once added to a list: the list looks it up by this name.
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    TFieldAttributes Attributes;

    // 1-based position in the list.
    int FieldNo() const { return fieldNo_; }
    bool Required() const { return Attributes.Contains(faRequired); }
    // A field object of the dataset's class for the type, added to the dataset.
    TField &CreateField(TDataSet &dataSet) const;

private:
    friend class TFieldDefs;
    int fieldNo_ = 0;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet *dataSet) : dataSet_(dataSet) {}
    TFieldDef &Add(const std::string &name, TFieldType dataType, int size = 0, bool required = false);
    int Count() const { return int(items_.size()); }
    TFieldDef &operator[](int index) const { return *items_.at(size_t(index)); }
    // Case-insensitive; -1 when absent.
    int IndexOf(const std::string &name) const;
    // Raises "Field '%s' not found" when absent.
    TFieldDef &Find(const std::string &name) const;
    void Clear()
    {
        items_.clear();
        index_.clear();
    }
    // Refills the list from the dataset.
    void Update();

private:
    TDataSet *dataSet_;
    std::vector<std::unique_ptr<TFieldDef>> items_;
    // Position of each name in items_; datasets ask by name for every column
    // at every open.
    TNameIndex<size_t> index_;
};

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption>;

class TIndexDef {
public:
    std::string Name;
    // Field names separated by ";".
    std::string Fields;
    std::string Expression;
    TIndexOptions Options;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet *dataSet) : dataSet_(dataSet) {}
    TIndexDef &Add(const std::string &name, const std::string &fields, TIndexOptions options = {});
    int Count() const { return int(items_.size()); }
    TIndexDef &operator[](int index) const { return *items_.at(size_t(index)); }
    int IndexOf(const std::string &name) const;
    // Raises "Index '%s' not found" when absent.
    TIndexDef &Find(const std::string &name) const;
    void Clear() { items_.clear(); }
    // Filled by the dataset (its UpdateIndexDefs) until marked updated.
    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    void Update();
    // The index whose fields are exactly `fields`, else one whose fields begin
    // with them; descending and expression indexes never serve. nullptr when none.
    TIndexDef *GetIndexForFields(const std::string &fields, bool caseInsensitive);

private:
    TDataSet *dataSet_;
    std::vector<std::unique_ptr<TIndexDef>> items_;
    bool updated_ = false;
};
