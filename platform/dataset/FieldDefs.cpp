/*
 * Holds the column and index descriptions a dataset works from, and turns each column description
 * into a field object through the dataset's field class for its type. Column lookups go through a
 * case-insensitive hash map kept beside the list. Index lookups search the list in order. Before
 * searching, the index list asks the dataset to fill it until it is marked updated. Names compare
 * by an ASCII case fold, so "Cust_No" and "CUST_NO" name the same column or index.
 */
#include "FieldDefs.h"

#include <cstdint>

#include "DataSet.h"

std::vector<std::string> SplitFieldNames(const std::string &names)
{
    std::vector<std::string> list;
    size_t start = 0;
    // Using "<=" lets the piece after the last ';' be read. For example, "A; ;B;" gives "A" and
    // "B", and the final empty piece, read when start equals the size, is dropped.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        // Only spaces are trimmed, and a piece of nothing but spaces is skipped.
        const size_t first = name.find_first_not_of(' ');
        if (first != std::string::npos)
            list.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
        start = end + 1;
    }
    return list;
}

namespace {

// Names are ASCII; a locale-free fold keeps lookups cheap and the same
// whatever locale the program runs in.
constexpr char FoldName(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

} // namespace

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldName(a[i]) != FoldName(b[i]))
            return false;
    return true;
}

size_t TNameHash::operator()(std::string_view name) const
{
    // FNV-1a over the folded bytes, so names equal by SameName hash alike.
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(FoldName(c));
        hash *= 1099511628211ull;
    }
    // On a platform where size_t is narrower than 64 bits, only the low bits are kept.
    return size_t(hash);
}

namespace {

int IndexOfName(const std::vector<std::unique_ptr<TIndexDef>> &items, const std::string &name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (SameName(items[i]->Name, name))
            return int(i);
    return -1;
}

} // namespace

TField &TFieldDef::CreateField(TDataSet &dataSet) const
{
    TFieldClass fieldClass = dataSet.GetFieldClass(DataType);
    // DatabaseErrorFmt raises, so no field is built for a type the dataset has no class for.
    if (!fieldClass)
        DatabaseErrorFmt("Field '%s' is of an unknown type", {Name});
    std::unique_ptr<TField> field = fieldClass();
    field->SetFieldName(Name);
    // A size of 0 leaves the field class's own size untouched.
    if (Size > 0)
        field->SetSize(Size);
    field->SetRequired(Required());
    field->SetReadOnly(Attributes.Contains(faReadonly));
    // Only BCD fields take the precision, which other field classes ignore.
    if (auto *bcd = dynamic_cast<TBCDField *>(field.get()))
        bcd->SetPrecision(Precision);
    // The dataset takes ownership, and the returned reference is the dataset's copy.
    return dataSet.AddField(std::move(field));
}

TFieldDef &TFieldDefs::Add(const std::string &name, TFieldType dataType, int size, bool required)
{
    // The duplicate check comes before anything is built, so a rejected name leaves both the list
    // and the map unchanged.
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(SDuplicateFieldName, {name});
    auto def = std::make_unique<TFieldDef>();
    def->Name = name;
    def->DataType = dataType;
    def->Size = size;
    if (required)
        def->Attributes.Include(faRequired);
    // The number is taken before the push, so the first definition gets 1, the second 2, and so
    // on.
    def->fieldNo_ = Count() + 1;
    items_.push_back(std::move(def));
    // The map stores the position, not the object, so Clear must empty both together to keep them
    // in step.
    index_.emplace(name, items_.size() - 1);
    return *items_.back();
}

int TFieldDefs::IndexOf(const std::string &name) const
{
    const auto found = index_.find(name);
    return found == index_.end() ? -1 : int(found->second);
}

TFieldDef &TFieldDefs::Find(const std::string &name) const
{
    const int index = IndexOf(name);
    if (index < 0)
        DatabaseErrorFmt(SFieldNotFound, {name});
    return *items_[size_t(index)];
}

void TFieldDefs::Update()
{
    // A list with no dataset has nothing to refill from, so this does nothing.
    if (dataSet_)
        dataSet_->InitFieldDefs();
}

TIndexDef &TIndexDefs::Add(const std::string &name, const std::string &fields, TIndexOptions options)
{
    auto def = std::make_unique<TIndexDef>();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    items_.push_back(std::move(def));
    return *items_.back();
}

int TIndexDefs::IndexOf(const std::string &name) const
{
    return IndexOfName(items_, name);
}

TIndexDef &TIndexDefs::Find(const std::string &name) const
{
    const int index = IndexOf(name);
    if (index < 0)
        DatabaseErrorFmt(SIndexNotFound, {name});
    return *items_[size_t(index)];
}

void TIndexDefs::Update()
{
    // Once the dataset or the program calls SetUpdated(true), later calls stop asking the dataset
    // to refill the list.
    if (!updated_ && dataSet_)
        dataSet_->UpdateIndexDefs();
}

TIndexDef *TIndexDefs::GetIndexForFields(const std::string &fields, bool caseInsensitive)
{
    // The list is filled before the search, so callers need not call Update first.
    Update();
    const size_t length = fields.size();
    // First an exact match of the field list, then an index that begins with it.
    for (bool exact : {true, false}) {
        for (const auto &def : items_) {
            if (def->Options.Contains(ixDescending) || def->Options.Contains(ixExpression))
                continue;
            if (caseInsensitive && !def->Options.Contains(ixCaseInsensitive))
                continue;
            if (exact) {
                if (SameName(fields, def->Fields))
                    return def.get();
            } else if (def->Fields.size() > length && SameName(fields, def->Fields.substr(0, length)) &&
                       def->Fields[length] == ';') {
                return def.get();
            }
        }
    }
    return nullptr;
}
