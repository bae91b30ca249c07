#include "PendingCloudDeletes.h"

#include "GMFileUtilities.h"
#include "GMLogging.h"
#include "storage/GMSafeFileWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QUuid>

namespace {

const QString idKey = QStringLiteral("id");

// The elements of a JSON array that lie whole before the offset where its parser stopped. The
// elements' ends are found as the parser reads, brackets inside strings left out; the array up to
// the last of them must parse on its own.
QJsonArray wholeElementsBefore(const QByteArray &bytes, qsizetype damage)
{
    QList<qsizetype> elementEnds;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < qMin(damage, bytes.size()); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 1)
                elementEnds.append(i + 1);
        }
    }
    for (auto end = elementEnds.crbegin(); end != elementEnds.crend(); ++end) {
        const QJsonDocument whole = QJsonDocument::fromJson(bytes.left(*end) + ']');
        if (whole.isArray())
            return whole.array();
    }
    return {};
}

} // namespace

PendingCloudDeletes::PendingCloudDeletes(const QString &filePath)
    : m_filePath(filePath)
{
    QFile file(m_filePath);
    if (m_filePath.isEmpty() || !file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGmr) << "Cannot read the cases waiting to be deleted in the cloud:" << m_filePath;
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isArray()) {
        read(document.array());
        return;
    }

    // A list cut short, or followed by stray bytes, still holds the entries before the damage.
    if (error.error != QJsonParseError::NoError)
        read(wholeElementsBefore(bytes, error.offset));
    qCWarning(lcGmr) << "The list of cases waiting to be deleted in the cloud is damaged; read" << m_entries.size()
                     << "of its cases:" << m_filePath;
    // The file may hold more than could be read: the next change must not write over it.
    if (setUnreadableFileAside(m_filePath).isEmpty()) {
        m_filePath.clear();
        return;
    }
    store();
}

void PendingCloudDeletes::read(const QJsonArray &entries)
{
    for (const QJsonValue &element : entries) {
        const QJsonObject entry = element.toObject();
        const QUuid caseId = QUuid::fromString(entry.value(idKey).toString());
        if (!caseId.isNull())
            m_entries.insert(caseId.toString(QUuid::WithBraces), entry);
    }
}

QStringList PendingCloudDeletes::caseIds() const
{
    return m_entries.keys();
}

void PendingCloudDeletes::add(const QString &caseId, const QJsonObject &entry)
{
    m_entries.insert(caseId, entry);
    store();
}

QJsonObject PendingCloudDeletes::take(const QString &caseId)
{
    const auto found = m_entries.find(caseId);
    if (found == m_entries.end())
        return {};
    const QJsonObject entry = found.value();
    m_entries.erase(found);
    store();
    return entry;
}

void PendingCloudDeletes::store() const
{
    if (m_filePath.isEmpty())
        return;
    if (m_entries.isEmpty()) {
        if (QFile::exists(m_filePath) && !QFile::remove(m_filePath))
            qCWarning(lcGmr) << "Cannot remove the list of cases waiting to be deleted in the cloud:" << m_filePath;
        return;
    }
    QJsonArray entries;
    for (const QJsonObject &entry : m_entries)
        entries.append(entry);
    if (GMSafeFileWriter::write(m_filePath, QJsonDocument(entries).toJson()) != GMSafeFileWriter::Result::Written)
        qCWarning(lcGmr) << "Cannot write the cases waiting to be deleted in the cloud:" << m_filePath;
}
