#pragma once
// The report engine's expression evaluator: arithmetic, comparison and
// logical operators over integers, doubles, strings and booleans, dataset
// fields ("Table.Field"), named expressions of an environment and a library
// of functions, five of them aggregates that accumulate over the records of
// a report.
//
// An expression is prepared once into a flat list of elements in prefix
// order (an operator, then its left operand's elements, then its right
// operand's) and evaluated as often as needed. Preparing never raises: every
// syntax or type fault becomes an element or a value of kind error carrying
// its message, so a faulty expression simply prints its message.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IClock;
class TDataSet;
class TField;
class TRpEvaluator;
class TRpEvEnvironment;
class TRpFiFo;

enum TRpEvKind { rpvInteger = 0, rpvDouble = 1, rpvString = 2, rpvBoolean = 3, rpvError = 4 };

// Texts are cut to this many characters wherever a result is filled.
constexpr size_t RpMaxStringLength = 255;
std::string RpCutString(std::string text);

// One value. An error carries its message in StrValue.
struct TRpEvResult {
    TRpEvKind Kind = rpvInteger;
    int32_t IntValue = 0;
    double DoubleValue = 0;
    std::string StrValue{};
    bool BoolValue = false;

    static TRpEvResult Integer(int32_t value);
    static TRpEvResult Double(double value);
    static TRpEvResult String(std::string text);
    static TRpEvResult Boolean(bool value);
    static TRpEvResult Error(std::string message);
    bool IsError() const { return Kind == rpvError; }
    bool IsNumeric() const { return Kind == rpvInteger || Kind == rpvDouble; }
    double AsDouble() const { return Kind == rpvDouble ? DoubleValue : double(IntValue); }
    // Integer digits, the float-to-text form, "True"/"False", or the text.
    std::string AsText() const;
};

// The datasets an evaluator searches for field names, in order.
using TRpDataSetList = std::vector<TDataSet *>;

// ===== Elements of a prepared expression =====

class TRpEvElement {
public:
    virtual ~TRpEvElement() = default;
    // Computes the element's value, pulling its operands from the list.
    virtual void Value(TRpFiFo &list, TRpEvResult &result) = 0;
    // Aggregates forget their totals.
    virtual void Reset() {}
    virtual bool IsArgumentEnd() const { return false; }
    bool IsAggreg = false;
};

// Operator codes.
enum TRpEvOperator {
    rpopLess, rpopLessEqual, rpopGreater, rpopGreaterEqual, rpopEqual, rpopNotEqual,
    rpopAdd, rpopSubtract, rpopOr, rpopMultiply, rpopDivide, rpopAnd
};

class TRpEvElementOperator : public TRpEvElement {
public:
    explicit TRpEvElementOperator(TRpEvOperator op) : Op(op) {}
    void Value(TRpFiFo &list, TRpEvResult &result) override;
    // Applies the operator to two values already evaluated.
    static TRpEvResult Apply(TRpEvOperator op, TRpEvResult left, TRpEvResult right);
    TRpEvOperator Op;
};

// "not <operand>": the operand must be boolean.
class TRpEvElementNot : public TRpEvElement {
public:
    void Value(TRpFiFo &list, TRpEvResult &result) override;
};

class TRpEvElementConstant : public TRpEvElement {
public:
    explicit TRpEvElementConstant(TRpEvResult value) : Constant(std::move(value)) {}
    void Value(TRpFiFo &, TRpEvResult &result) override { result = Constant; }
    TRpEvResult Constant;
};

class TRpEvElementString : public TRpEvElement {
public:
    explicit TRpEvElementString(std::string text) : Text(std::move(text)) {}
    void Value(TRpFiFo &, TRpEvResult &result) override { result = TRpEvResult::String(Text); }
    std::string Text;
};

