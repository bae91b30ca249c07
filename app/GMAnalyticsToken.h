#pragma once

#include <QLatin1StringView>
#include <QString>

// The analytics project token the program's records carry: a setting, whose default is the
// token the program was built with.
class GMAnalyticsToken
{
public:
    static constexpr QLatin1StringView setting{"analyticsProjectToken"};

    // The setting's value when it is 32 lower-case hexadecimal digits; no value gives the
    // default, anything else a warning and the default.
    static QString token();
    static QString defaultToken();
};
