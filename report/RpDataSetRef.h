#pragma once
// A report's reference to a dataset on the program's form. The dataset may
// be destroyed before the report; the reference then reads as empty instead
// of pointing at freed memory (the platform's free notification).
#include "DataSource.h"

class TRpDataSetRef {
public:
    TRpDataSetRef() = default;
    TRpDataSetRef(const TRpDataSetRef &) = delete;
    TRpDataSetRef &operator=(const TRpDataSetRef &) = delete;

    TRpDataSetRef &operator=(TDataSet *dataSet)
    {
        source_.SetDataSet(dataSet);
        return *this;
    }
    operator TDataSet *() const { return source_.DataSet(); }
    TDataSet *operator->() const { return source_.DataSet(); }

private:
    // A source learns when its dataset goes; nothing else listens to it.
    TDataSource source_;
};
