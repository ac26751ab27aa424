// The evaluator's function library: the 21 functions registered at start-up,
// five of them aggregates.
#include <QString>
#include <cmath>
#include <limits>

#include "Clock.h"
#include "FormatFloat.h"
#include "RpExpr.h"
#include "RpExprConsts.h"
#include "Variant.h"

namespace {

// Builds the "Wrong arguments for <name>" error value that most functions return when the argument
// count or a kind does not fit.
TRpEvResult WrongArguments(const char *name) { return TRpEvResult::Error(RpFormat(SRpEvWrongArguments, {name})); }

// ----- Logical, conversion and text functions -----

class TRpFuncIf : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        // Both branches were already evaluated, so an error in the branch not chosen does not
        // reach the result. A condition that is not boolean fails: IF(1, 2, 3) gives "Wrong
        // arguments for IF".
        if (Args.size() == 3 && Args[0].Kind == rpvBoolean)
            result = Args[0].BoolValue ? Args[1] : Args[2];
        else
            result = WrongArguments("IF");
    }
};

class TRpFuncStr : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        // An error argument passes through unchanged. Integers, doubles and booleans become their
        // AsText form, so STR(True) gives "True". A string argument, no argument or more than one
        // argument gives "Conversion error".
        if (Args.size() == 1 && Args[0].IsError())
            result = Args[0];
        else if (Args.size() == 1 && Args[0].Kind != rpvString)
            result = TRpEvResult::String(Args[0].AsText());
        else
            result = TRpEvResult::Error(SRpEvConversion);
    }
};

enum class TextCase { Upper, Lower, Pretty };

class TRpFuncCase : public TRpEvElementFunction {
public:
    TRpFuncCase(TextCase textCase, const char *name) : case_(textCase), name_(name) {}

private:
    // Any count other than one, including too many, reports "Missing argument for <name>", not
    // "Wrong arguments".
    void Calculate(TRpEvResult &result) override
    {
        if (Args.size() != 1) {
            result = TRpEvResult::Error(RpFormat(SRpEvMissingArgument, {name_}));
            return;
        }
        if (Args[0].IsError()) {
            result = Args[0];
            return;
        }
        if (Args[0].Kind != rpvString) {
            result = WrongArguments(name_);
            return;
        }
        const QString text = QString::fromStdString(Args[0].StrValue);
        QString converted;
        switch (case_) {
        case TextCase::Upper: converted = text.toUpper(); break;
        case TextCase::Lower: converted = text.toLower(); break;
        case TextCase::Pretty: {
            // The first character (a surrogate pair counts as one) upper case.
            const qsizetype head = text.size() > 1 && text[0].isHighSurrogate() ? 2 : 1;
            converted = text.left(head).toUpper() + text.mid(head).toLower();
            break;
        }
        }
        result = TRpEvResult::String(converted.toStdString());
    }

    TextCase case_;
    const char *name_;
};

class TRpFuncClock : public TRpEvElementFunction {
public:
    explicit TRpFuncClock(bool date) : date_(date) {}

private:
    // Takes no arguments and reads "now" from RpClock at every evaluation, so a clock fixed by
    // SetRpClock gives repeatable text.
    void Calculate(TRpEvResult &result) override
    {
        if (!Args.empty()) {
            result = WrongArguments(date_ ? "DATE" : "TIME");
            return;
        }
        const TDateTime now = RpClock().Now();
        result = TRpEvResult::String(date_ ? DateToStr(now) : TimeToStr(now));
    }

    bool date_;
};

// Counted in characters, so a UTF-8 sequence is never cut in two.
std::vector<size_t> CharacterStarts(const std::string &text)
{
    // Records the byte offset of every byte that is not a UTF-8 continuation byte (10xxxxxx). For
    // "aé" (bytes 61 C3 A9) it gives {0, 1}, two characters.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

class TRpFuncCopy : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        if (Args.size() != 3 || Args[0].Kind != rpvString || Args[1].Kind != rpvInteger ||
            Args[2].Kind != rpvInteger) {
            result = WrongArguments("COPY");
            return;
        }
        const std::string &text = Args[0].StrValue;
        const std::vector<size_t> starts = CharacterStarts(text);
        const int64_t count = int64_t(starts.size());
        // The start is one-based, and values below 1 count as 1. The length is clamped to the
        // range from 0 to the characters left. The 64-bit arithmetic keeps count - start from
        // overflowing.
        const int64_t start = std::max<int64_t>(Args[1].IntValue, 1) - 1;
        const int64_t length = std::min<int64_t>(std::max<int32_t>(Args[2].IntValue, 0), count - start);
        // Also covers an empty text, where count is 0. COPY('Hello', 9, 2) gives '' because start
        // 8 >= 5.
        if (start >= count || length <= 0) {
            result = TRpEvResult::String("");
            return;
        }
        const size_t from = starts[size_t(start)];
        // For COPY('Hello', 2, 3): start 1, length min(3, 4) = 3, bytes 1 to starts[4] = 4, giving
        // "ell". For COPY('Hello', 4, 10): length min(10, 2) = 2, start + length = 5 is not < 5,
        // so the text runs to its end, giving "lo".
        const size_t to = start + length < count ? starts[size_t(start + length)] : text.size();
        result = TRpEvResult::String(text.substr(from, to - from));
    }
};

