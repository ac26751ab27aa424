#include "RpExpr.h"

#include <QCoreApplication>

#include "Clock.h"
#include "Convert.h"
#include "DataSet.h"
#include "RpExprConsts.h"
#include "RpTypes.h"
#include "Variant.h"

// ===== Results =====

std::string RpCutString(std::string text)
{
    // Counted in characters, so a cut never splits a UTF-8 sequence.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == RpMaxStringLength) {
            text.resize(i);
            break;
        }
    }
    return text;
}

TRpEvResult TRpEvResult::Integer(int32_t value) { return {.Kind = rpvInteger, .IntValue = value}; }

TRpEvResult TRpEvResult::Double(double value) { return {.Kind = rpvDouble, .DoubleValue = value}; }

TRpEvResult TRpEvResult::String(std::string text)
{
    return {.Kind = rpvString, .StrValue = RpCutString(std::move(text))};
}

TRpEvResult TRpEvResult::Boolean(bool value) { return {.Kind = rpvBoolean, .BoolValue = value}; }

TRpEvResult TRpEvResult::Error(std::string message)
{
    return {.Kind = rpvError, .StrValue = RpCutString(std::move(message))};
}

std::string TRpEvResult::AsText() const
{
    switch (Kind) {
    case rpvInteger: return std::to_string(IntValue);
    case rpvDouble: return FloatToStr(DoubleValue);
    case rpvBoolean: return BoolValue ? "True" : "False";
    case rpvString:
    case rpvError: break;
    }
    return StrValue;
}

// ===== Operators =====

namespace {

const char *OperatorText(TRpEvOperator op)
{
    static const char *const texts[] = {"<", "<=", ">", ">=", "=", "<>", "+", "-", "OR", "*", "/", "AND"};
    return texts[op];
}

const char *KindText(TRpEvKind kind)
{
    switch (kind) {
    case rpvBoolean: return "boolean";
    case rpvString: return "string";
    default: return "numeric";
    }
}

// Equal kinds stay; an integer meets a double as a double; any other
// mixture is compared or joined as text.
void Promote(TRpEvResult &left, TRpEvResult &right)
{
    if (left.Kind == right.Kind)
        return;
    if (left.IsNumeric() && right.IsNumeric()) {
        left = TRpEvResult::Double(left.AsDouble());
        right = TRpEvResult::Double(right.AsDouble());
        return;
    }
    left = TRpEvResult::String(left.AsText());
    right = TRpEvResult::String(right.AsText());
}

template <class T>
bool Compare(TRpEvOperator op, const T &a, const T &b)
{
    switch (op) {
    case rpopLess: return a < b;
    case rpopLessEqual: return a <= b;
    case rpopGreater: return a > b;
    case rpopGreaterEqual: return a >= b;
    case rpopEqual: return a == b;
    default: return a != b;
    }
}

TRpEvResult Cannot(const char *verb, TRpEvKind kind)
{
    return TRpEvResult::Error(RpFormat(SRpEvCannot, {verb, KindText(kind)}));
}

TRpEvResult IntegerArithmetic(TRpEvOperator op, int32_t a, int32_t b)
{
    int32_t r = 0;
    bool overflow = false;
    switch (op) {
    case rpopAdd: overflow = __builtin_add_overflow(a, b, &r); break;
    case rpopSubtract: overflow = __builtin_sub_overflow(a, b, &r); break;
    case rpopMultiply: overflow = __builtin_mul_overflow(a, b, &r); break;
    case rpopOr: r = a | b; break;
    case rpopAnd: r = a & b; break;
    default: break;
    }
    return overflow ? TRpEvResult::Error(SRpEvOverflow) : TRpEvResult::Integer(r);
}

} // namespace

