/*
 * Supplies the key of the case information cipher: a setting may replace the built-in key, but a
 * value of the wrong shape is refused, so callers get 32 bytes in either case.
 */
#include "GMAppConstants.h"

#include "GMLogging.h"

#include <QSettings>

#include <algorithm>

namespace {

constexpr qsizetype keyLength = 32;

bool isWellFormedKey(const QString &text)
{
    return text.size() == keyLength && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
           });
}

} // namespace

QByteArray GMAppConstants::caseInfoKey()
{
    // The function's static is filled once, on the first call, so a setting changed later takes
    // effect only after a restart.
    static const QByteArray key =
        caseInfoKeyFromSetting(QSettings().value(QString(caseInfoKeySetting)));
    return key;
}

QByteArray GMAppConstants::caseInfoKeyFromSetting(const QVariant &value)
{
    if (!value.isValid())
        return defaultCaseInfoKey();
    const QString text = value.toString();
    if (value.typeId() != QMetaType::QString || !isWellFormedKey(text)) {
        // The value itself stays out of the log.
        qCWarning(lcGmr) << "The setting" << caseInfoKeySetting
                         << "is not 32 lowercase letters or digits; using the default key";
        return defaultCaseInfoKey();
    }
    return text.toLatin1();
}

QByteArray GMAppConstants::defaultCaseInfoKey()
{
    return QByteArrayLiteral("lmblb7nf84c2bzxmw4i6w0cj5hk8cld8");
}