// A dataset field, found again by its index (and name) at every read: the
// dataset makes its fields anew on each open and drops them on close.
class TRpEvElementDataField : public TRpEvElement {
public:
    TRpEvElementDataField(TDataSet *dataSet, int fieldIndex, std::string fieldName)
        : DataSet(dataSet), FieldIndex(fieldIndex), FieldName(std::move(fieldName)) {}
    void Value(TRpFiFo &, TRpEvResult &result) override;
    TDataSet *DataSet;
    int FieldIndex;
    std::string FieldName;

private:
    // Raises the dataset's error when the field is gone.
    TField &CurrentField() const;
};

class TRpEvElementError : public TRpEvElement {
public:
    explicit TRpEvElementError(std::string message) : Message(std::move(message)) {}
    void Value(TRpFiFo &, TRpEvResult &result) override { result = TRpEvResult::Error(Message); }
    std::string Message;
};

// Marks the end of a function's arguments.
class TRpEvElementArgumentEnd : public TRpEvElement {
public:
    void Value(TRpFiFo &, TRpEvResult &result) override { result = TRpEvResult::Error(""); }
    bool IsArgumentEnd() const override { return true; }
};

// A library function: evaluates every argument up to its argument end (all
// of them, also the branch of IF that is not returned), aggregates when the
// list is in aggregate mode, then calculates.
class TRpEvElementFunction : public TRpEvElement {
public:
    void Value(TRpFiFo &list, TRpEvResult &result) override;
    virtual void Aggregate() {}
    virtual void Calculate(TRpEvResult &result) = 0;

protected:
    // Evaluates the arguments into Args.
    void ReadArguments(TRpFiFo &list);
    std::vector<TRpEvResult> Args;
};

// A named expression of an environment, evaluated by its own evaluator.
class TRpEvEmbeddedFunction : public TRpEvElement {
public:
    explicit TRpEvEmbeddedFunction(std::string expression);
    ~TRpEvEmbeddedFunction() override;
    void Value(TRpFiFo &, TRpEvResult &result) override { Value(result); }
    void Value(TRpEvResult &result);
    std::string Expression;
    std::unique_ptr<TRpEvaluator> Evaluator;

private:
    bool busy_ = false;
};

// Stands in an expression for an environment entry. Holds it weakly: an
// entry deleted from its environment evaluates as unknown.
class TRpEvElementWrapper : public TRpEvElement {
public:
    TRpEvElementWrapper(std::string name, std::weak_ptr<TRpEvEmbeddedFunction> entry)
        : Name(std::move(name)), Entry(std::move(entry)) {}
    void Value(TRpFiFo &list, TRpEvResult &result) override;
    std::string Name;
    std::weak_ptr<TRpEvEmbeddedFunction> Entry;
};

// ===== The element list of one prepared expression =====

class TRpFiFo {
public:
    void Put(std::unique_ptr<TRpEvElement> element) { elements_.push_back(std::move(element)); }
    // Back to the first element, before each evaluation.
    void Start() { position_ = 0; }
    // The element at the read position (advancing), or nullptr at the end.
    TRpEvElement *Get() { return position_ < elements_.size() ? elements_[position_++].get() : nullptr; }
    size_t Count() const { return elements_.size(); }
    TRpEvElement *Element(size_t index) const { return index < elements_.size() ? elements_[index].get() : nullptr; }
    bool Aggreg = false;

private:
    std::vector<std::unique_ptr<TRpEvElement>> elements_;
    size_t position_ = 0;
};

// ===== Evaluator =====

class TRpEvaluator {
public:
    TRpEvaluator();
    ~TRpEvaluator();
    TRpEvaluator(const TRpEvaluator &) = delete;
    TRpEvaluator &operator=(const TRpEvaluator &) = delete;

    // The datasets searched for field names; a list of its own is made on
    // first use unless one is given (which the evaluator does not own).
    TRpDataSetList &DataSets();
    void SetDataSets(TRpDataSetList *list);
    // Named expressions looked up before the process-wide ones; may be none.
    TRpEvEnvironment *Environment = nullptr;

