/*
 * Keeps the pending writes in m_entries, oldest first, and mirrors that list to the file after
 * each change. Enqueuing first drops a pending entry for the same path or scene and appends the
 * new one, so the list order is the order of the latest requests. The constructor only works out
 * the file's path; load() has to run before the first change, because save() writes the list in
 * memory over whatever the file held.
 */
#include "SyncOutbox.h"

#include "GMLogging.h"
#include "storage/GMSafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// These names are the file's format: a renamed key makes lines already on disk read as if the
// field were missing.
const QString idKey = QStringLiteral("id");
const QString kindKey = QStringLiteral("kind");
const QString pathKey = QStringLiteral("path");
const QString sceneIdKey = QStringLiteral("sceneId");
const QString hashKey = QStringLiteral("baseContentHash");

const QString putText = QStringLiteral("storage-put");
const QString deleteText = QStringLiteral("storage-delete");
const QString sceneText = QStringLiteral("firestore-set-scene");

// Without braces, unlike the scene ids, which lineOf() writes with them.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString kindText(SyncOutbox::EntryKind kind)
{
    switch (kind) {
    case SyncOutbox::EntryKind::StoragePut:
        return putText;
    case SyncOutbox::EntryKind::StorageDelete:
        return deleteText;
    case SyncOutbox::EntryKind::SceneSet:
        return sceneText;
    }
    // Reached only by a value outside the enumeration, since the switch returns for all three
    // kinds.
    return putText;
}

// Text other than the two tested here, a missing kind included, reads as StoragePut.
SyncOutbox::EntryKind kindOf(const QString &text)
{
    if (text == deleteText)
        return SyncOutbox::EntryKind::StorageDelete;
    if (text == sceneText)
        return SyncOutbox::EntryKind::SceneSet;
    return SyncOutbox::EntryKind::StoragePut;
}

// Puts and deletes share the path as their key, so the path lookup treats them as rivals for one
// entry.
bool isStorage(SyncOutbox::EntryKind kind)
{
    return kind == SyncOutbox::EntryKind::StoragePut || kind == SyncOutbox::EntryKind::StorageDelete;
}

// QJsonDocument writes members sorted by name, which is the file's member order.
QByteArray lineOf(const SyncOutbox::Entry &entry)
{
    // Empty fields are left out, so a put carries only id, kind and path, and entryOf() turns an
    // absent key back into the empty value.
    QJsonObject object{{idKey, entry.id}, {kindKey, kindText(entry.kind)}};
    if (!entry.path.isEmpty())
        object.insert(pathKey, entry.path);
    if (!entry.sceneId.isNull())
        object.insert(sceneIdKey, entry.sceneId.toString(QUuid::WithBraces));
    // Raw bytes cannot stand in JSON text, so a 32-byte hash is written as 64 hex digits.
    if (!entry.baseContentHash.isEmpty())
        object.insert(hashKey, QString::fromLatin1(entry.baseContentHash.toHex()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

SyncOutbox::Entry entryOf(const QJsonObject &object)
{
    SyncOutbox::Entry entry;
    entry.id = object.value(idKey).toString();
    // Removal by id needs one, so a line without it gets a fresh id. That id reaches the file only
    // with the next save.
    if (entry.id.isEmpty())
        entry.id = newId();
    entry.kind = kindOf(object.value(kindKey).toString());
    entry.path = object.value(pathKey).toString();
    const QString sceneId = object.value(sceneIdKey).toString();
    // Text that is no UUID gives the null id, which lineOf() then leaves out on the next save.
    if (!sceneId.isEmpty())
        entry.sceneId = QUuid::fromString(sceneId);
    const QString hash = object.value(hashKey).toString();
    if (!hash.isEmpty())
        entry.baseContentHash = QByteArray::fromHex(hash.toLatin1());
    return entry;
}

} // namespace

SyncOutbox::SyncOutbox(const QString &cacheFolder)
    : m_filePath(QDir(cacheFolder).filePath(QStringLiteral("outbox.jsonl")))
{
}

QString SyncOutbox::filePath() const
{
    return m_filePath;
}

const QList<SyncOutbox::Entry> &SyncOutbox::entries() const
{
    return m_entries;
}

bool SyncOutbox::load()
{
    // Cleared before the file is touched, so the list is empty also when this returns false.
    m_entries.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcGmr) << "Failed to open outbox:" << m_filePath;
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // A damaged line costs only itself; the lines after it are still read. It vanishes from
        // the file with the next save, which writes only the entries held in memory.
        if (!document.isObject()) {
            qCCritical(lcGmr) << "Skipping malformed outbox line";
            continue;
        }
        m_entries.append(entryOf(document.object()));
    }
    return true;
}

void SyncOutbox::save()
{
    QByteArray text;
    for (const Entry &entry : std::as_const(m_entries))
        text += lineOf(entry);
    switch (GMSafeFileWriter::write(m_filePath, text)) {
    case GMSafeFileWriter::Result::Written:
        break;
    case GMSafeFileWriter::Result::OpenFailed:
        qCCritical(lcGmr) << "Failed to write outbox:" << m_filePath;
        break;
    case GMSafeFileWriter::Result::WriteFailed:
        qCCritical(lcGmr) << "Failed to commit outbox:" << m_filePath;
        break;
    }
}

void SyncOutbox::enqueuePut(const QString &path)
{
    enqueueStorage(EntryKind::StoragePut, path);
}

void SyncOutbox::enqueueDelete(const QString &path)
{
    enqueueStorage(EntryKind::StorageDelete, path);
}

// With a pending put of a and then of b, deleting a leaves the put of b followed by the delete of
// a. The new entry gets its own id, so a late removeById() for the replaced put finds nothing and
// cannot take the delete away.
void SyncOutbox::enqueueStorage(EntryKind kind, const QString &path)
{
    const int pending = indexOfPath(path);
    if (pending >= 0)
        m_entries.removeAt(pending);
    m_entries.append(Entry{newId(), kind, path, {}, {}});
    save();
}

void SyncOutbox::enqueueScene(const QUuid &sceneId, const QByteArray &baseContentHash)
{
    const int pending = indexOfScene(sceneId);
    if (pending >= 0)
        m_entries.removeAt(pending);
    // The replaced entry's hash goes with it; only the hash passed with the latest edit is kept.
    m_entries.append(Entry{newId(), EntryKind::SceneSet, {}, sceneId, baseContentHash});
    save();
}

void SyncOutbox::removeById(const QString &id)
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&id](const Entry &entry) { return entry.id == id; });
    // An unknown id becomes -1, which removeAt() ignores without writing the file.
    removeAt(found == m_entries.cend() ? -1 : int(found - m_entries.cbegin()));
}

void SyncOutbox::removeScene(const QUuid &sceneId)
{
    removeAt(indexOfScene(sceneId));
}

void SyncOutbox::removePath(const QString &path)
{
    removeAt(indexOfPath(path));
}

void SyncOutbox::removeAt(int index)
{
    if (index < 0)
        return;
    m_entries.removeAt(index);
    save();
}

int SyncOutbox::indexOfScene(const QUuid &sceneId) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        // The kind is tested too, because storage entries hold a null scene id and would otherwise
        // match a search for one.
        if (m_entries.at(i).kind == EntryKind::SceneSet && m_entries.at(i).sceneId == sceneId)
            return i;
    }
    return -1;
}

int SyncOutbox::indexOfPath(const QString &path) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        // Scene entries have an empty path, so the kind test keeps them out of a search for an
        // empty path.
        if (isStorage(m_entries.at(i).kind) && m_entries.at(i).path == path)
            return i;
    }
    return -1;
}
