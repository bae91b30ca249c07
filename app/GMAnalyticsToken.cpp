/*
 * Reads the token from the settings at each call and falls back to the built-in one when the
 * stored value is missing or malformed.
 */
#include "GMAnalyticsToken.h"

#include "GMLogging.h"

#include <QRegularExpression>
#include <QSettings>

QString GMAnalyticsToken::token()
{
    const QVariant value = QSettings().value(QString(setting));
    if (!value.isValid())
        return defaultToken();
    static const QRegularExpression wellFormed(QStringLiteral("^[0-9a-f]{32}$"));
    const QString text = value.toString();
    // The type is tested as well, so a stored number is refused even if its text would fit.
    if (value.typeId() != QMetaType::QString || !wellFormed.match(text).hasMatch()) {
        // The value itself stays out of the log.
        qCWarning(lcGmr) << "The setting" << setting << "is not 32 hexadecimal digits; using the default token";
        return defaultToken();
    }
    return text;
}

QString GMAnalyticsToken::defaultToken()
{
    return QStringLiteral("9a3a91b72efa0bec20ae3d389b2b910c");
}
