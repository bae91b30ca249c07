#pragma once

#include <QString>
#include <QStringList>

// What crash reporting is started with.
struct CrashReportingSettings
{
    QString dsn;
    QString release;
    QString environment;
    QString databasePath;
    QString handlerPath;
    QStringList attachments;
    bool debug = false;
};
