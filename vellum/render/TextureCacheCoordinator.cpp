#include "render/TextureCacheCoordinator.h"

#include "render/LibraryGlobals.h"
#include "render/TilePyramidWriter.h"
#include "render/VellumLogging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace LibVellum {

namespace {

constexpr QFileDevice::Permissions FolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

struct RegistryEntry
{
    // Valid while the entry exists: the deleter removes the entry before it deletes.
    const TextureCacheCoordinator *coordinator;
    std::weak_ptr<TextureCacheCoordinator> pointer;
};

struct Registry
{
    QMutex mutex;
    std::vector<RegistryEntry> entries;
};

// Never destroyed: a coordinator held by another process-wide object may die after it at exit.
Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

void removeFromRegistry(const TextureCacheCoordinator *coordinator)
{
    Registry &r = registry();
    const QMutexLocker locker(&r.mutex);
    std::erase_if(r.entries, [coordinator](const RegistryEntry &entry) {
        return entry.coordinator == coordinator;
    });
}

// A folder the cache may remove: nothing in it but tile files.
bool holdsOnlyTiles(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    return std::all_of(entries.cbegin(), entries.cend(), [](const QFileInfo &entry) {
        return entry.isFile() && entry.suffix() == QLatin1String("raw");
    });
}

// Creating and removing a file renews the folder's modification time, which the clean-up of
// other coordinators reads as the last use of these tiles.
void touchFolder(const QString &folder)
{
    QFile touch(QDir(folder).filePath(QStringLiteral("touch.raw")));
    if (!touch.open(QIODevice::WriteOnly, TilePyramidWriter::FilePermissions))
        return;
    touch.write("a", 1);
    touch.close();
    touch.remove();
}

quint32 keyHashOf(const QString &cleanedPath)
{
    return quint32(qHash(TextureCacheCoordinator::relativePath(cleanedPath), 0));
}

} // namespace

std::shared_ptr<TextureCacheCoordinator> TextureCacheCoordinator::CacheCoordinator(const QString &imagePath)
{
    const QString cleaned = QDir::cleanPath(imagePath);
    const quint32 hash = keyHashOf(cleaned);

    Registry &r = registry();
    // Held through the construction, so that two threads asking for one photo share one
    // coordinator. Only the match is locked: dropping the last reference to another entry here
    // would run its deleter, which needs this mutex.
    const QMutexLocker locker(&r.mutex);
    for (const RegistryEntry &entry : r.entries) {
        if (entry.coordinator->keyHash() != hash || entry.coordinator->sourcePath() != cleaned)
            continue;
        // Empty when the last owner let go and the deleter waits for the mutex.
        if (auto coordinator = entry.pointer.lock())
            return coordinator;
    }

    std::shared_ptr<TextureCacheCoordinator> coordinator(
        new TextureCacheCoordinator(cleaned), [](TextureCacheCoordinator *doomed) {
            removeFromRegistry(doomed);
            // The watcher lives on the application thread and may be handling its finished()
            // event there right now.
            if (QThread::currentThread() == doomed->thread())
                delete doomed;
            else
                doomed->deleteLater();
        });
    r.entries.push_back({coordinator.get(), coordinator});
    return coordinator;
}

QString TextureCacheCoordinator::relativePath(const QString &path)
{
    return QDir(dataRootPath()).relativeFilePath(path);
}

TextureCacheCoordinator::TextureCacheCoordinator(const QString &sourcePath)
    : m_cacheRoot(cachePath())
    , m_sourcePath(sourcePath)
    , m_keyHash(keyHashOf(sourcePath))
    , m_cacheKey(QString::number(m_keyHash))
    , m_format(QFileInfo(sourcePath).suffix().toLower())
    , m_watcher(this)
{
    if (hasCacheRoot())
        removeStaleCaches();
    else
        qCWarning(lcVellum) << "No tile cache folder is set; the photo" << m_sourcePath << "is not tiled";
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &TextureCacheCoordinator::finishedGeneratingTiles);

    // Qt's readers would warn about a missing file at every format they try.
    if (!QFileInfo(m_sourcePath).isFile())
        qCWarning(lcVellum) << "No photo at" << m_sourcePath;
    else if (readFormatAndSize())
        generateUnlessCached();
    else
        qCWarning(lcVellum) << "No reader can read the photo" << m_sourcePath;

    // Made by a scene load on a worker thread, the coordinator would deliver its signals to a
    // thread that runs no event loop.
    if (QCoreApplication *application = QCoreApplication::instance(); application && thread() != application->thread())
        moveToThread(application->thread());
}

bool TextureCacheCoordinator::readFormatAndSize()
{
    // Without auto-detection a reader goes by the suffix alone, so a mislabelled file shows up
    // here instead of being read silently by its content.
    QImageReader reader(m_sourcePath, m_format.toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (reader.canRead()) {
        const QSize size = reader.size();
        m_imageWidth = size.width();
        m_imageHeight = size.height();
        return true;
    }

    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &format : formats) {
        if (format.compare("png", Qt::CaseInsensitive) != 0 && format.compare("jpg", Qt::CaseInsensitive) != 0)
            continue;
        QImageReader probe(m_sourcePath, format);
        probe.setAutoDetectImageFormat(false);
        if (!probe.canRead())
            continue;
        qCDebug(lcVellum).noquote() << "---- ERROR: FILE" << m_sourcePath
                                    << "HAS INCORRECT EXTENSION, FORMAT IS ACTUALLY" << format << "----";
        const QSize size = probe.size();
        m_imageWidth = size.width();
        m_imageHeight = size.height();
        m_format = QString::fromLatin1(format);
        return true;
    }
    return false;
}