TRpEvResult TRpEvElementOperator::Apply(TRpEvOperator op, TRpEvResult left, TRpEvResult right)
{
    if (left.IsError())
        return left;
    if (right.IsError())
        return right;
    Promote(left, right);
    const TRpEvKind kind = left.Kind;

    if (op <= rpopNotEqual) {
        switch (kind) {
        case rpvInteger: return TRpEvResult::Boolean(Compare(op, left.IntValue, right.IntValue));
        case rpvDouble: return TRpEvResult::Boolean(Compare(op, left.DoubleValue, right.DoubleValue));
        case rpvString: return TRpEvResult::Boolean(Compare(op, left.StrValue, right.StrValue));
        default:
            if (op == rpopEqual || op == rpopNotEqual)
                return TRpEvResult::Boolean(Compare(op, left.BoolValue, right.BoolValue));
            return TRpEvResult::Error(RpFormat(SRpEvIncompatible, {OperatorText(op), "boolean"}));
        }
    }

    switch (op) {
    case rpopAdd:
        if (kind == rpvInteger)
            return IntegerArithmetic(op, left.IntValue, right.IntValue);
        if (kind == rpvDouble)
            return TRpEvResult::Double(left.DoubleValue + right.DoubleValue);
        if (kind == rpvString)
            return TRpEvResult::String(left.StrValue + right.StrValue);
        return Cannot("add", kind);
    case rpopSubtract:
    case rpopMultiply:
        if (kind == rpvInteger)
            return IntegerArithmetic(op, left.IntValue, right.IntValue);
        if (kind == rpvDouble)
            return TRpEvResult::Double(op == rpopSubtract ? left.DoubleValue - right.DoubleValue
                                                          : left.DoubleValue * right.DoubleValue);
        return Cannot(op == rpopSubtract ? "subtract" : "multiply", kind);
    case rpopDivide:
        if (!left.IsNumeric())
            return Cannot("divide", kind);
        if (right.AsDouble() == 0)
            return TRpEvResult::Error(SRpEvDivideByZero);
        return TRpEvResult::Double(left.AsDouble() / right.AsDouble());
    default: // OR, AND
        if (kind == rpvInteger)
            return IntegerArithmetic(op, left.IntValue, right.IntValue);
        if (kind == rpvBoolean)
            return TRpEvResult::Boolean(op == rpopOr ? left.BoolValue || right.BoolValue
                                                     : left.BoolValue && right.BoolValue);
        return TRpEvResult::Error(RpFormat(SRpEvIncompatible, {OperatorText(op), KindText(kind)}));
    }
}

namespace {

// An operand the list does not hold (never made by the parser).
TRpEvResult Operand(TRpFiFo &list)
{
    TRpEvResult result = TRpEvResult::Error("");
    if (TRpEvElement *element = list.Get())
        element->Value(list, result);
    return result;
}

} // namespace

void TRpEvElementOperator::Value(TRpFiFo &list, TRpEvResult &result)
{
    TRpEvResult left = Operand(list);
    TRpEvResult right = Operand(list);
    result = Apply(Op, std::move(left), std::move(right));
}

void TRpEvElementNot::Value(TRpFiFo &list, TRpEvResult &result)
{
    TRpEvResult operand = Operand(list);
    if (operand.IsError())
        result = operand;
    else if (operand.Kind != rpvBoolean)
        result = TRpEvResult::Error(SRpEvInvalidNot);
    else
        result = TRpEvResult::Boolean(!operand.BoolValue);
}

// ===== Fields =====

TField &TRpEvElementDataField::CurrentField() const
{
    if (FieldIndex < DataSet->FieldCount()) {
        TField *field = DataSet->Fields(FieldIndex);
        if (field->FieldName() == FieldName)
            return *field;
    }
    return DataSet->FieldByName(FieldName);
}

void TRpEvElementDataField::Value(TRpFiFo &, TRpEvResult &result)
{
    try {
        TField &field = CurrentField();
        switch (field.DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftGuid: result = TRpEvResult::String(field.AsString()); break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: result = TRpEvResult::Integer(field.AsInteger()); break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: result = TRpEvResult::Double(field.AsFloat()); break;
        case ftBoolean: result = TRpEvResult::Boolean(field.AsBoolean()); break;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: result = TRpEvResult::String(field.Text()); break;
        default: result = TRpEvResult::Error(RpFormat(SRpEvFieldType, {field.FieldName()}));
        }
    } catch (const std::exception &e) {
        // A closed dataset or an unreadable value prints its message.
        result = TRpEvResult::Error(e.what());
    }
}

// ===== Functions, environment entries =====