class TRpFuncBoolean : public TRpEvElementFunction {
public:
    explicit TRpFuncBoolean(bool value) : value_(value) {}

private:
    void Calculate(TRpEvResult &result) override
    {
        // TRUE and FALSE are written without arguments, so any argument is an error.
        result = Args.empty() ? TRpEvResult::Boolean(value_) : TRpEvResult::Error(SRpEvTooManyArguments);
    }

    bool value_;
};

// ----- Mathematical functions -----

// A double as a 32-bit integer, when it fits.
bool ToInt32(double value, int32_t &out)
{
    // The test is negated so that NaN, which fails both comparisons, is rejected. Checking the
    // range before the cast keeps the conversion defined. Callers pass values already rounded with
    // trunc or nearbyint.
    if (!(value >= double(std::numeric_limits<int32_t>::min()) && value <= double(std::numeric_limits<int32_t>::max())))
        return false;
    out = int32_t(value);
    return true;
}

class TRpFuncInt : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        if (Args.size() != 1 || !Args[0].IsNumeric()) {
            result = WrongArguments("INT");
            return;
        }
        // An integer passes through. A double is truncated toward zero, so INT(-2.7) gives -2, and
        // INT(3e9) gives "Integer overflow".
        int32_t value = Args[0].IntValue;
        if (Args[0].Kind == rpvDouble && !ToInt32(std::trunc(Args[0].DoubleValue), value)) {
            result = TRpEvResult::Error(SRpEvOverflow);
            return;
        }
        result = TRpEvResult::Integer(value);
    }
};

class TRpFuncFrac : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        // An integer's fraction is the double 0.0. A double keeps its sign: FRAC(-2.75) gives
        // -0.75.
        if (Args.size() == 1 && Args[0].Kind == rpvInteger)
            result = TRpEvResult::Double(0.0);
        else if (Args.size() == 1 && Args[0].Kind == rpvDouble)
            result = TRpEvResult::Double(Args[0].DoubleValue - std::trunc(Args[0].DoubleValue));
        else
            result = WrongArguments("FRAC");
    }
};

class TRpFuncSqrt : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        // The -1 sentinel lets a wrong argument count or kind share the SQRT message with negative
        // values. isfinite also rejects infinity, and NaN already fails >= 0.
        const double value = Args.size() == 1 && Args[0].IsNumeric() ? Args[0].AsDouble() : -1;
        if (value >= 0 && std::isfinite(value))
            result = TRpEvResult::Double(std::sqrt(value));
        else
            result = TRpEvResult::Error(SRpEvSqrt);
    }
};

class TRpFuncDiv : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        int32_t a = 0, b = 0;
        // Doubles are first rounded to the nearest integer, halves to even.
        auto integer = [](const TRpEvResult &value, int32_t &out) {
            if (value.Kind == rpvInteger) {
                out = value.IntValue;
                return true;
            }
            return value.Kind == rpvDouble && ToInt32(std::nearbyint(value.DoubleValue), out);
        };
        // A double outside the 32-bit range counts as a wrong argument here, not as an overflow.
        // DIV(7.5, 2) rounds 7.5 to 8 and gives 4.
        if (Args.size() != 2 || !integer(Args[0], a) || !integer(Args[1], b)) {
            result = WrongArguments("DIV");
            return;
        }
        // INT32_MIN / -1 is the only quotient outside the 32-bit range. Otherwise C++ truncates
        // toward zero, so DIV(-7, 2) gives -3.
        if (b == 0)
            result = TRpEvResult::Error(SRpEvDivisionByZero);
        else if (a == std::numeric_limits<int32_t>::min() && b == -1)
            result = TRpEvResult::Error(SRpEvOverflow);
        else
            result = TRpEvResult::Integer(a / b);
    }
};

