// A program whose first use of the engine is a dataset's implicit connection
// to a folder: its exit, when the implicit connections are let go, must be
// clean under the address sanitizer.
#include <filesystem>

#include "DbeQuery.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::filesystem::remove_all(argv[1]);
    std::filesystem::create_directories(argv[1]);
    static TDbeQuery query; // destroyed at exit, beside the list of implicit connections
    query.SetDatabaseName(argv[1]);
    query.SetSQLText("CREATE TABLE T (N Integer)");
    query.ExecSQL();
    query.SetSQLText("SELECT * FROM T");
    query.Open();
    return query.Active() ? 0 : 1;
}
