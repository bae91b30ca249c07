#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QSaveFile;

namespace localcloud {

class Store;

// The backend's stored files: each object is one file below the backend folder, every path
// segment percent-encoded into one file name (dots included), so no object name can reach
// outside the folder or collide with a folder. Content types are kept in the database, each
// with the modification time of the file version it belongs to.
class FileStore
{
public:
    struct Object
    {
        QString path;
        QString contentType;
        qint64 size = 0;
    };

    enum class Access { Read, Write };

    FileStore(const QString &backendFolder, Store &store);

    // "a/b" for "/a/b", "a//b/" and "a/b"; empty for the root.
    static QString normalize(const QString &path);
    // The storage error code (6 signed out, 7 another user's) for uid acting on path, or 0.
    // Files of "gmr_cases/<uid>/" belong to that user; "gmr_sample_cases/" is readable by all.
    static int accessError(const QString &path, const QString &uid, Access access);

    // The local file of a normalized, non-empty path.
    QString filePath(const QString &path) const;
    std::optional<Object> object(const QString &path) const;

    // Writes data at once, past every rule; for seeding.
    bool write(const QString &path, const QByteArray &data, const QString &contentType);
    // A save file at the object's place, with its folders made; nullptr when it cannot open.
    std::unique_ptr<QSaveFile> beginWrite(const QString &path) const;
    // Commits a save file from beginWrite and records the object's content type.
    bool finishWrite(const QString &path, QSaveFile &file, const QString &contentType);
    // False when there was no such object.
    bool remove(const QString &path);
    // Removes every object at or below path; returns how many there were.
    int removeTree(const QString &path);

    // A read into a buffer smaller than the object fills the whole buffer instead of failing.
    void setOversizedReadsFillBuffer(bool fill) { m_fillBuffer.store(fill); }
    bool oversizedReadsFillBuffer() const { return m_fillBuffer.load(); }

private:
    // An object's row: its type and the modification time of its file, and the same of the
    // version it replaced, for a file whose replacement never landed.
    struct Recorded
    {
        QString contentType;
        std::optional<qint64> stamp;
        QString previousType;
        qint64 previousStamp = -1;

        // The type of the file with this modification time.
        QString typeOf(qint64 fileStamp) const;
    };

    Recorded recorded(const QString &path) const;

    QString m_root;
    Store &m_store;
    std::mutex m_writeMutex;
    std::atomic<bool> m_fillBuffer = false;
};

} // namespace localcloud