TextureCacheCoordinator::~TextureCacheCoordinator()
{
    m_generation.waitForFinished();
}

QString TextureCacheCoordinator::cacheFolderOf(const QString &imagePath)
{
    return QDir(cachePath()).filePath(QString::number(keyHashOf(QDir::cleanPath(imagePath))));
}

QString TextureCacheCoordinator::cacheFolder() const
{
    return QDir(m_cacheRoot).filePath(m_cacheKey);
}

QString TextureCacheCoordinator::tileFilePath(int level, int column, int row) const
{
    return TilePyramidWriter::tileFilePath(cacheFolder(), level, column, row);
}

bool TextureCacheCoordinator::tilesReady() const
{
    // A coordinator that never started a generation holds an empty future, which counts as
    // finished.
    return m_generation.isFinished();
}

void TextureCacheCoordinator::waitForTiles()
{
    m_generation.waitForFinished();
}

void TextureCacheCoordinator::dropCache()
{
    if (hasCacheRoot()) {
        QDir(cacheFolder()).removeRecursively();
        ensureCacheFolders();
    }
    Q_EMIT cacheDropped();
}

void TextureCacheCoordinator::regenerateTiles()
{
    m_tileLoadedSinceRegeneration = false;
    m_missingTileReported = false;
    // Waiting before the drop keeps a running generation from writing into the fresh folder.
    m_generation.waitForFinished();
    dropCache();
    if (hasCacheRoot())
        startGeneration();
}

void TextureCacheCoordinator::recordTileLoaded()
{
    m_tileLoadedSinceRegeneration = true;
}

bool TextureCacheCoordinator::regenerateForMissingTile()
{
    if (m_tileLoadedSinceRegeneration) {
        regenerateTiles();
        return true;
    }
    if (!m_missingTileReported) {
        m_missingTileReported = true;
        qCWarning(lcVellum).noquote() << "Tiles of" << m_sourcePath
                                      << "are still missing after a regeneration; showing the tiles that load";
    }
    return false;
}

void TextureCacheCoordinator::removeStaleCaches() const
{
    struct Folder
    {
        QString path;
        qint64 modified;
    };
    std::vector<Folder> others;

    // Links are left alone: removing through one would delete whatever it points at.
    const QFileInfoList folders =
        QDir(m_cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (!holdsOnlyTiles(path))
            continue;
        if (folder.fileName() == m_cacheKey)
            touchFolder(path);
        else
            others.push_back({path, folder.lastModified().toMSecsSinceEpoch()});
    }
    if (others.size() <= size_t(KeptFolderCount))
        return;

    std::sort(others.begin(), others.end(), [](const Folder &a, const Folder &b) {
        return a.modified < b.modified;
    });
    others.resize(others.size() - KeptFolderCount);
    for (const Folder &folder : others) {
        if (QDir(folder.path).removeRecursively())
            qCDebug(lcVellum).noquote() << "Removed cached files for " + folder.path;
        else
            qCDebug(lcVellum).noquote() << "Failed to remove cached files for" << folder.path;
    }
}

bool TextureCacheCoordinator::hasTiles() const
{
    const QDir folder(cacheFolder());
    return folder.exists() && !folder.entryList({QStringLiteral("*.raw")}, QDir::Files).isEmpty();
}

void TextureCacheCoordinator::ensureCacheFolders() const
{
    // Failures are only logged: the generation still runs, and each tile it cannot write is
    // logged and regenerated when a tiled texture misses it.
    if (!QDir(m_cacheRoot).exists() && !QDir().mkpath(m_cacheRoot))
        qCDebug(lcVellum).noquote() << QStringLiteral("ERROR: Failed to create cache folder: %1").arg(m_cacheRoot);
    const QString folder = cacheFolder();
    if (!QDir(folder).exists() && !QDir().mkdir(folder, FolderPermissions))
        qCDebug(lcVellum).noquote() << QStringLiteral("ERROR: Failed to create cache folder: %1").arg(m_cacheKey);
}

void TextureCacheCoordinator::generateUnlessCached()
{
    if (!hasCacheRoot() || hasTiles())
        return;
    ensureCacheFolders();
    startGeneration();
}

void TextureCacheCoordinator::startGeneration()
{
    m_generation = QtConcurrent::run(QThreadPool::globalInstance(),
                                     [this, source = m_sourcePath, folder = cacheFolder()] {
                                         TilePyramidWriter(source, folder, QThreadPool::globalInstance())
                                             .write(m_imageWidth, m_imageHeight);
                                     });
    m_watcher.setFuture(m_generation);
}

} // namespace LibVellum
