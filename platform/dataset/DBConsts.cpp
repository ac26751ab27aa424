#include "DBConsts.h"

std::string FormatMessage(const char *pattern, std::initializer_list<std::string> args)
{
    std::string text;
    auto arg = args.begin();
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
            text += *arg++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

void DatabaseError(const std::string &message)
{
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const char *pattern, std::initializer_list<std::string> args)
{
    throw EDatabaseError(FormatMessage(pattern, args));
}
