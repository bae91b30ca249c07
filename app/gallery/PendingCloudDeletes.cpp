#include "PendingCloudDeletes.h"

#include "GMLogging.h"
#include "storage/GMSafeFileWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

const QString idKey = QStringLiteral("id");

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
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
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