class TRpFuncTypeOf : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        if (Args.size() != 1) {
            result = WrongArguments("TypeOf");
            return;
        }
        // Indexed by the TRpEvKind value, so the array order must follow the enum. A kind outside
        // the enum reports "Unknown type".
        static const char *const names[] = {"INTEGER", "FLOAT", "STRING", "BOOLEAN", "ERROR"};
        const int kind = Args[0].Kind;
        result = TRpEvResult::String(kind >= 0 && kind <= rpvError ? names[kind] : SRpEvUnknownType);
    }
};

class TRpFuncFormatNumeric : public TRpEvElementFunction {
    void Calculate(TRpEvResult &result) override
    {
        if (Args.size() != 2 || Args[0].Kind != rpvString || !Args[1].IsNumeric()) {
            result = WrongArguments("FORMATNUMERIC");
            return;
        }
        // Any std::exception from FormatFloat (mask or value rejected) becomes "Invalid format or
        // value specified" instead of leaving the evaluator.
        try {
            result = TRpEvResult::String(FormatFloat(Args[0].StrValue, Args[1].AsDouble()));
        } catch (const std::exception &) {
            result = TRpEvResult::Error(SRpEvFormat);
        }
    }
};

// ----- Aggregates -----
// Aggregate runs only in aggregate mode (one step per record); Calculate
// reports the running result without changing it.

class TRpFuncSum : public TRpEvElementFunction {
public:
    // Each SUM occurrence in an expression is its own element and keeps its own total. Reset
    // clears only hasValue_, and the next Step overwrites the old total.
    explicit TRpFuncSum(const char *name = "SUM") : name_(name) { IsAggreg = true; }
    void Reset() override { hasValue_ = false; }
    void Aggregate() override { Step(); }
    // Before the first aggregation step, and after Reset, the result is Integer 0.
    void Calculate(TRpEvResult &result) override { result = hasValue_ ? total_ : TRpEvResult::Integer(0); }

protected:
    void Step()
    {
        // The first value starts the total. Once the total is an error it stays one until Reset,
        // because Add is skipped. hasValue_ is set even when the step produced an error.
        if (Args.size() != 1)
            total_ = WrongArguments(name_);
        else if (!hasValue_)
            Start(Args[0]);
        else if (!total_.IsError())
            Add(Args[0]);
        hasValue_ = true;
    }
    const TRpEvResult &Total() const { return total_; }

private:
    // A boolean or string first value is a wrong argument, but later booleans are skipped by Add.
    void Start(const TRpEvResult &value)
    {
        if (value.IsNumeric())
            total_ = value;
        else
            total_ = value.IsError() ? value : WrongArguments(name_);
    }

    // A total that meets a double becomes a double.
    void Add(const TRpEvResult &value)
    {
        // Integer plus integer stays integer: 2147483647 + 1 gives "Integer overflow". Once a
        // double is met the total becomes a double and stays one: 3 then 0.5 gives 3.5.
        if (value.Kind == rpvInteger && total_.Kind == rpvInteger) {
            int32_t sum;
            total_ = __builtin_add_overflow(total_.IntValue, value.IntValue, &sum)
                         ? TRpEvResult::Error(SRpEvOverflow)
                         : TRpEvResult::Integer(sum);
        } else if (value.IsNumeric()) {
            total_ = TRpEvResult::Double(total_.AsDouble() + value.AsDouble());
        } else if (value.Kind == rpvString) {
            total_ = WrongArguments(name_);
        }
        // booleans and errors are left out of the total
    }

    const char *name_;
    TRpEvResult total_;
    bool hasValue_ = false;
};

class TRpFuncAverage : public TRpFuncSum {
public:
    TRpFuncAverage() : TRpFuncSum("AVERAGE") {}
    void Reset() override
    {
        TRpFuncSum::Reset();
        count_ = 0;
        average_ = TRpEvResult::Double(0.0);
    }
    // The count grows on every step, including steps whose boolean value Add left out. Values 2,
    // True, 4 give total 6 over count 3, so 2.0. An error total becomes the average itself.
    void Aggregate() override
    {
        Step();
        if (__builtin_add_overflow(count_, 1, &count_))
            average_ = TRpEvResult::Error(SRpEvOverflow);
        else if (Total().IsNumeric())
            average_ = TRpEvResult::Double(Total().AsDouble() / count_);
        else
            average_ = Total();
    }
    // Returns the value from the last Aggregate, not one recomputed from the total. Before any
    // step it is Double 0.0.
    void Calculate(TRpEvResult &result) override { result = average_; }

private:
    int32_t count_ = 0;
    TRpEvResult average_ = TRpEvResult::Double(0.0);
};