void TRpEvElementFunction::ReadArguments(TRpFiFo &list)
{
    Args.clear();
    while (TRpEvElement *element = list.Get()) {
        if (element->IsArgumentEnd())
            break;
        TRpEvResult argument;
        element->Value(list, argument);
        Args.push_back(std::move(argument));
    }
}

void TRpEvElementFunction::Value(TRpFiFo &list, TRpEvResult &result)
{
    ReadArguments(list);
    if (list.Aggreg)
        Aggregate();
    Calculate(result);
    Args.clear();
}

TRpEvEmbeddedFunction::TRpEvEmbeddedFunction(std::string expression)
    : Expression(std::move(expression)), Evaluator(std::make_unique<TRpEvaluator>())
{
}

TRpEvEmbeddedFunction::~TRpEvEmbeddedFunction() = default;

void TRpEvEmbeddedFunction::Value(TRpEvResult &result)
{
    if (busy_) {
        result = TRpEvResult::Error(SRpEvRecursive);
        return;
    }
    if (!Evaluator->Prepared()) {
        result = TRpEvResult::Error(SRpEvNotPrepared);
        return;
    }
    struct Busy {
        bool &flag;
        explicit Busy(bool &f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(busy_);
    Evaluator->Value(result);
}

void TRpEvElementWrapper::Value(TRpFiFo &, TRpEvResult &result)
{
    // Held while it runs, so deleting the entry meanwhile cannot free it.
    if (std::shared_ptr<TRpEvEmbeddedFunction> entry = Entry.lock())
        entry->Value(result);
    else
        result = TRpEvResult::Error(RpFormat(SRpEvUnknownFunction, {Name}));
}

// ===== Parser =====

namespace {

// Deeper expressions than this (nested parentheses, long operator chains)
// become an error value instead of exhausting the stack.
constexpr int MaxParseDepth = 600;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Trim(const std::string &text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool StartsWithWord(const std::string &text, size_t at, const char *word)
{
    const std::string w(word);
    return text.size() >= at + w.size() && RpUpperName(text.substr(at, w.size())) == RpUpperName(w);
}

bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; }

// "not" as a word of its own: NOTE and nothing are names.
bool StartsWithNot(const std::string &text)
{
    return StartsWithWord(text, 0, "not") && (text.size() == 3 || !IsNameChar(text[3]));
}

// Whether the "+" or "-" at `at` joins two operands; otherwise it signs
// what follows (2*-3, 2--3, a and -b) or belongs to an exponent (1E-3).
bool IsBinarySign(const std::string &text, size_t at)
{
    size_t end = at;
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    if (end == 0)
        return false;
    const char before = text[end - 1];
    if (std::string("+-*/<>=(,").find(before) != std::string::npos)
        return false;
    if (!IsLetter(before))
        return true;
    size_t start = end;
    while (start > 0 && IsNameChar(text[start - 1]))
        --start;
    const std::string word = text.substr(start, end - start);
    const std::string upper = RpUpperName(word);
    if (upper == "AND" || upper == "OR" || upper == "NOT")
        return false;
    // A number's exponent: digits (and a point) then E, the sign right after.
    if (end == at && IsDigit(word[0]) && (before == 'E' || before == 'e'))
        return word.find_first_not_of("0123456789.", 0) != word.size() - 1;
    return true;
}

// What an operator scan skips: quoted text, bracketed names, parentheses.
struct Nesting {
    int Depth = 0;
    bool Quote = false, Bracket = false;
    bool AtTop() const { return Depth == 0 && !Quote && !Bracket; }
    void Step(char c)
    {
        if (c == '\'' && !Bracket)
            Quote = !Quote;
        else if (c == '[' && !Quote)
            Bracket = true;
        else if (c == ']' && !Quote)
            Bracket = false;
        else if (!Quote && !Bracket && c == '(')
            ++Depth;
        else if (!Quote && !Bracket && c == ')')
            --Depth;
    }
};

// Whether the character at `at` is an operator of a binary level: signs
// and exponents are not.
bool IsBinaryOperator(const std::string &text, size_t at)
{
    return (text[at] != '+' && text[at] != '-') || IsBinarySign(text, at);
}

// a-b+c must read as a-(b-c): the rest after a "-" (or a "/") has its
// operators of the same level exchanged.
std::string Exchange(const std::string &text, char a, char b)
{
    std::string exchanged = text;
    Nesting nesting;
    for (size_t i = 0; i < text.size(); ++i) {
        if (nesting.AtTop() && (text[i] == a || text[i] == b) && IsBinaryOperator(text, i))
            exchanged[i] = text[i] == a ? b : a;
        nesting.Step(text[i]);
    }
    return exchanged;
}

class Parser {
public:
    Parser(TRpEvaluator &evaluator, TRpFiFo &list) : evaluator_(evaluator), list_(list) {}

    void Comparison(const std::string &text)
    {
        Level level(*this);
        if (!level.Allowed(text))
            return;
        Nesting nesting;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (nesting.AtTop() && (c == '<' || c == '>' || c == '=')) {
                const char next = i + 1 < text.size() ? text[i + 1] : '\0';
                TRpEvOperator op = rpopEqual;
                size_t width = 1;
                if (c == '<' && next == '>')
                    op = rpopNotEqual, width = 2;
                else if (c == '<' && next == '=')
                    op = rpopLessEqual, width = 2;
                else if (c == '>' && next == '=')
                    op = rpopGreaterEqual, width = 2;
                else if (c == '<')
                    op = rpopLess;
                else if (c == '>')
                    op = rpopGreater;
                Put(std::make_unique<TRpEvElementOperator>(op));
                Additive(text.substr(0, i));
                Additive(text.substr(i + width));
                return;
            }
            nesting.Step(c);
        }
        Additive(text);
    }

private:
    // Counts the parser's nesting; refuses (with an error element) too deep.
    class Level {
    public:
        explicit Level(Parser &parser) : parser_(parser) { ++parser_.depth_; }
        ~Level() { --parser_.depth_; }
        bool Allowed(const std::string &text)
        {
            if (parser_.depth_ <= MaxParseDepth)
                return true;
            parser_.Error(RpFormat(SRpEvSyntax, {text}));
            return false;
        }

    private:
        Parser &parser_;
    };

    void Put(std::unique_ptr<TRpEvElement> element) { list_.Put(std::move(element)); }
    void Error(const std::string &message) { Put(std::make_unique<TRpEvElementError>(message)); }

    // One level of binary operators: the first one at the top splits the
    // text; the left part goes to `left`, the rest to this level again.
    template <class LeftPart, class SameLevel>
    void BinaryLevel(const std::string &text, char symbolA, TRpEvOperator opA, char symbolB, TRpEvOperator opB,
                     const char *word, TRpEvOperator opWord, LeftPart left, SameLevel same)
    {
        Level level(*this);
        if (!level.Allowed(text))
            return;
        Nesting nesting;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (nesting.AtTop() && i >= 1) {
                size_t restAt = 0;
                TRpEvOperator op = opA;
                if (c == symbolA && IsBinaryOperator(text, i))
                    restAt = i + 1;
                else if (c == symbolB && IsBinaryOperator(text, i))
                    op = opB, restAt = i + 1;
                else if (c == ' ' && StartsWithWord(text, i + 1, word))
                    op = opWord, restAt = i + 1 + std::string(word).size();
                if (restAt) {
                    Put(std::make_unique<TRpEvElementOperator>(op));
                    (this->*left)(text.substr(0, i));
                    std::string rest = text.substr(restAt);
                    if (op == opB)
                        rest = Exchange(std::move(rest), symbolA, symbolB);
                    (this->*same)(rest);
                    return;
                }
            }
            nesting.Step(c);
        }
        (this->*left)(text);
    }

    void Additive(const std::string &text)
    {
        BinaryLevel(text, '+', rpopAdd, '-', rpopSubtract, "or ", rpopOr, &Parser::Multiplicative, &Parser::Additive);
    }

    void Multiplicative(const std::string &text)
    {
        BinaryLevel(text, '*', rpopMultiply, '/', rpopDivide, "and ", rpopAnd, &Parser::Factor,
                    &Parser::Multiplicative);
    }

    void Factor(const std::string &raw)
    {
        Level level(*this);
        if (!level.Allowed(raw))
            return;
        const std::string text = Trim(raw);
        if (StartsWithNot(text)) {
            Put(std::make_unique<TRpEvElementNot>());
            Additive(text.substr(3));
            return;
        }
        const char first = text.empty() ? '\0' : text[0];
        // The text between a pair of enclosing characters, when it is closed.
        auto inner = [&](char close, std::string &inside) {
            if (text.size() < 2 || text.back() != close) {
                Error(RpFormat(SRpEvMissing, {std::string(1, close)}));
                return false;
            }
            inside = text.substr(1, text.size() - 2);
            return true;
        };
        std::string inside;
        if (IsDigit(first))
            Number(text);
        else if (IsLetter(first))
            FunctionOrName(text);
        else if (first == '[') {
            if (inner(']', inside))
                Name(inside);
        } else if (first == '\'') {
            if (inner('\'', inside))
                Put(std::make_unique<TRpEvElementString>(inside));
        } else if (first == '(') {
            if (inner(')', inside))
                Comparison(inside);
        } else if (first == '+')
            Factor(text.substr(1));
        else if (first == '-')
            Additive("0-" + text.substr(1));
        else
            Error(RpFormat(SRpEvSyntax, {text}));
    }

    void Number(const std::string &text)
    {
        size_t i = 0;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        const std::string numberError = RpFormat(SRpEvNumber, {text});
        if (i == text.size()) {
            int32_t value;
            if (TryStrToInt(text, value))
                Put(std::make_unique<TRpEvElementConstant>(TRpEvResult::Integer(value)));
            else
                Error(numberError);
            return;
        }
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i]) && std::string("+-.Ee").find(text[i]) == std::string::npos) {
                Error(numberError);
                return;
            }
        }
        double value;
        if (TryStrToFloat(text, value))
            Put(std::make_unique<TRpEvElementConstant>(TRpEvResult::Double(value)));
        else
            Error(numberError);
    }

    void FunctionOrName(const std::string &text)
    {
        const size_t open = text.find('(');
        std::string name = text, arguments;
        if (open != std::string::npos) {
            if (text.back() != ')') {
                Error(RpFormat(SRpEvMissing, {")"}));
                return;
            }
            name = text.substr(0, open);
            arguments = text.substr(open + 1, text.size() - open - 2);
        }
        const TRpFunctionLibrary &library = RpFunctionLibrary();
        if (library.Contains(name)) {
            Put(library.GetElement(name));
            if (!Trim(arguments).empty())
                for (const std::string &argument : SplitArguments(arguments))
                    Comparison(argument);
            Put(std::make_unique<TRpEvElementArgumentEnd>());
        } else if (open != std::string::npos) {
            Error(RpFormat(SRpEvUnknownFunction, {name}));
        } else {
            Name(text);
        }
    }

    static std::vector<std::string> SplitArguments(const std::string &text)
    {
        std::vector<std::string> pieces(1);
        Nesting nesting;
        for (char c : text) {
            if (nesting.AtTop() && c == ',') {
                pieces.emplace_back();
                continue;
            }
            nesting.Step(c);
            pieces.back() += c;
        }
        return pieces;
    }

    // A dataset field, else an entry of the evaluator's environment, else
    // one of the process-wide environment.
    void Name(const std::string &name)
    {
        const TRpDataSetList &dataSets = evaluator_.DataSets();
        if (!dataSets.empty()) {
            const size_t dot = name.find('.');
            const std::string table = dot == std::string::npos ? "" : RpUpperName(name.substr(0, dot));
            const std::string field = RpUpperName(dot == std::string::npos ? name : name.substr(dot + 1));
            for (TDataSet *dataSet : dataSets) {
                if (!dataSet || (!table.empty() && RpUpperName(dataSet->Name) != table))
                    continue;
                for (int i = 0; i < dataSet->FieldCount(); ++i) {
                    TField *f = dataSet->Fields(i);
                    if (RpUpperName(f->FieldName()) == field) {
                        Put(std::make_unique<TRpEvElementDataField>(dataSet, i, f->FieldName()));
                        return;
                    }
                }
                if (!table.empty())
                    break;
            }
        }
        if (evaluator_.Environment) {
            std::unique_ptr<TRpEvElement> element = evaluator_.Environment->GetFunction(name);
            if (!dynamic_cast<TRpEvElementError *>(element.get())) {
                Put(std::move(element));
                return;
            }
        }
        Put(RpGlobalEnvironment().GetFunction(name));
    }

    TRpEvaluator &evaluator_;
    TRpFiFo &list_;
    int depth_ = 0;
};

} // namespace

