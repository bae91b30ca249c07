#pragma once

#include <QJsonValue>
#include <QString>

namespace localcloud {

// One call of a registered function: the caller (uid empty when signed out) and its data.
struct CallableCall
{
    QString name;
    QJsonValue data;
    QString uid;
    QString email;
};

// A function's answer: code 0 with a result, or a functions error code and its message.
struct CallableReply
{
    int code = 0;
    QString message;
    QJsonValue result;

    static CallableReply failure(int code, const QString &message) { return {code, message, {}}; }
};

} // namespace localcloud
