#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace localcloud {

class BuiltinFunctions;
class Device;
class DocumentEngine;
class Faults;
class FileStore;
class FunctionRegistry;
class HoldGates;
class ServiceTasks;
class Store;
class TokenSigner;

// One local backend: the folder and database that every simulated device of this process
// shares.
class Backend
{
public:
    struct User
    {
        QString uid;
        QString email;
        QByteArray salt;
        QByteArray hash;
        QVariant legacyId;
    };

    explicit Backend(QString folder);
    ~Backend();

    QString folder() const { return m_folder; }
    Store &store() const { return *m_store; }
    const TokenSigner &tokenSigner() const { return *m_signer; }
    FileStore &files() const { return *m_files; }
    FunctionRegistry &functions() const { return *m_functions; }
    // The documents, read and seeded past the rules through it.
    DocumentEngine &documents() const { return *m_documents; }
    Faults &faults() const { return *m_faults; }
    HoldGates &gates() const { return *m_gates; }
    // The work of the file and function services, which closing the backend waits for.
    ServiceTasks &tasks() const { return *m_tasks; }

    // The key the program builds its daily sign-up token from; the sign-up function refuses
    // every call until it is set.
    void setClientTokenKey(const QString &key);

    // Pumps the calling thread's event loop until no backend work is in flight, or until
    // timeoutMs pass. Returns whether the backend became idle.
    static bool waitIdle(int timeoutMs);
    // Whether all work of the layer has either ended or waits at a held gate of the open
    // backend; what it posted to the calling thread is not looked at.
    static bool isQuiet();
    // Pumps the calling thread's event loop until the layer is quiet and nothing it posted is
    // left, or until timeoutMs pass: the state from which only a gate's release moves on.
    // Returns whether that state came.
    static bool waitQuiet(int timeoutMs);

    // The device whose app the calls of this process act as; one exists from the start.
    Device *currentDevice() const;
    // A further device with its own sign-in and online flag; the backend owns it.
    Device *addDevice();
    void setCurrentDevice(Device *device);

    // Seconds since the epoch; tests set their own clock.
    qint64 now() const;
    void setClock(std::function<qint64()> clock);

    // Adds a user past every rule; legacyId is kept as given, number or text. Returns the uid,
    // or an empty string when the email is taken.
    QString addUser(const QString &email, const QString &password, const QVariant &legacyId = {});
    std::optional<User> userByEmail(const QString &email) const;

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
    QByteArray signingKey();

    QString m_folder;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<TokenSigner> m_signer;
    std::unique_ptr<Faults> m_faults;
    std::unique_ptr<HoldGates> m_gates;
    std::unique_ptr<ServiceTasks> m_tasks;
    std::unique_ptr<DocumentEngine> m_documents;
    std::unique_ptr<FileStore> m_files;
    std::unique_ptr<FunctionRegistry> m_functions;
    std::unique_ptr<BuiltinFunctions> m_builtins;
    mutable std::mutex m_deviceMutex;
    std::vector<std::unique_ptr<Device>> m_devices;
    Device *m_currentDevice = nullptr;
    mutable std::mutex m_clockMutex;
    std::function<qint64()> m_clock;
};

} // namespace localcloud