// ===== Evaluator =====

TRpEvaluator::TRpEvaluator() = default;

TRpEvaluator::~TRpEvaluator()
{
    if (prepared_)
        Unprepare();
}

TRpDataSetList &TRpEvaluator::DataSets()
{
    if (!dataSets_) {
        ownDataSets_ = std::make_unique<TRpDataSetList>();
        dataSets_ = ownDataSets_.get();
    }
    return *dataSets_;
}

void TRpEvaluator::SetDataSets(TRpDataSetList *list)
{
    dataSets_ = list;
    if (list != ownDataSets_.get())
        ownDataSets_.reset();
}

void TRpEvaluator::Prepare(const std::string &expression)
{
    if (prepared_)
        Unprepare();
    RpGlobalEnvironment().Prepare();
    list_ = std::make_unique<TRpFiFo>();
    Parser(*this, *list_).Comparison(expression.empty() ? "' '" : expression);
    prepared_ = true;
}

void TRpEvaluator::Unprepare()
{
    if (!prepared_)
        return;
    list_.reset();
    prepared_ = false;
    RpGlobalEnvironment().Unprepare();
}

void TRpEvaluator::Reset()
{
    if (!list_)
        return;
    for (size_t i = 0; i < list_->Count(); ++i)
        list_->Element(i)->Reset();
}