class TRpFuncExtreme : public TRpEvElementFunction {
public:
    TRpFuncExtreme(bool highest, const char *name) : highest_(highest), name_(name) { IsAggreg = true; }
    void Reset() override { hasValue_ = false; }
    // The first value is kept whatever its kind, error or boolean included. A kept error stays
    // until Reset.
    void Aggregate() override
    {
        if (Args.size() != 1)
            kept_ = WrongArguments(name_);
        else if (!hasValue_)
            kept_ = Args[0];
        else if (!kept_.IsError() && Beyond(Args[0]))
            kept_ = Args[0];
        hasValue_ = true;
    }
    void Calculate(TRpEvResult &result) override { result = hasValue_ ? kept_ : TRpEvResult::Integer(0); }

private:
    // Numbers compare as numbers whatever their kind; values of another
    // kind than the kept one (and errors) do not compete.
    bool Beyond(const TRpEvResult &value) const
    {
        // Order 0 for kinds that differ means no replacement. MAX over 3, 2.5, 7 keeps Integer 7.
        // MIN over 'b' then 5 keeps 'b'. Strings compare byte by byte through
        // std::string::compare.
        int order = 0;
        if (value.IsNumeric() && kept_.IsNumeric())
            order = value.AsDouble() < kept_.AsDouble() ? -1 : (value.AsDouble() > kept_.AsDouble() ? 1 : 0);
        else if (value.Kind == rpvString && kept_.Kind == rpvString)
            order = value.StrValue.compare(kept_.StrValue);
        else if (value.Kind == rpvBoolean && kept_.Kind == rpvBoolean)
            order = int(value.BoolValue) - int(kept_.BoolValue);
        // Equal values never replace the kept one, so MAX over 2 then 2.0 keeps Integer 2.
        return highest_ ? order > 0 : order < 0;
    }

    bool highest_;
    const char *name_;
    TRpEvResult kept_;
    bool hasValue_ = false;
};

class TRpFuncCount : public TRpEvElementFunction {
public:
    TRpFuncCount() { IsAggreg = true; }
    void Reset() override { count_ = 0; }
    // Overrides Value instead of using Calculate, so the count grows inside evaluation only when
    // the list is in aggregate mode. The result is the count after the increment. Outside
    // aggregate mode it reports the current count.
    void Value(TRpFiFo &list, TRpEvResult &result) override
    {
        ReadArguments(list);
        if (!Args.empty()) {
            // Args is cleared so the rejected arguments are not kept in the element. Any argument
            // at all gives "COUNT - Too many arguments".
            Args.clear();
            result = TRpEvResult::Error(std::string("COUNT - ") + SRpEvTooManyArguments);
            return;
        }
        if (list.Aggreg && __builtin_add_overflow(count_, 1, &count_)) {
            result = TRpEvResult::Error(SRpEvOverflow);
            return;
        }
        result = TRpEvResult::Integer(count_);
    }
    void Calculate(TRpEvResult &result) override { result = TRpEvResult::Integer(count_); }

private:
    int32_t count_ = 0;
};

// ----- Registration -----

const char *const Vendor = "CorVasta";

// The arguments are captured by value. Each call of the factory builds a fresh element, so every
// function occurrence in a prepared expression has its own aggregate state.
template <class T, class... A>
std::function<std::unique_ptr<TRpEvElement>()> Make(A... args)
{
    return [=] { return std::make_unique<T>(args...); };
}

