#include "GMClientToken.h"

#include "GMLogging.h"

#include <QCryptographicHash>
#include <QSettings>

#include <algorithm>

namespace {

constexpr qsizetype keyLength = 8;
// New York's standard time, for systems without its zone.
constexpr qint64 fallbackOffsetSeconds = -5 * 3600;

bool isWellFormedKey(const QString &text)
{
    return text.size() == keyLength
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

} // namespace

QString GMClientToken::key()
{
    return keyFromSetting(QSettings().value(QString(keySetting)));
}

QString GMClientToken::keyFromSetting(const QVariant &value)
{
    if (!value.isValid())
        return defaultKey();
    const QString text = value.toString();
    if (value.typeId() != QMetaType::QString || !isWellFormedKey(text)) {
        // The value itself stays out of the log.
        qCWarning(lcGmr) << "The setting" << keySetting << "is not eight upper-case letters; using the default key";
        return defaultKey();
    }
    return text;
}

QString GMClientToken::defaultKey()
{
    return QStringLiteral("MOLARKEY");
}

QString GMClientToken::forTime(const QString &key, const QDateTime &time, const QTimeZone &zone)
{
    const QDate day = zone.isValid() ? time.toTimeZone(zone).date()
                                     : time.toUTC().addSecs(fallbackOffsetSeconds).date();
    const QByteArray text = (key + day.toString(QStringLiteral("yyyy-MM-dd"))).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QTimeZone GMClientToken::tokenZone()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}