void TRpEvaluator::Value(TRpEvResult &result)
{
    if (!prepared_)
        throw ERpError(SRpEvNotPrepared);
    list_->Start();
    TRpEvElement *first = list_->Get();
    if (!first) {
        result = TRpEvResult::Error("");
        return;
    }
    first->Value(*list_, result);
}

TRpEvResult TRpEvaluator::Value()
{
    TRpEvResult result;
    Value(result);
    return result;
}

void TRpEvaluator::DoAggregate()
{
    if (!prepared_)
        throw ERpError(SRpEvNotPrepared);
    struct Mode {
        bool &flag;
        explicit Mode(bool &f) : flag(f) { flag = true; }
        ~Mode() { flag = false; }
    } mode(list_->Aggreg);
    TRpEvResult scratch;
    Value(scratch);
}

bool TRpEvaluator::IsAggreg() const
{
    if (!list_)
        return false;
    for (size_t i = 0; i < list_->Count(); ++i)
        if (list_->Element(i)->IsAggreg)
            return true;
    return false;
}

// ===== Environment =====

namespace {

// Set while any environment unprepares its entries: their evaluators then
// leave the process-wide environment alone.
bool environmentUnpreparing = false;

} // namespace

TRpEvEnvironment::~TRpEvEnvironment() = default;

