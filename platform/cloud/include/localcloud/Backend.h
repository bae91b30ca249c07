#pragma once

#include <QString>

#include <memory>

namespace localcloud {

// One local backend: the folder that every simulated device of this process shares.
class Backend
{
public:
    explicit Backend(QString folder);
    ~Backend();

    QString folder() const { return m_folder; }

    // The program sets its data folder at start; the default backend lies in its "localcloud"
    // sub-folder. Without a call, the standard application data location is used.
    static void setDataFolder(const QString &folder);
    static QString defaultFolder();

    // The open backend, or nullptr.
    static Backend *current();
    // Opens the backend at defaultFolder() unless one is open; returns the open one.
    static Backend *openDefault();
    // Opens the backend in folder, closing the one that was open.
    static Backend *open(const QString &folder);
    static void close();

private:
    QString m_folder;
};

} // namespace localcloud
