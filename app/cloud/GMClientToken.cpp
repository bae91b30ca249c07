#include "GMClientToken.h"

#include "GMLogging.h"

#include <QDateTime>
#include <QMutex>
#include <QSettings>
#include <QTimeZone>
#include <QVariant>

#include <openssl/evp.h>

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype keyLength = 8;
// New York's standard time, for systems without its zone.
constexpr qint64 fallbackOffsetSeconds = -5 * 3600;
// Read and set on the GUI thread, like the sign-up requests.
std::function<qint64()> s_clock;
// The key of this run, once read; the cloud's start and the sign-ups may read it on any thread.
QMutex s_keyMutex;
std::optional<QString> s_key;

bool isWellFormedKey(const QString &text)
{
    return text.size() == keyLength
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

} // namespace

QString GMClientToken::key()
{
    const QMutexLocker locker(&s_keyMutex);
    if (!s_key)
        s_key = keyFromSetting(QSettings().value(QString(keySetting)));
    return *s_key;
}

void GMClientToken::forgetKeyForTesting()
{
    const QMutexLocker locker(&s_keyMutex);
    s_key.reset();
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
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1)
        return {};
    digest.truncate(int(length));
    return QString::fromLatin1(digest.toHex());
}

QTimeZone GMClientToken::tokenZone()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

qint64 GMClientToken::now()
{
    return s_clock ? s_clock() : QDateTime::currentSecsSinceEpoch();
}

void GMClientToken::setClock(std::function<qint64()> clock)
{
    s_clock = std::move(clock);
}