void TRpEvEnvironment::Prepare()
{
    if (prepareCount_++ > 0)
        return;
    for (const Entry &entry : entries_)
        PrepareEntry(*entry.Function);
}

void TRpEvEnvironment::Unprepare()
{
    if (this == &RpGlobalEnvironment() && environmentUnpreparing)
        return;
    if (prepareCount_ == 0 || --prepareCount_ > 0)
        return;
    const bool saved = environmentUnpreparing;
    environmentUnpreparing = true;
    for (const Entry &entry : entries_)
        entry.Function->Evaluator->Unprepare();
    environmentUnpreparing = saved;
}

void TRpEvEnvironment::PrepareEntry(TRpEvEmbeddedFunction &function)
{
    function.Evaluator->SetDataSets(&DataSets());
    function.Evaluator->Environment = this;
    function.Evaluator->Prepare(function.Expression);
}

const TRpEvEnvironment::Entry *TRpEvEnvironment::Find(const std::string &name) const
{
    const std::string upper = RpUpperName(name);
    for (const Entry &entry : entries_)
        if (entry.Name == upper)
            return &entry;
    return nullptr;
}

void TRpEvEnvironment::SetEntry(const std::string &name, const std::string &expression)
{
    const Entry *found = Find(name);
    if (!found) {
        entries_.push_back({RpUpperName(name), std::make_shared<TRpEvEmbeddedFunction>(expression)});
        found = &entries_.back();
    }
    found->Function->Expression = expression;
    if (Prepared())
        PrepareEntry(*found->Function);
}

