#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSqlDatabase;
class QThread;

namespace localcloud {

// The backend's SQLite database, reached from any thread: every statement runs on the
// store's own thread, one call at a time, so a commit is one transaction that no other call
// interleaves with. The journal is write-ahead, so a killed process leaves the last commit.
class Store
{
public:
    explicit Store(const QString &databaseFile);
    ~Store();

    bool isOpen() const { return m_open; }

    // Runs work on the store's thread and waits for it.
    void run(const std::function<void(QSqlDatabase &database)> &work);
    // Runs work inside one transaction; it is committed when work returns true.
    bool commit(const std::function<bool(QSqlDatabase &database)> &work);

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
    bool m_open = false;
};

} // namespace localcloud