TRpFunctionLibrary *MakeLibrary()
{
    auto *library = new TRpFunctionLibrary;
    struct Function {
        std::function<std::unique_ptr<TRpEvElement>()> create;
        const char *name, *code, *syntax, *description;
    };
    // The table order becomes the library's index order seen through Entry(index). In each code,
    // the first digit is the category and the letters that follow describe the arguments.
    const Function functions[] = {
        {Make<TRpFuncIf>(), "IF", "5BVV", "IF(<Exp>, <X>, <Y>)",
         "Returns <X> or <Y> depending on the boolean expression <Exp>"},
        {Make<TRpFuncStr>(), "STR", "7N", "STR(<X>)", "Convert a numeric <X> to a string"},
        {Make<TRpFuncCase>(TextCase::Upper, "UPPER"), "UPPER", "7S", "UPPER(<X>)",
         "Converts a string to upper case letters"},
        {Make<TRpFuncCase>(TextCase::Lower, "LOWER"), "LOWER", "7S", "LOWER(<X>)",
         "Converts a string to lower case letters"},
        {Make<TRpFuncCase>(TextCase::Pretty, "PRETTY"), "PRETTY", "7S", "PRETTY(<X>)",
         "Makes the first character upper case and the rest lower case"},
        {Make<TRpFuncClock>(false), "TIME", "1", "TIME", "Return current time as a string"},
        {Make<TRpFuncClock>(true), "DATE", "1", "DATE", "Return current date as a string"},
        {Make<TRpFuncCopy>(), "COPY", "7SNN", "COPY(<X>, <St>,<Len>)", "Returns a substring of string X"},
        {Make<TRpFuncSum>("SUM"), "SUM", "3N", "SUM(<X>)", "Sums the numeric <X>"},
        {Make<TRpFuncCount>(), "COUNT", "3", "COUNT", "Increments for each iteration"},
        {Make<TRpFuncExtreme>(true, "MAX"), "MAX", "3V", "MAX(<X>)", "Returns the highest <X>"},
        {Make<TRpFuncExtreme>(false, "MIN"), "MIN", "3V", "MIN(<X>)", "Returns the lowest <X>"},
        {Make<TRpFuncAverage>(), "AVERAGE", "3N", "AVERAGE(<X>)", "Returns the average of numeric <X>"},
        {Make<TRpFuncBoolean>(true), "TRUE", "5", "TRUE", "boolean value"},
        {Make<TRpFuncBoolean>(false), "FALSE", "5", "FALSE", "boolean value"},
        {Make<TRpFuncInt>(), "INT", "2N", "INT(<X>)", "Returns the integer part of <X>"},
        {Make<TRpFuncFrac>(), "FRAC", "2N", "FRAC(<X>)", "Returns the fractional part of <X>"},
        {Make<TRpFuncSqrt>(), "SQRT", "2N", "SQRT(<X>)", "Returns square root of <X>"},
        {Make<TRpFuncDiv>(), "DIV", "2NN", "DIV(<X>, <Y>) ", "Integer division of <X> by <Y>"},
        {Make<TRpFuncTypeOf>(), "TYPEOF", "6N", "TYPEOF(<Exp>)", "Returns the data type of <Exp>"},
        {Make<TRpFuncFormatNumeric>(), "FORMATNUMERIC", "7SN", "FORMATNUMERIC(<F>,<N>)",
         "Formats numeric <N> using the mask in <F>"},
    };
    for (const Function &f : functions) {
        // DIV's syntax ends in a blank and is followed by "| ".
        const std::string separator = std::string(f.syntax).ends_with(' ') ? "| " : "|";
        // The description is the syntax, then "|", then the text, for example "SUM(<X>)|Sums the
        // numeric <X>". DIV's entry becomes "DIV(<X>, <Y>) | Integer division of <X> by <Y>".
        library->Register(f.create, f.name, std::string(f.syntax) + separator + f.description, f.code, Vendor);
    }
    return library;
}

} // namespace

void TRpFunctionLibrary::Register(std::function<std::unique_ptr<TRpEvElement>()> create, const std::string &name,
                                  const std::string &description, const std::string &argCode,
                                  const std::string &vendor)
{
    // Names are stored upper-cased. A name registered twice keeps both entries, and lookups return
    // the first one.
    entries_.push_back({RpUpperName(name), description, argCode, vendor, std::move(create)});
}

bool TRpFunctionLibrary::Contains(const std::string &name) const
{
    // A linear scan. Only ASCII letters are upper-cased, so "sum" matches SUM.
    const std::string upper = RpUpperName(name);
    for (const TRpLibraryEntry &entry : entries_)
        if (entry.Name == upper)
            return true;
    return false;
}

std::unique_ptr<TRpEvElement> TRpFunctionLibrary::GetElement(const std::string &name) const
{
    const std::string upper = RpUpperName(name);
    for (const TRpLibraryEntry &entry : entries_)
        if (entry.Name == upper)
            return entry.Create();
    // The error message shows the name as written, not upper-cased.
    return std::make_unique<TRpEvElementError>(RpFormat(SRpEvUnknownFunction, {name}));
}

const TRpLibraryEntry *TRpFunctionLibrary::Entry(int index) const
{
    // A negative index or one at or past Count gives nullptr.
    return index >= 0 && index < Count() ? &entries_[size_t(index)] : nullptr;
}

const TRpFunctionLibrary &RpFunctionLibrary()
{
    // Lives for the whole process, like the process-wide environment.
    static const TRpFunctionLibrary *library = MakeLibrary();
    // The static pointer is initialised once, on first call, and C++ makes that initialisation
    // thread-safe. Every caller shares the same library.
    return *library;
}