void TRpEvEnvironment::DeleteEntry(const std::string &name)
{
    const std::string upper = RpUpperName(name);
    std::erase_if(entries_, [&](const Entry &entry) { return entry.Name == upper; });
}

bool TRpEvEnvironment::HasEntry(const std::string &name) const { return Find(name) != nullptr; }

std::vector<std::string> TRpEvEnvironment::Names() const
{
    std::vector<std::string> names;
    for (const Entry &entry : entries_)
        names.push_back(entry.Name);
    return names;
}

std::string TRpEvEnvironment::EntryExpression(const std::string &name) const
{
    const Entry *entry = Find(name);
    return entry ? entry->Function->Expression : std::string();
}

void TRpEvEnvironment::GetValue(const std::string &name, TRpEvResult &result)
{
    const Entry *entry = Find(name);
    if (!entry) {
        result = TRpEvResult::Error(RpFormat(SRpEvUnknownFunction, {name}));
        return;
    }
    // Held while it runs, in case the expression changes the environment.
    std::shared_ptr<TRpEvEmbeddedFunction> function = entry->Function;
    function->Value(result);
}

std::unique_ptr<TRpEvElement> TRpEvEnvironment::GetFunction(const std::string &name)
{
    if (const Entry *entry = Find(name))
        return std::make_unique<TRpEvElementWrapper>(name, entry->Function);
    return std::make_unique<TRpEvElementError>(RpFormat(SRpEvUnknownFunction, {name}));
}

TRpEvElement *TRpEvEnvironment::FirstElement(const std::string &name) const
{
    const Entry *entry = Find(name);
    if (!entry || !entry->Function->Evaluator->List())
        return nullptr;
    return entry->Function->Evaluator->List()->Element(0);
}

void TRpEvEnvironment::SetStringConstant(const std::string &name, const std::string &text)
{
    if (auto *element = dynamic_cast<TRpEvElementString *>(FirstElement(name)))
        element->Text = text;
}

void TRpEvEnvironment::SetIntegerConstant(const std::string &name, int32_t value)
{
    if (auto *element = dynamic_cast<TRpEvElementConstant *>(FirstElement(name)))
        element->Constant = TRpEvResult::Integer(value);
}

void TRpEvEnvironment::SetConstant(const std::string &name, const TRpEvResult &value)
{
    TRpEvElement *first = FirstElement(name);
    if (auto *constant = dynamic_cast<TRpEvElementConstant *>(first))
        constant->Constant = value;
    else if (auto *text = dynamic_cast<TRpEvElementString *>(first); text && value.Kind == rpvString)
        text->Text = value.StrValue;
}

TRpDataSetList &TRpEvEnvironment::DataSets()
{
    if (!dataSets_)
        dataSets_ = std::make_unique<TRpDataSetList>();
    return *dataSets_;
}

namespace {

IClock *engineClock = nullptr;

} // namespace

IClock &RpClock() { return engineClock ? *engineClock : DefaultClock(); }

void SetRpClock(IClock *clock) { engineClock = clock; }

TRpEvEnvironment &RpGlobalEnvironment()
{
    // Lives for the whole process: evaluators unprepare it from their own
    // destructors, which may run during static destruction.
    static TRpEvEnvironment *environment = [] {
        auto *env = new TRpEvEnvironment;
        const TDateTime now = RpClock().Now();
        const std::string title =
            QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString() : std::string();
        env->SetEntry("AppStartTime", "'" + TimeToStr(now) + "'");
        env->SetEntry("AppStartDate", "'" + DateToStr(now) + "'");
        env->SetEntry("AppName", "'" + title + "'");
        return env;
    }();
    return *environment;
}