    // Parses the text (an empty text as "' '"). Never raises.
    void Prepare(const std::string &expression);
    void Unprepare();
    bool Prepared() const { return prepared_; }
    // Aggregates forget their totals.
    void Reset();
    // Raises ERpError "Evaluator not prepared" before Prepare.
    void Value(TRpEvResult &result);
    TRpEvResult Value();
    // One aggregation step: evaluates with the aggregates counting.
    void DoAggregate();
    // Whether the expression holds an aggregate function.
    bool IsAggreg() const;
    TRpFiFo *List() const { return list_.get(); }

private:
    TRpDataSetList *dataSets_ = nullptr;
    std::unique_ptr<TRpDataSetList> ownDataSets_;
    std::unique_ptr<TRpFiFo> list_;
    bool prepared_ = false;
};

// ===== Environment: named expressions =====

class TRpEvEnvironment {
public:
    TRpEvEnvironment() = default;
    ~TRpEvEnvironment();
    TRpEvEnvironment(const TRpEvEnvironment &) = delete;
    TRpEvEnvironment &operator=(const TRpEvEnvironment &) = delete;

    // Nesting: the first Prepare prepares every entry, the Unprepare that
    // brings the count back to 0 unprepares them.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return prepareCount_ > 0; }

    // Names are kept upper-cased. An existing entry takes the new
    // expression; in a prepared environment the entry is prepared at once.
    void SetEntry(const std::string &name, const std::string &expression);
    void DeleteEntry(const std::string &name);
    bool HasEntry(const std::string &name) const;
    std::vector<std::string> Names() const;
    std::string EntryExpression(const std::string &name) const;
    // The entry's value, or kind error for an unknown name.
    void GetValue(const std::string &name, TRpEvResult &result);
    // A wrapper on the entry, or the error element "Unknown function : %s".
    std::unique_ptr<TRpEvElement> GetFunction(const std::string &name);

    // Constant access, for changing values without parsing again: the first
    // element of an entry's prepared list, and setters that change it when
    // it is a constant (integer, result) or a string element (text).
    TRpEvElement *FirstElement(const std::string &name) const;
    void SetStringConstant(const std::string &name, const std::string &text);
    void SetIntegerConstant(const std::string &name, int32_t value);
    void SetConstant(const std::string &name, const TRpEvResult &value);

    // The datasets handed to the entries' evaluators.
    TRpDataSetList &DataSets();

private:
    struct Entry {
        std::string Name;
        std::shared_ptr<TRpEvEmbeddedFunction> Function;
    };
    const Entry *Find(const std::string &name) const;
    void PrepareEntry(TRpEvEmbeddedFunction &function);

    std::vector<Entry> entries_;
    int prepareCount_ = 0;
    std::unique_ptr<TRpDataSetList> dataSets_;
};

// The process-wide environment: "AppStartTime", "AppStartDate", "AppName".
TRpEvEnvironment &RpGlobalEnvironment();

// ===== Function library =====

struct TRpLibraryEntry {
    std::string Name;
    std::string Description;  // syntax, "|", description
    std::string ArgCode;      // category digit, then N/S/B/V per argument
    std::string Vendor;
    std::function<std::unique_ptr<TRpEvElement>()> Create;
};

class TRpFunctionLibrary {
public:
    void Register(std::function<std::unique_ptr<TRpEvElement>()> create, const std::string &name,
                  const std::string &description, const std::string &argCode, const std::string &vendor);
    bool Contains(const std::string &name) const;
    // A new element for the name (looked up upper-cased), or the error
    // element "Unknown function : %s".
    std::unique_ptr<TRpEvElement> GetElement(const std::string &name) const;
    int Count() const { return int(entries_.size()); }
    // nullptr beyond the count.
    const TRpLibraryEntry *Entry(int index) const;

private:
    std::vector<TRpLibraryEntry> entries_;
};

// The process-wide library with the 21 functions.
const TRpFunctionLibrary &RpFunctionLibrary();

// Where TIME, DATE and the start-up entries take "now"; tests fix it.
IClock &RpClock();
void SetRpClock(IClock *clock);
